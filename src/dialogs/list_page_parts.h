#pragma once
// What the Rules and Actions pages share: a multi-selection list of whole
// rows with two columns, and the first selected row.
#include <QTreeWidget>

namespace qw::dialogs {

// A two-column list that selects whole rows, several at a time.
QTreeWidget* MakeRowList(QWidget* parent, const QString& first,
                         const QString& second);
// Widens the columns to what they show, never below the given widths.
void FitColumns(QTreeWidget* list, int firstWidth, int secondWidth);
// The lowest selected row; -1 when none is selected.
int FirstSelectedRow(const QTreeWidget* list);

}  // namespace qw::dialogs
