#pragma once
// The wait cursor over every window of the program while a command that may
// take a noticeable time runs (loading or saving a report, Reset, a category
// switch over many changes, applying options). It is put back when the
// object goes out of scope, on every path out of the command.
#include <QApplication>
#include <QCursor>

namespace qw::app {

class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace qw::app
