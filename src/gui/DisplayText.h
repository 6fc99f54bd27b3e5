// The one place where device and file bytes become display text and back.
// Bytes are taken as Latin-1 (the device speaks 8-bit ASCII); control bytes
// (below 0x20, and 0x7F to 0x9F) are shown escaped as "\xNN", as the
// command-line program shows them (escapeBytes), so that nothing on the line
// is silently lost from view or acts on the widget that shows it.
#pragma once

#include <QString>
#include <string>

namespace tovral {

// For a memo line: CR LF, lone CR and lone LF all break the line; every other
// control byte, tab included, is escaped.
QString displayText(const std::string& bytes);
// For the terminal's pieces: "\n" breaks the line and tab stays a tab (the
// terminal's display rules use both); every other control byte is escaped.
QString terminalText(const std::string& bytes);
// For a single-line field or a grid cell: the bytes with control bytes escaped.
QString fieldText(const std::string& bytes);
// A field's text back to bytes. shownBytes are the bytes the field was given:
// as long as its text is what fieldText made of them, they come back exactly,
// whatever they hold. Edited text is taken as Latin-1 with the escapes it
// still holds undone (unescapeBytes).
std::string fieldBytes(const QString& text, const std::string& shownBytes);
// Back to bytes: Latin-1, characters outside it become "?".
std::string textBytes(const QString& text);
// UTF-8 text of the prompt seam to display text; control characters other
// than the line break are escaped, for a message may quote the device.
QString uiText(const std::string& utf8);

}  // namespace tovral
