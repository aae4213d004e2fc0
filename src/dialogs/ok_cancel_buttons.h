#pragma once
// The OK and Cancel buttons of the editing dialogs: OK is the default
// button (Enter), Cancel answers Escape.
#include <QDialogButtonBox>

namespace qw::dialogs {

// A box with "&OK" and "&Cancel", carrying their control ids; its accepted
// and rejected signals are the caller's to connect.
QDialogButtonBox* MakeOkCancelButtons(QWidget* dialog);

}  // namespace qw::dialogs
