#pragma once
// The Message Console: the message log's entries, filtered by kind, in a
// modeless window that exists hidden for the whole run.
#include <QDialog>

#include "engine/message_log.h"

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace qw::app {

class CMessageConsole : public QDialog {
  Q_OBJECT
 public:
  enum Filter : int { kShowMessages = 0, kShowErrors = 1, kShowAll = 2 };

  explicit CMessageConsole(engine::CMessageLog& log, QWidget* parent = nullptr);

  // A new entry of the log: appends its row when the filter shows it.
  // Window thread only.
  void AddEntry(const engine::CLogEntry& entry);
  // Deletes every row and every entry of the log.
  void Clear();
  // Selects a filter and rebuilds the rows.
  void SetFilter(int filter);

  int RowCount() const;
  QString RowText(int row, int column) const;

  QComboBox* FilterBox() const { return m_filter; }

 public slots:
  // Escape and the Clear button: the log is cleared, the window stays.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Rebuild();
  bool Shows(int kind) const;
  void AppendRow(const engine::CLogEntry& entry);

  engine::CMessageLog& m_log;
  QTreeWidget* m_list;
  QComboBox* m_filter;
  QPushButton* m_clear;
  QPushButton* m_ok;
};

}  // namespace qw::app
