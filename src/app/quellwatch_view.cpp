#include "app/quellwatch_view.h"

#include <QHeaderView>

#include "app/change_texts.h"

namespace qw::app {

CQuellwatchView::CQuellwatchView(engine::CMessageLog& log, QWidget* parent)
    : QTreeView(parent), m_log(log) {
  setObjectName(QStringLiteral("changeList"));
  setModel(&m_model);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setIconSize(QSize(16, 16));
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  static const int kWidths[ChangeListModel::kColumnCount] = {100, 100, 100,
                                                             200, 100, 200};
  for (int column = 0; column < ChangeListModel::kColumnCount; ++column)
    header()->resizeSection(column, kWidths[column]);
}

void CQuellwatchView::AddChangeRow(const engine::CFileChange& change) {
  if (OperationImage(change.type) < 0)
    m_log.LogError("UpdateViw-GetFileChangeType:FileChangeType is invalid");
  m_model.Append(change);
}

void CQuellwatchView::DeleteAllRows() { m_model.Clear(); }

}  // namespace qw::app
