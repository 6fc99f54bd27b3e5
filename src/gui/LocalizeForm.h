// Form localisation from Vyxstr.ini: one section per window, named after the
// window's object name up to its first "_" (leading "_" skipped); the key
// named like the section is the window's caption, every other key the caption
// of the component of that name (compared without regard to case).
#pragma once

#include <string>

class QWidget;

namespace tovral {

// The section name of a window: "GpsDlg_1" -> "GpsDlg", "__A_b" -> "A".
std::string localizationSection(const std::string& formName);

// Applies the window's section of Vyxstr.ini: the working directory's, or
// the copy installed with the program when the working directory has none.
// Missing file, section, keys or components are silently ignored; so is a
// file that cannot be read (over the size limit, a folder, ...), which the
// main window reports once with localisationProblem().
void LocalizeForm(QWidget* form);

// Why Vyxstr.ini is there but cannot be read, as a memo line; empty when it
// can be read or is missing.
std::string localisationProblem();

}  // namespace tovral
