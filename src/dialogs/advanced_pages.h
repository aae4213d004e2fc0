#pragma once
// The pages of "Advanced Options". Each page edits its own full copy of the
// advanced settings; the sheet copies the fields back on OK.
#include <QSpinBox>

#include "config/settings.h"
#include "dialogs/dialog_prompter.h"
#include "dialogs/option_sheet.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace qw::dialogs {

// "General": the four switches.
class CGeneralPage : public OptionsPage {
  Q_OBJECT
 public:
  explicit CGeneralPage(QWidget* parent = nullptr);
  config::AdvancedSettings Settings;
  void OnInitDialog() override;
  void OnKillActive() override;

 private:
  QCheckBox* m_removeDup;
  QCheckBox* m_autoCheck;
  QCheckBox* m_startMinimized;
  QCheckBox* m_showToolbar;
};

// "Proxy": how the update check reaches the internet.
class CProxyPage : public OptionsPage {
  Q_OBJECT
 public:
  explicit CProxyPage(app::IPrompter& prompter, QWidget* parent = nullptr);
  config::AdvancedSettings Settings;
  void OnInitDialog() override;
  void OnKillActive() override;

 private:
  // Checks the button of the type and enables the boxes for manual only.
  void Choose(int type);

  app::IPrompter& m_prompter;
  QRadioButton* m_autoDetect;
  QRadioButton* m_direct;
  QRadioButton* m_manual;
  QLineEdit* m_server;
  QLineEdit* m_port;
  QLineEdit* m_userName;
  QLineEdit* m_password;
};

// The capacity box: plain decimal digits, 0 to 2147483647, and an empty
// box reads as 0.
class CapacityBox : public QSpinBox {
  Q_OBJECT
 public:
  explicit CapacityBox(QWidget* parent = nullptr);
  // The number the box shows; 0 when it is empty.
  int32_t Entered() const;

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  int valueFromText(const QString& text) const override;
  QString textFromValue(int value) const override;
  void fixup(QString& text) const override;
};

// "Reports": the report title, the in-memory capacity and report retention.
class CReportsPage : public OptionsPage {
  Q_OBJECT
 public:
  explicit CReportsPage(QWidget* parent = nullptr);
  config::AdvancedSettings Settings;
  void OnInitDialog() override;
  void OnKillActive() override;

 private:
  QLineEdit* m_title;
  CapacityBox* m_capacity;
  QComboBox* m_reportFiles;
};

}  // namespace qw::dialogs
