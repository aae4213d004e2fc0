/*
 * Builds the OK and Cancel pair for the editing dialogs and tags each button with its control id.
 * Connecting accepted and rejected is left to the caller.
 */
#include "dialogs/ok_cancel_buttons.h"

#include <QPushButton>

#include "dialogs/control_ids.h"
#include "dialogs/control_lookup.h"

namespace qw::dialogs {

QDialogButtonBox* MakeOkCancelButtons(QWidget* dialog) {
  auto* buttons = new QDialogButtonBox(dialog);
  auto* ok = WithControlId(
      buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole),
      ids::kOk, "okButton");
  auto* cancel = WithControlId(buttons->addButton(QStringLiteral("&Cancel"),
                                                  QDialogButtonBox::RejectRole),
                               ids::kCancel, "cancelButton");
  // OK becomes the default button, and Cancel gives up auto-default. Enter therefore reaches OK
  // even while Cancel has focus.
  ok->setDefault(true);
  cancel->setAutoDefault(false);
  return buttons;
}

}  // namespace qw::dialogs
