#include "dialogs/option_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/control_id.h"
#include "dialogs/control_ids.h"

namespace qw::dialogs {

void COptionsPage::Activate() {
  if (m_initialized) return;
  m_initialized = true;
  OnInitDialog();
}

COptionsSheet::COptionsSheet(const QString& title, QWidget* parent)
    : QDialog(parent),
      m_tabs(new QTabWidget(this)),
      m_buttons(new QDialogButtonBox(this)) {
  setWindowTitle(title);
  auto* ok =
      m_buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  auto* cancel = m_buttons->addButton(QStringLiteral("Cancel"),
                                      QDialogButtonBox::RejectRole);
  WithControlId(ok, ids::kOk, "okButton");
  WithControlId(cancel, ids::kCancel, "cancelButton");
  ok->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(m_buttons);
  connect(m_buttons, &QDialogButtonBox::accepted, this, &COptionsSheet::OnOk);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_tabs, &QTabWidget::currentChanged, this,
          &COptionsSheet::OnTabChanged);
}

void COptionsSheet::AddPage(COptionsPage* page, const QString& caption) {
  m_pages.push_back(page);
  m_tabs->addTab(page, caption);
}

void COptionsSheet::SetActivePage(int index) { m_tabs->setCurrentIndex(index); }

void COptionsSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_started) return;
  m_started = true;
  OnTabChanged(m_tabs->currentIndex());
}

void COptionsSheet::OnTabChanged(int index) {
  if (!m_started || index == m_current) return;
  if (m_current >= 0 && m_current < static_cast<int>(m_pages.size()))
    m_pages[m_current]->OnKillActive();
  m_current = index;
  if (index >= 0 && index < static_cast<int>(m_pages.size())) {
    m_pages[index]->Activate();
  }
}

void COptionsSheet::OnOk() {
  if (m_current >= 0 && m_current < static_cast<int>(m_pages.size()))
    m_pages[m_current]->OnKillActive();
  accept();
}

}  // namespace qw::dialogs
