/*
 * The sheet runs its pages like a property sheet. Tabs change through currentChanged into
 * OnTabChanged, which calls OnKillActive on the page being left and Activate on the page being
 * entered. Activate calls OnInitDialog only the first time. Nothing is activated until the first
 * showEvent sets m_started and activates the current tab. OK reads back only the page on screen,
 * because pages that were left earlier have already handed their values back.
 */
#include "dialogs/option_sheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/control_ids.h"
#include "dialogs/control_lookup.h"

namespace qw::dialogs {

void OptionsPage::Activate() {
  // The guard keeps a page from being refilled from its values when the user returns to its tab,
  // which would drop edits made there.
  if (m_initialized) return;
  m_initialized = true;
  OnInitDialog();
}

OptionsSheet::OptionsSheet(const QString& title, QWidget* parent)
    : QDialog(parent),
      m_tabs(new QTabWidget(this)),
      m_ok(WithControlId(new QPushButton(QStringLiteral("OK"), this), ids::kOk,
                         "okButton")),
      m_cancel(WithControlId(new QPushButton(QStringLiteral("Cancel"), this),
                             ids::kCancel, "cancelButton")) {
  setWindowTitle(title);
  // Every tab caption stays in view: the sheet is as wide as they need.
  m_tabs->setUsesScrollButtons(false);
  m_ok->setDefault(true);
  m_cancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addLayout(buttons);
  connect(m_ok, &QPushButton::clicked, this, &OptionsSheet::OnOk);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_tabs, &QTabWidget::currentChanged, this,
          &OptionsSheet::OnTabChanged);
}

void OptionsSheet::AddPage(OptionsPage* page, const QString& caption) {
  m_pages.push_back(page);
  m_tabs->addTab(page, caption);
}

void OptionsSheet::SetActivePage(int index) { m_tabs->setCurrentIndex(index); }

void OptionsSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown more than once, but the tab order and first activation must happen only
  // once.
  if (m_started) return;
  m_started = true;
  // The pages joined the sheet after its buttons: Tab goes through the tab
  // captions, the page shown, then OK and Cancel.
  QWidget* last = nullptr;
  // The loop walks the whole focus chain and keeps the last widget that accepts Tab and sits
  // inside any page. That widget is then linked to OK.
  for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
    for (OptionsPage* page : m_pages)
      if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) last = w;
  if (last != nullptr) {
    QWidget::setTabOrder(last, m_ok);
    QWidget::setTabOrder(m_ok, m_cancel);
  }
  // The first tab's currentChanged fired before m_started was true and was ignored. With m_current
  // still -1, this call activates the initial page.
  OnTabChanged(m_tabs->currentIndex());
}

void OptionsSheet::OnTabChanged(int index) {
  // Before the first show, tab changes (for example from SetActivePage) only move the index; pages
  // are activated once the sheet is shown.
  if (!m_started || index == m_current) return;
  if (m_current >= 0 && m_current < static_cast<int>(m_pages.size()))
    m_pages[m_current]->OnKillActive();
  m_current = index;
  if (index >= 0 && index < static_cast<int>(m_pages.size())) {
    m_pages[index]->Activate();
  }
}

void OptionsSheet::OnOk() {
  // Only the current page needs reading back here. A page that was never shown keeps its starting
  // values.
  if (m_current >= 0 && m_current < static_cast<int>(m_pages.size()))
    m_pages[m_current]->OnKillActive();
  accept();
}

}  // namespace qw::dialogs
