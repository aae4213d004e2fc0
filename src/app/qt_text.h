#pragma once
// The program keeps its texts (paths, names, log lines) as bytes and shows
// them as UTF-8; these two turn one into the other.
#include <QString>
#include <string>
#include <string_view>

namespace qw::app {

// The text as shown; bytes that are not UTF-8 show as replacement marks.
inline QString ToQString(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The text of a control or a dialog's answer as the program keeps it.
inline std::string ToBytes(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace qw::app
