/*
 * Shows the message log in a modeless dialog with a two-column list and a filter box. Rebuild
 * fills the list from every log entry the current filter allows, and changing the filter rebuilds
 * it the same way. AddEntry applies the same test to one new entry and appends it. Clear, the
 * Clear button and Escape (the last two through reject) empty both the list and the log. Closing
 * the window only hides it.
 */
#include "app/message_console.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/commands.h"
#include "app/images.h"
#include "app/qt_text.h"

namespace qw::app {

CMessageConsole::CMessageConsole(engine::CMessageLog& log, QWidget* parent)
    : QDialog(parent), m_log(log) {
  setObjectName(QStringLiteral("messageConsole"));
  setWindowTitle(QStringLiteral("Message Console"));
  setWindowIcon(Images::Command(ID_VIEW_MESSAGE_CONSOLE));
  setModal(false);

  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("1010"));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Message")});
  m_list->header()->resizeSection(0, 80);
  m_list->header()->resizeSection(1, 180);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);

  m_filter = new QComboBox(this);
  m_filter->setObjectName(QStringLiteral("1013"));
  m_filter->addItems({QStringLiteral("Show Messages"),
                      QStringLiteral("Show Errors"),
                      QStringLiteral("Show All")});
  // The index is set before the signal is connected, so no Rebuild fires here. The constructor
  // runs Rebuild once itself at the end.
  m_filter->setCurrentIndex(kShowAll);
  connect(m_filter, &QComboBox::currentIndexChanged, this,
          &CMessageConsole::Rebuild);

  m_clear = new QPushButton(QStringLiteral("&Clear"), this);
  m_clear->setObjectName(QStringLiteral("2"));
  m_ok = new QPushButton(QStringLiteral("&OK"), this);
  m_ok->setObjectName(QStringLiteral("1"));
  m_ok->setDefault(true);
  // The Clear button goes through reject, which clears the log instead of closing.
  connect(m_clear, &QPushButton::clicked, this, &CMessageConsole::reject);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_filter, 3);
  buttons->addWidget(m_clear, 1);
  buttons->addStretch(1);
  buttons->addWidget(m_ok, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(buttons);
  resize(610, 300);

  Rebuild();
}

// Maps the filter index to the entry kinds it shows. An index outside the three, such as -1 for no
// selection, shows nothing.
bool CMessageConsole::Shows(int kind) const {
  switch (m_filter->currentIndex()) {
    case kShowAll:
      return true;
    case kShowErrors:
      return kind == engine::CLogEntry::Error;
    case kShowMessages:
      return kind == engine::CLogEntry::Message;
    default:
      return false;
  }
}

void CMessageConsole::AppendRow(const engine::CLogEntry& entry) {
  auto* row = new QTreeWidgetItem(m_list);
  // Any kind other than Message is labelled Error.
  row->setText(0, entry.kind == engine::CLogEntry::Message
                      ? QStringLiteral("Message")
                      : QStringLiteral("Error"));
  row->setText(1, ToQString(entry.text));
}

void CMessageConsole::AddEntry(const engine::CLogEntry& entry) {
  if (Shows(entry.kind)) AppendRow(entry);
}

void CMessageConsole::Rebuild() {
  m_list->clear();
  for (const auto& entry : m_log.Entries())
    if (Shows(entry.kind)) AppendRow(entry);
}

void CMessageConsole::Clear() {
  m_list->clear();
  // The log's own entries are cleared too, so a later Rebuild stays empty.
  m_log.Clear();
}

void CMessageConsole::SetFilter(int filter) {
  m_filter->setCurrentIndex(filter);
}

// Overriding QDialog::reject keeps Escape from closing the dialog; it clears instead.
void CMessageConsole::reject() { Clear(); }

void CMessageConsole::closeEvent(QCloseEvent* event) {
  // The dialog is hidden, not destroyed, and is shown again by the View command.
  hide();
  event->accept();
}

int CMessageConsole::RowCount() const { return m_list->topLevelItemCount(); }

QString CMessageConsole::RowText(int row, int column) const {
  QTreeWidgetItem* item = m_list->topLevelItem(row);
  // A row out of range yields an empty string.
  return item ? item->text(column) : QString();
}

}  // namespace qw::app
