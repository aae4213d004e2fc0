#pragma once
// What the Rules and Actions pages share: a multi-selection list of whole
// rows with two columns, and the first selected row.
#include <QPushButton>
#include <QTreeWidget>

namespace qw::dialogs {

// A two-column list that selects whole rows, several at a time.
QTreeWidget* MakeRowList(QWidget* parent, const QString& first,
                         const QString& second);
// Widens the columns to what they show, never below the given widths.
void FitColumns(QTreeWidget* list, int firstWidth, int secondWidth);
// The lowest selected row; -1 when none is selected.
int FirstSelectedRow(const QTreeWidget* list);

// The Add and Remove buttons of a list page, with their icons and control
// ids, in a grid beside the list that fills the page.
struct ListButtons {
  QPushButton* add;
  QPushButton* remove;
};
ListButtons LayOutListPage(QWidget* page, QWidget* list, int addId,
                           int removeId);

}  // namespace qw::dialogs
