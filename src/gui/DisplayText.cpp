#include "gui/DisplayText.h"

namespace tovral {

QString displayText(const std::string& bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      out += QChar('\n');
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (c == '\n' || c == '\t') {
      out += QChar(c);
    } else if (c < 0x20) {
      out += QChar(0x2400 + c);
    } else if (c == 0x7F) {
      out += QChar(0x2421);
    } else {
      out += QChar(c);
    }
  }
  return out;
}

QString fieldText(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string textBytes(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (QChar ch : text) out += ch.unicode() < 0x100 ? static_cast<char>(ch.unicode()) : '?';
  return out;
}

QString uiText(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace tovral
