#pragma once
// The About box: the program icon, its name and version, and OK.
#include <QDialog>

namespace qw::app {

class AboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDlg(QWidget* parent = nullptr);
};

// "Quellwatch Version 1.1.0.0"
QString VersionText();

}  // namespace qw::app
