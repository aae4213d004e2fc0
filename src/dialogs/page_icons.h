#pragma once
// The images of the Add and Remove buttons: the icon theme's, else our own.
#include <QIcon>

namespace qw::dialogs {

QIcon AddButtonIcon();
QIcon RemoveButtonIcon();

}  // namespace qw::dialogs
