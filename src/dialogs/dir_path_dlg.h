#pragma once
// The "Directory" dialog: a path typed in or picked with "...", accepted
// only when it exists on disk (a file counts as well as a folder).
#include <QDialog>
#include <string>

#include "dialogs/dialog_prompter.h"
#include "dialogs/folder_picker.h"

class QLineEdit;

namespace qw::dialogs {

class CDirPath : public QDialog {
  Q_OBJECT
 public:
  CDirPath(app::IPrompter& prompter, IFolderPicker& picker,
           QWidget* parent = nullptr);

  // The accepted path; empty until OK succeeded.
  const std::string& Path() const { return m_path; }

 private:
  void OnBrowse();
  void OnOk();

  app::IPrompter& m_prompter;
  IFolderPicker& m_picker;
  QLineEdit* m_edit;
  std::string m_path;
};

}  // namespace qw::dialogs
