/*
 * Builds the About dialog as one row: the program icon, the version text and an OK button, with OK
 * accepting the dialog. VersionText joins the fixed program name with the QW_VERSION value the
 * build supplies.
 */
#include "app/about_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/images.h"

namespace qw::app {

QString VersionText() {
  return QStringLiteral("Quellwatch Version ") + QStringLiteral(QW_VERSION);
}

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutBox"));
  setWindowTitle(QStringLiteral("About Quellwatch"));
  auto* icon = new QLabel(this);
  icon->setPixmap(Images::Program().pixmap(32, 32));
  auto* text = new QLabel(VersionText(), this);
  text->setObjectName(QStringLiteral("versionText"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  // The object name is a numeric id, a key that findChild can look the button up by, the same way
  // the views bench finds the category box.
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(icon, 0, Qt::AlignTop);
  layout->addWidget(text, 1, Qt::AlignTop);
  layout->addWidget(ok, 0, Qt::AlignTop);
  layout->setSpacing(16);
  layout->setContentsMargins(16, 14, 12, 20);
}

}  // namespace qw::app
