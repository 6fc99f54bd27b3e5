// "backup DIR" and "restore DIR": a whole unit as one folder holding the four
// files the read commands write (settings.gcf, commands.cfc, events.cfe,
// records.eep) and manifest.json, which says when, from which port and which
// of them this snapshot read. The manifest is the folder's authority: restore
// takes only the parts it says were read, and backup removes the file of a
// part it could not read, so that no older file passes for this snapshot.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/FlowRun.h"
#include "cli/WriteMode.h"

namespace tovral::cli {

inline constexpr const char* kManifestFile = "manifest.json";
inline constexpr int kManifestFormat = 1;
// A manifest is under 1 KiB.
inline constexpr std::size_t kManifestLimit = 64u << 10;

// The parts in the order they are read and written: "settings", "commands",
// "events", "records".
const std::vector<std::string>& snapshotPartNames();

int runBackup(const std::string& dir, const Options& options);
// only: the parts to write, each one of snapshotPartNames(); empty for all.
int runRestore(const std::string& dir, const std::vector<std::string>& only, const WriteMode& mode,
               const Options& options);

}  // namespace tovral::cli
