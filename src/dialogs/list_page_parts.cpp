#include "dialogs/list_page_parts.h"

#include <QHeaderView>
#include <algorithm>

namespace qw::dialogs {

QTreeWidget* MakeRowList(QWidget* parent, const QString& first,
                         const QString& second) {
  auto* list = new QTreeWidget(parent);
  list->setColumnCount(2);
  list->setHeaderLabels({first, second});
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->header()->setStretchLastSection(true);
  return list;
}

void FitColumns(QTreeWidget* list, int firstWidth, int secondWidth) {
  list->resizeColumnToContents(0);
  list->setColumnWidth(0, std::max(list->columnWidth(0), firstWidth));
  list->resizeColumnToContents(1);
  list->setColumnWidth(1, std::max(list->columnWidth(1), secondWidth));
}

int FirstSelectedRow(const QTreeWidget* list) {
  for (int row = 0; row < list->topLevelItemCount(); ++row)
    if (list->topLevelItem(row)->isSelected()) return row;
  return -1;
}

}  // namespace qw::dialogs
