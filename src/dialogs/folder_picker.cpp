/*
 * Returns the desktop folder dialog's choice as UTF-8 bytes, or an empty string when the dialog is
 * cancelled.
 */
#include "dialogs/folder_picker.h"

#include <QFileDialog>

namespace qw::dialogs {

std::string DesktopFolderPicker::PickFolder(QWidget* parent) {
  const QString path = QFileDialog::getExistingDirectory(parent);
  return path.toStdString();
}

}  // namespace qw::dialogs
