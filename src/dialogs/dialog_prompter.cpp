#include "dialogs/dialog_prompter.h"

#include <QApplication>
#include <QMessageBox>

namespace qw::dialogs {

QMessageBox::Icon BoxIcon(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::Information:
      return QMessageBox::Information;
    case PromptIcon::Warning:
      return QMessageBox::Warning;
    case PromptIcon::Error:
      return QMessageBox::Critical;
    case PromptIcon::Question:
      return QMessageBox::Question;
    case PromptIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoxButtons(PromptButtons buttons) {
  return buttons == PromptButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                         : QMessageBox::Ok;
}

PromptAnswer AnswerOf(QMessageBox::StandardButton button) {
  if (button == QMessageBox::Yes) return PromptAnswer::Yes;
  if (button == QMessageBox::No) return PromptAnswer::No;
  return PromptAnswer::Ok;
}

PromptAnswer CMessageBoxPrompter::Ask(const std::string& text, PromptIcon icon,
                                      PromptButtons buttons) {
  const bool yesNo = buttons == PromptButtons::YesNo;
  QMessageBox box(BoxIcon(icon), QStringLiteral("Quellwatch"),
                  QString::fromStdString(text), BoxButtons(buttons),
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  const int chosen = box.exec();
  if (!yesNo) return PromptAnswer::Ok;
  return chosen == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
}

}  // namespace qw::dialogs
