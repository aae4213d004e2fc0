#pragma once
// The "Directory" page: the watched folders in a sorted list, with Add and
// Remove. Works on its own copy of the folder text (paths joined with ";").
#include <string>

#include "dialogs/dialog_prompter.h"
#include "dialogs/folder_picker.h"
#include "dialogs/option_sheet.h"

class QListWidget;

namespace qw::dialogs {

class CDirectoryPage : public OptionsPage {
  Q_OBJECT
 public:
  CDirectoryPage(app::IPrompter& prompter, IFolderPicker& picker,
                 QWidget* parent = nullptr);

  // The folder text; set before the sheet opens, read after it closed.
  std::string FolderText;

  void OnInitDialog() override;
  void OnKillActive() override;

  // Adds the path in its normal form (absolute, no trailing "/"; see
  // platform::NormalPath) unless an entry begins with that form (letter case
  // ignored); true when it was added.
  bool AddFolder(const std::string& path);

 private:
  void OnAdd();
  void OnRemove();
  void InsertSorted(const std::string& path);

  app::IPrompter& m_prompter;
  IFolderPicker& m_picker;
  QListWidget* m_list;
};

}  // namespace qw::dialogs
