/*
 * Implements the three Advanced Options pages and the capacity spin box. Each page fills its
 * controls from its Settings copy in OnInitDialog and writes them back in OnKillActive. The Proxy
 * page manages its radio buttons by hand through Choose, so a stored type outside 0 to 2 leaves
 * none checked; only the manual choice enables and reads the server and account boxes. CapacityBox
 * accepts ASCII digits only and reads an empty box as 0. The Reports page stores the retention
 * combo's index as KeepReportFiles, or -1 when no entry is chosen.
 */
#include "dialogs/advanced_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <limits>

#include "app/qt_text.h"
#include "dialogs/control_ids.h"
#include "dialogs/control_lookup.h"
#include "dialogs/field_checks.h"

namespace qw::dialogs {

namespace {

// Accepts empty text and any run of 0-9, with no length limit; the port is turned into a number by
// LeadingNumber in OnKillActive.
QValidator* DigitsOnly(QObject* parent) {
  return new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*")), parent);
}

}  // namespace

// ---- General ----

CGeneralPage::CGeneralPage(QWidget* parent) : OptionsPage(parent) {
  namespace id = ids::general_page;
  auto box = [this](const char* caption, int controlId, const char* name) {
    return WithControlId(new QCheckBox(QString::fromLatin1(caption), this),
                         controlId, name);
  };
  m_removeDup = box("&Remove Duplicate File System Changes", id::kRemoveDup,
                    "removeDuplicates");
  m_autoCheck = box("Automatically Check for Product &Updates", id::kAutoCheck,
                    "autoCheckForUpdates");
  m_startMinimized =
      box("Start &Minimized", id::kStartMinimized, "startMinimized");
  m_showToolbar = box("Show Main &Toolbar", id::kShowToolbar, "showToolbar");
  auto* layout = new QVBoxLayout(this);
  for (QCheckBox* check :
       {m_removeDup, m_autoCheck, m_startMinimized, m_showToolbar})
    layout->addWidget(check);
  layout->addStretch(1);
}

void CGeneralPage::OnInitDialog() {
  // Any nonzero stored value shows as checked, and OnKillActive writes back 1 or 0, so a stored 5
  // comes back as 1.
  m_removeDup->setChecked(Settings.RemoveDupFSChanges != 0);
  m_autoCheck->setChecked(Settings.AuotCheckForUpdates != 0);
  m_startMinimized->setChecked(Settings.StartMinimized != 0);
  m_showToolbar->setChecked(Settings.ShowMainToolbar != 0);
}

void CGeneralPage::OnKillActive() {
  Settings.RemoveDupFSChanges = m_removeDup->isChecked() ? 1 : 0;
  Settings.AuotCheckForUpdates = m_autoCheck->isChecked() ? 1 : 0;
  Settings.StartMinimized = m_startMinimized->isChecked() ? 1 : 0;
  Settings.ShowMainToolbar = m_showToolbar->isChecked() ? 1 : 0;
}

// ---- Proxy ----

CProxyPage::CProxyPage(app::IPrompter& prompter, QWidget* parent)
    : OptionsPage(parent), m_prompter(prompter) {
  namespace id = ids::proxy_page;
  auto radio = [this](const char* caption, int controlId, const char* name) {
    return WithControlId(new QRadioButton(QString::fromLatin1(caption), this),
                         controlId, name);
  };
  // The boxes start disabled; only Choose(2) enables them.
  auto edit = [this](int controlId, const char* name) {
    auto* e = WithControlId(new QLineEdit(this), controlId, name);
    e->setEnabled(false);
    return e;
  };
  m_autoDetect =
      radio("&Auto-detect Proxy settings", id::kAutoDetect, "autoDetect");
  m_direct = radio("&Directly connect to the internet", id::kDirect, "direct");
  m_manual = radio("&Manual proxy configuration", id::kManual, "manual");
  // Each handler unchecks the other two; none is checked for an unknown
  // type.
  for (QRadioButton* button : {m_autoDetect, m_direct, m_manual})
    button->setAutoExclusive(false);
  m_server = edit(id::kServer, "server");
  m_port = edit(id::kPort, "port");
  // The validator is parented to the box, so it goes away with it.
  m_port->setValidator(DigitsOnly(m_port));
  m_userName = edit(id::kUserName, "userName");
  m_password = edit(id::kPassword, "password");
  m_password->setEchoMode(QLineEdit::Password);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Proxy &Server Name:"), m_server);
  form->addRow(QStringLiteral("&Port:"), m_port);
  form->addRow(QStringLiteral("Porxy &User Name:"), m_userName);
  form->addRow(QStringLiteral("Pass&word:"), m_password);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  // Indents the form by three average character widths so it sits under the radio buttons.
  form->setContentsMargins(fontMetrics().averageCharWidth() * 3, 0, 0, 0);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_autoDetect);
  layout->addWidget(m_direct);
  layout->addWidget(m_manual);
  layout->addLayout(form);
  layout->addStretch(1);

  // The indices 0, 1 and 2 are the ProxyType values that OnKillActive writes.
  connect(m_autoDetect, &QRadioButton::clicked, this, [this] { Choose(0); });
  connect(m_direct, &QRadioButton::clicked, this, [this] { Choose(1); });
  connect(m_manual, &QRadioButton::clicked, this, [this] { Choose(2); });
}

// Without auto-exclusivity, a click on the checked button would uncheck it; Choose checks it
// again.
void CProxyPage::Choose(int type) {
  m_autoDetect->setChecked(type == 0);
  m_direct->setChecked(type == 1);
  m_manual->setChecked(type == 2);
  const bool manual = type == 2;
  for (QLineEdit* box : {m_server, m_port, m_userName, m_password})
    box->setEnabled(manual);
}

void CProxyPage::OnInitDialog() {
  // For an out-of-range type, a message is shown, no button gets checked and the boxes stay as
  // they were.
  if (Settings.ProxyType >= 0 && Settings.ProxyType <= 2) {
    Choose(Settings.ProxyType);
  } else {
    Ask(m_prompter, "Unknown error occured!", PromptIcon::Error,
        PromptButtons::Ok);
  }
  m_server->setText(app::ToQString(Settings.ProxyServer));
  // Scrolls a long name back to its start without selecting anything.
  m_server->home(false);
  m_port->setText(QString::number(Settings.ProxyPort));
  m_userName->setText(app::ToQString(Settings.ProxyUserName));
  m_password->setText(app::ToQString(Settings.ProxyPassword));
}

void CProxyPage::OnKillActive() {
  // With no button checked, ProxyType and the rest are left as loaded.
  if (m_autoDetect->isChecked()) {
    Settings.ProxyType = 0;
  } else if (m_direct->isChecked()) {
    Settings.ProxyType = 1;
  } else if (m_manual->isChecked()) {
    // The server and the account are taken only for a manual proxy.
    Settings.ProxyType = 2;
    Settings.ProxyServer = app::ToBytes(m_server->text());
    Settings.ProxyPort = LeadingNumber(app::ToBytes(m_port->text()));
    Settings.ProxyUserName = app::ToBytes(m_userName->text());
    Settings.ProxyPassword = app::ToBytes(m_password->text());
  }
}

// ---- Capacity box ----

CapacityBox::CapacityBox(QWidget* parent) : QSpinBox(parent) {
  // Allows 0 to the largest int32_t.
  setRange(0, std::numeric_limits<int32_t>::max());
  // Without group separators the shown text stays pure digits, which validate requires.
  setGroupSeparatorShown(false);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

// Reads the text rather than value(), so a number still being typed counts too.
int32_t CapacityBox::Entered() const {
  return LeadingNumber(app::ToBytes(text()));
}

QValidator::State CapacityBox::validate(QString& text, int& /*pos*/) const {
  // An empty box is allowed, and valueFromText turns it into 0.
  if (text.isEmpty()) return QValidator::Acceptable;
  for (QChar c : text)
    if (!c.isDigit() || c.unicode() > 0x7f) return QValidator::Invalid;
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  // Text too long for toLongLong, or above the maximum such as 2147483648, is refused outright
  // rather than clamped.
  if (!ok || value > maximum()) return QValidator::Invalid;
  return QValidator::Acceptable;
}

int CapacityBox::valueFromText(const QString& text) const {
  return text.isEmpty() ? 0 : LeadingNumber(app::ToBytes(text));
}

QString CapacityBox::textFromValue(int value) const {
  return QString::number(value);
}

// Leaves the text as typed instead of letting QSpinBox rewrite it.
void CapacityBox::fixup(QString& /*text*/) const {}

// ---- Reports ----

CReportsPage::CReportsPage(QWidget* parent) : OptionsPage(parent) {
  namespace id = ids::reports_page;
  m_title = WithControlId(new QLineEdit(this), id::kTitle, "reportTitle");
  m_capacity =
      WithControlId(new CapacityBox(this), id::kCapacitySpin, "capacitySpin");
  // The spin box's inner edit gets its own control id, if QSpinBox has one.
  if (auto* box = m_capacity->findChild<QLineEdit*>())
    WithControlId(box, id::kCapacity, "capacity");
  m_reportFiles =
      WithControlId(new QComboBox(this), id::kReportFiles, "reportFiles");
  // Editable, but with no insertion and no completer, so typing never adds or picks an entry.
  m_reportFiles->setEditable(true);
  m_reportFiles->setInsertPolicy(QComboBox::NoInsert);
  m_reportFiles->setCompleter(nullptr);

  m_title->setMinimumWidth(fontMetrics().averageCharWidth() * 34);

  auto* capacityRow = new QHBoxLayout;
  capacityRow->addWidget(m_capacity, 1);
  capacityRow->addWidget(new QLabel(QStringLiteral("Changes"), this));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Default Report &Title:"), m_title);
  auto* capacityLabel =
      new QLabel(QStringLiteral("&Keep In System Memory Last:"), this);
  // The &K shortcut then moves the focus to the capacity box.
  capacityLabel->setBuddy(m_capacity);
  form->addRow(capacityLabel, capacityRow);
  form->addRow(QStringLiteral("Report &Files:"), m_reportFiles);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch(1);
}

void CReportsPage::OnInitDialog() {
  m_reportFiles->clear();
  // The row order is the meaning of KeepReportFiles: 0 keeps all, 1 keeps the last 1000, down to 4
  // for the last 3.
  m_reportFiles->addItems({
      QStringLiteral("Keep All Report Files"),
      QStringLiteral("Keep Last 1000 Report Files"),
      QStringLiteral("Keep Last 100 Report Files"),
      QStringLiteral("Keep Last 10 Report Files"),
      QStringLiteral("Keep Last 3 Report Files"),
  });
  const int keep = Settings.KeepReportFiles;
  // A stored value outside 0 to 4 leaves no entry selected.
  m_reportFiles->setCurrentIndex(
      keep >= 0 && keep < m_reportFiles->count() ? keep : -1);
  // A negative stored capacity is shown as 0.
  m_capacity->setValue(Settings.KeppNumInMemory < 0
                           ? 0
                           : static_cast<int>(Settings.KeppNumInMemory));
  m_title->setText(app::ToQString(Settings.DefaultReportTitle));
  m_title->home(false);
}

void CReportsPage::OnKillActive() {
  // Text typed into the box instead of choosing an entry chooses none.
  const int index = m_reportFiles->currentIndex();
  // For example, with entry 2 current but "Keep 50" typed over it, the texts differ and -1 is
  // stored.
  Settings.KeepReportFiles = index >= 0 && m_reportFiles->currentText() ==
                                               m_reportFiles->itemText(index)
                                 ? index
                                 : -1;
  Settings.KeppNumInMemory = m_capacity->Entered();
  Settings.DefaultReportTitle = app::ToBytes(m_title->text());
}

}  // namespace qw::dialogs
