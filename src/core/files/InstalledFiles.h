// Files that ship with the program: installed under <prefix>/share/tovral
// beside <prefix>/bin, and found from where the running program lies, so that
// an installation under any prefix finds them.
#pragma once

#include <string>

namespace tovral {

// The settings and the captions, read afresh at each use from the working
// directory (the captions from the installed copy when it has none).
inline constexpr const char* kSettingsFile = "Tovral.ini";
inline constexpr const char* kLocalisationFile = "Vyxstr.ini";

// The running program's file (/proc/self/exe); empty when unknown.
std::string runningProgramPath();

// <prefix>/share/tovral for a program in <prefix>/bin.
std::string sharedDataFolder(const std::string& programPath = runningProgramPath());

// The Vyxstr.ini to read captions from: the working directory's when it has
// one (the user's own wins), else the copy installed with the program, else
// the working directory's name all the same (a missing file gives the
// design's captions).
std::string localisationFilePath(const std::string& programPath = runningProgramPath());

}  // namespace tovral
