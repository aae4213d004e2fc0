#pragma once
// The Action Console: one row per fired rule (action name, date, time,
// result), in a modeless window that exists hidden for the whole run.
#include <QDialog>
#include <string>

class QTreeWidget;

namespace qw::app {

class CActionConsole : public QDialog {
  Q_OBJECT
 public:
  explicit CActionConsole(QWidget* parent = nullptr);

  // Appends a row after the last one. True.
  bool AddActionResult(const std::string& name, const std::string& date,
                       const std::string& time, const std::string& result);

  int RowCount() const;
  QString RowText(int row, int column) const;

 private:
  QTreeWidget* m_list;
};

}  // namespace qw::app
