/*
 * Asks for one existing path, either typed in or chosen with the folder picker. On OK the text is
 * normalised and checked on disk. If it exists it is stored and the dialog accepts; otherwise an
 * error prompt appears and the dialog stays open.
 */
#include "dialogs/dir_path_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <system_error>

#include "app/qt_text.h"
#include "dialogs/control_ids.h"
#include "dialogs/control_lookup.h"
#include "dialogs/ok_cancel_buttons.h"
#include "platform/normal_path.h"

namespace qw::dialogs {

namespace {

// The error_code overload of exists reports failures, such as a permission error, as false instead
// of throwing. An empty path is refused before the filesystem is asked.
bool PathExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(path), error);
}

}  // namespace

CDirPath::CDirPath(app::IPrompter& prompter, IFolderPicker& picker,
                   QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_picker(picker) {
  setWindowTitle(QStringLiteral("Directory"));
  m_edit = WithControlId(new QLineEdit(this), ids::dir_path::kPath, "path");
  // Sized to about 48 average characters of the edit's own font, so a typical path fits without
  // scrolling.
  m_edit->setMinimumWidth(m_edit->fontMetrics().averageCharWidth() * 48);
  auto* browse = WithControlId(new QPushButton(QStringLiteral("..."), this),
                               ids::dir_path::kBrowse, "browseButton");
  // Without this, Enter while Browse has focus would open the picker instead of pressing the
  // default OK button.
  browse->setAutoDefault(false);
  browse->setToolTip(QStringLiteral("Browse for a folder"));

  auto* buttons = MakeOkCancelButtons(this);

  auto* layout = new QGridLayout(this);
  layout->addWidget(m_edit, 0, 0);
  layout->addWidget(browse, 0, 1);
  layout->addWidget(buttons, 1, 0, 1, 2);
  layout->setSizeConstraint(QLayout::SetMinimumSize);

  connect(browse, &QPushButton::clicked, this, &CDirPath::OnBrowse);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDirPath::OnOk);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CDirPath::OnBrowse() {
  const std::string picked = m_picker.PickFolder(this);
  // If the user cancels the picker, the typed text is left as it was.
  if (!picked.empty()) m_edit->setText(app::ToQString(picked));
}

void CDirPath::OnOk() {
  // "~/docs", "docs/" and "/docs" all mean the one folder.
  const std::string path = platform::NormalPath(app::ToBytes(m_edit->text()));
  if (!PathExists(path)) {
    Ask(m_prompter, "This Folder does not exists!", PromptIcon::Error,
        PromptButtons::Ok);
    // The dialog stays open so the user can correct the path, and m_path keeps its previous value.
    return;
  }
  // This is the only place m_path is set, so Path() holds a path that existed when OK was pressed.
  m_path = path;
  accept();
}

}  // namespace qw::dialogs
