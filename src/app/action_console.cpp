/*
 * A modeless dialog lists action results in four columns: name, date, time and result.
 * AddActionResult appends one row built from four strings. RowCount and RowText read the rows back
 * by index. OK accepts the dialog and Cancel rejects it; neither touches the rows.
 */
#include "app/action_console.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/commands.h"
#include "app/images.h"
#include "app/qt_text.h"

namespace qw::app {

namespace {}  // namespace

CActionConsole::CActionConsole(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("actionConsole"));
  setWindowTitle(QStringLiteral("Actions"));
  setWindowIcon(Images::Command(ID_VIEW_ACTIONS));
  // Modeless, so the window behind the console stays usable while the console is open.
  setModal(false);

  m_list = new QTreeWidget(this);
  // The list is named by a numeric id, so it can be found with findChild just as the buttons below
  // are.
  m_list->setObjectName(QStringLiteral("1056"));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Date"),
                           QStringLiteral("Time"), QStringLiteral("Result")});
  for (int column = 0; column < 4; ++column)
    m_list->header()->resizeSection(column, 80);

  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setObjectName(QStringLiteral("1"));
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("2"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(buttons);
  resize(560, 300);
}

bool CActionConsole::AddActionResult(const std::string& name,
                                     const std::string& date,
                                     const std::string& time,
                                     const std::string& result) {
  // Constructing the item with m_list as its parent appends it as the last top-level row, and the
  // list then owns it.
  auto* row = new QTreeWidgetItem(m_list);
  row->setText(0, ToQString(name));
  row->setText(1, ToQString(date));
  row->setText(2, ToQString(time));
  row->setText(3, ToQString(result));
  // There is no failure path, so every call returns true.
  return true;
}

int CActionConsole::RowCount() const { return m_list->topLevelItemCount(); }

QString CActionConsole::RowText(int row, int column) const {
  QTreeWidgetItem* item = m_list->topLevelItem(row);
  // For a row out of range, topLevelItem gives null, and that case is answered with an empty
  // string rather than a crash.
  return item ? item->text(column) : QString();
}

}  // namespace qw::app
