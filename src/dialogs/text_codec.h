#pragma once
// Program texts are byte strings, shown as UTF-8.
#include <QString>
#include <string>

namespace qw::dialogs {

// The text as shown; bytes that are not UTF-8 show as replacement marks.
inline QString DisplayText(const std::string& bytes) {
  return QString::fromStdString(bytes);
}

// The text of a control as the program keeps it.
inline std::string ProgramText(const QString& text) {
  return text.toStdString();
}

}  // namespace qw::dialogs
