#pragma once
// "Define Action": collects one new action (email, beep or command) and
// lets the user try the settings out before keeping them.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dialog_prompter.h"
#include "engine/message_log.h"
#include "rules/action.h"

class QLineEdit;
class QRadioButton;

namespace qw::dialogs {

// The dialog's kind codes.
inline constexpr int32_t kKindNone = 0;
inline constexpr int32_t kKindEmail = 1;
inline constexpr int32_t kKindCommand = 3;
inline constexpr int32_t kKindBeep = 4;

class CActionDlg : public QDialog {
  Q_OBJECT
 public:
  CActionDlg(app::IPrompter& prompter, engine::CMessageLog& log,
             QWidget* parent = nullptr);

  // The actions already defined, in list order; used by Verify Name.
  std::vector<const rules::CAction*> ExistingActions;

  // Read from the controls by OK.
  int32_t ActionKind = kKindNone;
  std::string Name;
  std::string ServerName;
  int32_t Port = 25;
  std::string AccountName;
  std::string AccountPassword;
  std::string SourceEmailAddr;
  std::string TargetEmailAddr;
  std::string Command;

  // The action the dialog's values describe; null for an unknown kind.
  std::unique_ptr<rules::CAction> MakeAction() const;

 private:
  void OnVerifyName();
  void OnVerifyEmail();
  void OnVerifyBeep();
  void OnVerifyCommand();
  void OnOk();
  // Shows the message and puts the focus on the field.
  void Refuse(QLineEdit* field, const char* text, PromptIcon icon);
  void Tell(const char* text, PromptIcon icon);

  app::IPrompter& m_prompter;
  engine::CMessageLog& m_log;
  QLineEdit* m_name;
  QRadioButton* m_emailKind;
  QLineEdit* m_server;
  QLineEdit* m_port;
  QLineEdit* m_account;
  QLineEdit* m_password;
  QLineEdit* m_source;
  QLineEdit* m_target;
  QRadioButton* m_beepKind;
  QRadioButton* m_commandKind;
  QLineEdit* m_command;
};

}  // namespace qw::dialogs
