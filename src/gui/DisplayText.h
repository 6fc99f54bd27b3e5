// The one place where device and file bytes become display text and back.
// Bytes are taken as Latin-1 (the device speaks 8-bit ASCII); control bytes
// other than tab, CR and LF are shown as their Unicode control pictures so
// that nothing on the line is silently lost from view.
#pragma once

#include <QString>
#include <string>

namespace tovral {

// For a memo line: CR LF, lone CR and lone LF all break the line.
QString displayText(const std::string& bytes);
// For a single-line field: the bytes as they are (Latin-1), nothing pictured.
QString fieldText(const std::string& bytes);
// Back to bytes: Latin-1, characters outside it become "?".
std::string textBytes(const QString& text);
// UTF-8 text of the prompt seam to display text.
QString uiText(const std::string& utf8);

}  // namespace tovral
