#include "gui/DisplayText.h"

#include "core/files/Escape.h"

namespace tovral {

namespace {

QString latin1(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Line breaks ("\n", and with crBreaks CR and CR LF as well) break the line,
// tab stays where keepTab; every other byte as fieldText shows it.
QString linesText(const std::string& bytes, bool crBreaks, bool keepTab) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  std::string run;
  auto flush = [&] {
    out += fieldText(run);
    run.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n' || (crBreaks && c == '\r') || (keepTab && c == '\t')) {
      flush();
      out += QChar(c == '\r' ? '\n' : c);
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      run += c;
    }
  }
  flush();
  return out;
}

}  // namespace

QString displayText(const std::string& bytes) {
  return linesText(bytes, true, false);
}

QString terminalText(const std::string& bytes) {
  return linesText(bytes, false, true);
}

QString fieldText(const std::string& bytes) {
  return latin1(escapeBytes(bytes));
}

std::string fieldBytes(const QString& text, const std::string& shownBytes) {
  if (text == fieldText(shownBytes)) return shownBytes;
  return unescapeBytes(textBytes(text));
}

std::string textBytes(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (QChar ch : text) out += ch.unicode() < 0x100 ? static_cast<char>(ch.unicode()) : '?';
  return out;
}

QString uiText(const std::string& utf8) {
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QString out;
  out.reserve(text.size());
  for (QChar ch : text) {
    // Characters of the Latin-1 range (the control ones among them) as the
    // bytes of a field are shown; a message keeps its line breaks.
    if (ch.unicode() < 0x100 && ch != QChar('\n'))
      out += fieldText(std::string(1, static_cast<char>(ch.unicode())));
    else
      out += ch;
  }
  return out;
}

}  // namespace tovral
