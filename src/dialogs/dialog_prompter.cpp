#include "dialogs/dialog_prompter.h"

#include <QApplication>
#include <QMessageBox>

namespace qw::dialogs {

namespace {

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

}  // namespace

PromptAnswer CMessageBoxPrompter::Ask(const std::string& text, PromptIcon icon,
                                      PromptButtons buttons) {
  const bool yesNo = buttons == PromptButtons::YesNo;
  QMessageBox box(BoxIcon(icon), QStringLiteral("Quellwatch"),
                  QString::fromStdString(text),
                  yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  const int chosen = box.exec();
  if (!yesNo) return PromptAnswer::Ok;
  return chosen == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
}

}  // namespace qw::dialogs
