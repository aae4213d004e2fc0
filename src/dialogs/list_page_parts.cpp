/*
 * Shared pieces for the list pages. It builds a two-column tree used as a flat row list, widens
 * its columns to their content, finds the lowest selected row, and lays out a list with Add and
 * Remove buttons beside it. The buttons are returned so the page can connect them.
 */
#include "dialogs/list_page_parts.h"

#include <QGridLayout>
#include <QHeaderView>
#include <algorithm>

#include "dialogs/control_lookup.h"
#include "dialogs/page_icons.h"

namespace qw::dialogs {

QTreeWidget* MakeRowList(QWidget* parent, const QString& first,
                         const QString& second) {
  auto* list = new QTreeWidget(parent);
  list->setColumnCount(2);
  list->setHeaderLabels({first, second});
  // With no root decoration and no expanding, the tree looks like a flat table of top-level rows.
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows can be selected at once, which is why callers need FirstSelectedRow and not just
  // the current item.
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->header()->setStretchLastSection(true);
  return list;
}

void FitColumns(QTreeWidget* list, int firstWidth, int secondWidth) {
  list->resizeColumnToContents(0);
  // Content sets the width unless it is narrower than the floor: content at 40 pixels with
  // firstWidth 120 gives 120.
  list->setColumnWidth(0, std::max(list->columnWidth(0), firstWidth));
  list->resizeColumnToContents(1);
  list->setColumnWidth(1, std::max(list->columnWidth(1), secondWidth));
}

int FirstSelectedRow(const QTreeWidget* list) {
  // Scans only top-level items, from the top, so the first hit is the lowest selected row index.
  for (int row = 0; row < list->topLevelItemCount(); ++row)
    if (list->topLevelItem(row)->isSelected()) return row;
  return -1;
}

ListButtons LayOutListPage(QWidget* page, QWidget* list, int addId,
                           int removeId) {
  auto* add = WithControlId(
      new QPushButton(AddButtonIcon(), QStringLiteral("&Add"), page), addId,
      "addButton");
  auto* remove = WithControlId(
      new QPushButton(RemoveButtonIcon(), QStringLiteral("&Remove"), page),
      removeId, "removeButton");
  // Turning off auto-default keeps Enter going to the sheet's default OK button instead of Add or
  // Remove.
  add->setAutoDefault(false);
  remove->setAutoDefault(false);

  auto* layout = new QGridLayout(page);
  // The list spans rows 0 to 2. Row 2 stretches, pushing both buttons to the top of the right
  // column.
  layout->addWidget(list, 0, 0, 3, 1);
  layout->addWidget(add, 0, 1);
  layout->addWidget(remove, 1, 1);
  layout->setRowStretch(2, 1);
  layout->setColumnStretch(0, 1);
  return {add, remove};
}

}  // namespace qw::dialogs
