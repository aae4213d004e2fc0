#pragma once
// The change list: one row per recorded change that passes the list filter,
// oldest first, in the order the changes reach the window.
#include <QList>
#include <QTableView>
#include <string>

#include "app/change_list_model.h"
#include "engine/file_change.h"
#include "engine/message_log.h"

namespace qw::app {

class CQuellwatchView : public QTableView {
  Q_OBJECT
 public:
  explicit CQuellwatchView(engine::CMessageLog& log, QWidget* parent = nullptr);

  // Appends one row for the change.
  void AddChangeRow(const engine::CFileChange& change);
  // Deletes every row.
  void DeleteAllRows();

  size_t RowCount() const { return m_model.StoredRows(); }
  std::string Text(size_t row, int column) const {
    return m_model.Text(row, column);
  }
  int Image(size_t row) const { return m_model.Image(row); }
  ChangeListModel& Model() { return m_model; }

  // The widths of every column but the last, which fills the rest of the
  // view.
  QList<int> ColumnWidths() const;
  // Sets them (a list of another length is ignored).
  void SetColumnWidths(const QList<int>& widths);

 private:
  engine::CMessageLog& m_log;
  ChangeListModel m_model;
};

}  // namespace qw::app
