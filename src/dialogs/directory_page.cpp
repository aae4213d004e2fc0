#include "dialogs/directory_page.h"

#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

#include "dialogs/control_id.h"
#include "dialogs/control_ids.h"
#include "dialogs/dir_path_dlg.h"
#include "dialogs/list_page_parts.h"
#include "dialogs/page_icons.h"
#include "dialogs/text_codec.h"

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

CDirectoryPage::CDirectoryPage(IDialogPrompter& prompter, IFolderPicker& picker,
                               QWidget* parent)
    : COptionsPage(parent), m_prompter(prompter), m_picker(picker) {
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
  size_t start = 0;
  while (start <= FolderText.size()) {
    size_t end = FolderText.find(';', start);
    if (end == std::string::npos) end = FolderText.size();
    const std::string piece = FolderText.substr(start, end - start);
    // Entries from the folder text are taken as they are; only Add refuses.
    if (!piece.empty()) InsertSorted(piece);
    start = end + 1;
  }
}

void CDirectoryPage::OnKillActive() {
  std::string text;
  for (int row = 0; row < m_list->count(); ++row) {
    if (row > 0) text += ';';
    text += m_list->item(row)->data(Qt::UserRole).toByteArray().toStdString();
  }
  FolderText = text;
}

bool CDirectoryPage::AddFolder(const std::string& path) {
  const QString text = DisplayText(path);
  for (int row = 0; row < m_list->count(); ++row)
    if (m_list->item(row)->text().startsWith(text, Qt::CaseInsensitive))
      return false;
  InsertSorted(path);
  return true;
}

void CDirectoryPage::InsertSorted(const std::string& path) {
  const QString text = DisplayText(path);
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
}

}  // namespace qw::dialogs
