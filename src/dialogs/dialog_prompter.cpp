/*
 * Adapts the dialogs' own prompt terms to QMessageBox icons and buttons, then sends the question
 * through the window's app::IPrompter. Ask converts the text, maps the icon and button set, and
 * turns the pressed button back into a PromptAnswer.
 */
#include "dialogs/dialog_prompter.h"

#include <QMessageBox>

#include "app/qt_text.h"

namespace qw::dialogs {

// None and any value not listed fall out of the switch and map to NoIcon.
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
  // Only YesNo gets two buttons; every other value shows a single OK.
  return buttons == PromptButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                         : QMessageBox::Ok;
}

// Any button other than Yes or No, including whatever the prompter returns for a dismissed box,
// counts as Ok.
PromptAnswer AnswerOf(QMessageBox::StandardButton button) {
  if (button == QMessageBox::Yes) return PromptAnswer::Yes;
  if (button == QMessageBox::No) return PromptAnswer::No;
  return PromptAnswer::Ok;
}

PromptAnswer Ask(app::IPrompter& prompter, const std::string& text,
                 PromptIcon icon, PromptButtons buttons) {
  const PromptAnswer answer = AnswerOf(
      prompter.Ask(app::ToQString(text), BoxIcon(icon), BoxButtons(buttons)));
  // A box with OK alone answers OK however it was closed; one with Yes and
  // No answers No unless Yes was chosen.
  if (buttons == PromptButtons::Ok) return PromptAnswer::Ok;
  return answer == PromptAnswer::Yes ? PromptAnswer::Yes : PromptAnswer::No;
}

}  // namespace qw::dialogs
