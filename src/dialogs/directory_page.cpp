#include "dialogs/directory_page.h"

#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

#include "app/qt_text.h"
#include "config/watch_dirs.h"
#include "dialogs/control_ids.h"
#include "dialogs/control_lookup.h"
#include "dialogs/dir_path_dlg.h"
#include "dialogs/list_page_parts.h"
#include "dialogs/page_icons.h"
#include "platform/normal_path.h"

namespace qw::dialogs {

namespace {

// The list's own order: letter case ignored, then byte order, so that the
// order does not depend on the order of adding.
bool SortsBefore(const QString& a, const QString& b) {
  const int folded = a.compare(b, Qt::CaseInsensitive);
  if (folded != 0) return folded < 0;
  return a < b;
}

}  // namespace

CDirectoryPage::CDirectoryPage(app::IPrompter& prompter, IFolderPicker& picker,
                               QWidget* parent)
    : OptionsPage(parent), m_prompter(prompter), m_picker(picker) {
  m_list = WithControlId(new QListWidget(this), ids::directory_page::kFolders,
                         "folderList");
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  auto [add, remove] = LayOutListPage(this, m_list, ids::directory_page::kAdd,
                                      ids::directory_page::kRemove);

  connect(add, &QPushButton::clicked, this, &CDirectoryPage::OnAdd);
  connect(remove, &QPushButton::clicked, this, &CDirectoryPage::OnRemove);
}

void CDirectoryPage::OnInitDialog() {
  m_list->clear();
  // Entries from the folder text are taken as they are (in their normal
  // form); only Add refuses.
  for (const auto& folder : config::SplitWatchDirs(FolderText))
    InsertSorted(folder);
}

void CDirectoryPage::OnKillActive() {
  std::string text;
  for (int row = 0; row < m_list->count(); ++row) {
    if (row > 0) text += ';';
    text += m_list->item(row)->data(Qt::UserRole).toByteArray().toStdString();
  }
  FolderText = text;
}

bool CDirectoryPage::AddFolder(const std::string& typed) {
  const std::string path = platform::NormalPath(typed);
  if (path.empty()) return false;
  const QString text = app::ToQString(path);
  for (int row = 0; row < m_list->count(); ++row)
    if (m_list->item(row)->text().startsWith(text, Qt::CaseInsensitive))
      return false;
  InsertSorted(path);
  return true;
}

void CDirectoryPage::InsertSorted(const std::string& path) {
  const QString text = app::ToQString(path);
  int row = 0;
  while (row < m_list->count() && !SortsBefore(text, m_list->item(row)->text()))
    ++row;
  auto* item = new QListWidgetItem(text);
  // The path's own bytes, which the shown text may not keep.
  item->setData(Qt::UserRole, QByteArray::fromStdString(path));
  m_list->insertItem(row, item);
}

void CDirectoryPage::OnAdd() {
  CDirPath dialog(m_prompter, m_picker, this);
  if (dialog.exec() != QDialog::Accepted) return;
  AddFolder(dialog.Path());
}

void CDirectoryPage::OnRemove() {
  const int row = m_list->currentRow();
  if (row < 0 || !m_list->item(row)->isSelected()) return;
  delete m_list->takeItem(row);
  // A second press must not remove a folder the user never chose.
  m_list->clearSelection();
  m_list->setCurrentRow(-1);
}

}  // namespace qw::dialogs
