#pragma once
// Questions and messages of the option dialogs, in the words the dialogs
// use. They go through the window's prompter (app::IPrompter), the one
// seam that lets a test answer without a modal loop.
#include <QMessageBox>
#include <string>

#include "app/prompter.h"

namespace qw::dialogs {

enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptButtons { Ok, YesNo };
enum class PromptAnswer { Ok, Yes, No };

// Shows the text through `prompter` and answers the button chosen.
PromptAnswer Ask(app::IPrompter& prompter, const std::string& text,
                 PromptIcon icon, PromptButtons buttons);

// The message box's icon, buttons and answer for a prompt.
QMessageBox::Icon BoxIcon(PromptIcon icon);
QMessageBox::StandardButtons BoxButtons(PromptButtons buttons);
PromptAnswer AnswerOf(QMessageBox::StandardButton button);

}  // namespace qw::dialogs
