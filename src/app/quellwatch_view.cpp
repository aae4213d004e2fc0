/*
 * Sets up the change list as a read-only, single-row-selection table over its own ChangeListModel.
 * Rows are appended through AddChangeRow and removed all at once by DeleteAllRows. The column
 * widths can be read and restored, except for the stretched last column.
 */
#include "app/quellwatch_view.h"

#include <QHeaderView>

#include "app/change_texts.h"

namespace qw::app {

CQuellwatchView::CQuellwatchView(engine::CMessageLog& log, QWidget* parent)
    : QTableView(parent), m_log(log) {
  setObjectName(QStringLiteral("changeList"));
  setModel(&m_model);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  // Fixed row heights keep a list of a million rows cheap to lay out.
  QHeaderView* rows = verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  // Each row is the font height plus 6 pixels.
  rows->setDefaultSectionSize(fontMetrics().height() + 6);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setIconSize(QSize(16, 16));
  QHeaderView* columns = horizontalHeader();
  // The last column reaches to the view's edge, however wide the window.
  columns->setStretchLastSection(true);
  columns->setSectionsMovable(false);
  columns->setHighlightSections(false);
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // These are the initial widths of the six columns; the last one is then stretched to the edge.
  static const int kWidths[ChangeListModel::kColumnCount] = {100, 100, 100,
                                                             200, 100, 200};
  for (int column = 0; column < ChangeListModel::kColumnCount; ++column)
    columns->resizeSection(column, kWidths[column]);
}

QList<int> CQuellwatchView::ColumnWidths() const {
  QList<int> widths;
  // The condition column + 1 < count skips the last column, so six columns give five widths.
  for (int column = 0; column + 1 < ChangeListModel::kColumnCount; ++column)
    widths << horizontalHeader()->sectionSize(column);
  return widths;
}

void CQuellwatchView::SetColumnWidths(const QList<int>& widths) {
  // Only a list of exactly five widths, the shape ColumnWidths returns, is applied.
  if (widths.size() != ChangeListModel::kColumnCount - 1) return;
  for (int column = 0; column < widths.size(); ++column)
    horizontalHeader()->resizeSection(column, widths[column]);
}

void CQuellwatchView::AddChangeRow(const engine::CFileChange& change) {
  // An unknown change type is logged, but its row is still appended.
  if (OperationImage(change.type) < 0)
    m_log.LogError("UpdateViw-GetFileChangeType:FileChangeType is invalid");
  m_model.Append(change);
}

void CQuellwatchView::DeleteAllRows() { m_model.Clear(); }

}  // namespace qw::app
