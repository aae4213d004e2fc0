#pragma once
// Questions and messages of the option dialogs. They all go through this one
// interface, so that a test can answer them without a modal loop.
#include <QMessageBox>
#include <string>

class QWidget;

namespace qw::dialogs {

enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptButtons { Ok, YesNo };
enum class PromptAnswer { Ok, Yes, No };

class IDialogPrompter {
 public:
  virtual ~IDialogPrompter() = default;
  // Shows the text and answers the button the user chose.
  virtual PromptAnswer Ask(const std::string& text, PromptIcon icon,
                           PromptButtons buttons) = 0;
};

// A modal message box titled "Quellwatch" over the active window.
class CMessageBoxPrompter : public IDialogPrompter {
 public:
  PromptAnswer Ask(const std::string& text, PromptIcon icon,
                   PromptButtons buttons) override;
};

// The message box's icon, buttons and answer for a prompt.
QMessageBox::Icon BoxIcon(PromptIcon icon);
QMessageBox::StandardButtons BoxButtons(PromptButtons buttons);
PromptAnswer AnswerOf(QMessageBox::StandardButton button);

}  // namespace qw::dialogs
