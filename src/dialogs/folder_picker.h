#pragma once
// The desktop's folder picker behind a small interface, so that a test can
// stand in for the user's choice.
#include <string>

class QWidget;

namespace qw::dialogs {

class IFolderPicker {
 public:
  virtual ~IFolderPicker() = default;
  // The chosen folder's path; empty when the user chose nothing.
  virtual std::string PickFolder(QWidget* parent) = 0;
};

// QFileDialog's folder picker, without a title or a starting folder.
class DesktopFolderPicker : public IFolderPicker {
 public:
  std::string PickFolder(QWidget* parent) override;
};

}  // namespace qw::dialogs
