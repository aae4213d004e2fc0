/*
 * Builds the dialog where the user defines one action: an email notification, a message beep or a
 * user defined command. It lays out the fields in a grid, and each Verify button tries its kind
 * out by building a throwaway action and running its Verify against the message log. The three
 * kind buttons form one exclusive QButtonGroup. On OK, OnOk copies the fields into public members
 * and accepts the dialog; MakeAction then builds the final action from only those members, chosen
 * by ActionKind.
 */
#include "dialogs/action_dlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "app/qt_text.h"
#include "dialogs/control_ids.h"
#include "dialogs/control_lookup.h"
#include "dialogs/field_checks.h"
#include "dialogs/ok_cancel_buttons.h"

namespace qw::dialogs {

namespace {

namespace id = ids::action_dlg;

// Latin-1 maps each byte of these fixed ASCII captions to one character; a "&" in a caption marks
// its keyboard mnemonic for Qt.
QString Text(const char* text) { return QString::fromLatin1(text); }

// Shows the wait cursor while an action is tried out.
class WaitCursor {
 public:
  // The destructor restores the cursor even when a test throws, and each verify handler ends its
  // scope before showing the result.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

CActionDlg::CActionDlg(app::IPrompter& prompter, engine::CMessageLog& log,
                       QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_log(log) {
  setWindowTitle(QStringLiteral("Define Action"));
  // The layout is created with the dialog as its parent, so it is installed there; every widget
  // below is parented to the dialog and freed with it.
  auto* grid = new QGridLayout(this);

  // Each helper tags its control with an id from ids::action_dlg and an object name through
  // WithControlId, and returns the control typed as it was created.
  auto edit = [this](int controlId, const char* name) {
    return WithControlId(new QLineEdit(this), controlId, name);
  };
  auto label = [this, grid](const char* text, QWidget* buddy, int row,
                            int column) {
    auto* l = new QLabel(Text(text), this);
    l->setBuddy(buddy);
    grid->addWidget(l, row, column);
  };
  // With autoDefault off, a focused Verify button does not become the button that Enter presses.
  auto button = [this](const char* text, int controlId, const char* name) {
    auto* b = WithControlId(new QPushButton(Text(text), this), controlId, name);
    b->setAutoDefault(false);
    return b;
  };
  auto radio = [this](const char* text, int controlId, const char* name) {
    return WithControlId(new QRadioButton(Text(text), this), controlId, name);
  };

  // Created row by row, so that Tab follows what the eye sees.
  m_name = edit(id::kName, "name");
  auto* verifyName = button("&Verify Name ...", id::kVerifyName, "verifyName");
  // The buddy lets the label's mnemonic move focus to the field.
  label("Action &Name:", m_name, 0, 0);
  grid->addWidget(m_name, 0, 1, 1, 2);
  grid->addWidget(verifyName, 0, 3);

  m_emailKind = radio("Enable &Email Notification", id::kEmailKind, "email");
  auto* verifyEmail =
      button("Ver&ify Email ...", id::kVerifyEmail, "verifyEmail");
  grid->addWidget(m_emailKind, 1, 0, 1, 3);
  grid->addWidget(verifyEmail, 1, 3);

  m_server = edit(id::kServer, "server");
  m_port = edit(id::kPort, "port");
  // Only digits are accepted, and an empty text too, so the port text is either empty or a plain
  // number.
  m_port->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*")), m_port));
  label("S&MTP Server Name:", m_server, 2, 0);
  grid->addWidget(m_server, 2, 1);
  label("&Port:", m_port, 2, 2);
  grid->addWidget(m_port, 2, 3);

  m_account = edit(id::kAccount, "account");
  m_password = edit(id::kPassword, "password");
  m_password->setEchoMode(QLineEdit::Password);
  label("&Account Name:", m_account, 3, 0);
  grid->addWidget(m_account, 3, 1);
  label("Pass&word:", m_password, 3, 2);
  grid->addWidget(m_password, 3, 3);

  m_source = edit(id::kSource, "source");
  label("&Source Email Address:", m_source, 4, 0);
  grid->addWidget(m_source, 4, 1, 1, 3);
  m_target = edit(id::kTarget, "target");
  label("&Target Email Address:", m_target, 5, 0);
  grid->addWidget(m_target, 5, 1, 1, 3);

  m_beepKind = radio("Enable Message &Beep", id::kBeepKind, "beep");
  auto* verifyBeep = button("Veri&fy Beep ...", id::kVerifyBeep, "verifyBeep");
  grid->addWidget(m_beepKind, 6, 0, 1, 3);
  grid->addWidget(verifyBeep, 6, 3);

  m_commandKind =
      radio("Enable &User Defined Command", id::kCommandKind, "command");
  auto* verifyCommand =
      button("Verify Comman&d...", id::kVerifyCommand, "verifyCommand");
  grid->addWidget(m_commandKind, 7, 0, 1, 3);
  grid->addWidget(verifyCommand, 7, 3);

  m_command = edit(id::kCommand, "commandLine");
  label("Use&r Defined Command:", m_command, 8, 0);
  grid->addWidget(m_command, 8, 1, 1, 3);

  auto* buttons = MakeOkCancelButtons(this);
  grid->addWidget(buttons, 9, 0, 1, 4);

  // The field columns share spare width in a 3:2 ratio; SetMinimumSize keeps the dialog from
  // shrinking below what its contents need.
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(3, 2);
  const int charWidth = fontMetrics().averageCharWidth();
  m_server->setMinimumWidth(charWidth * 22);
  m_port->setMinimumWidth(charWidth * 18);
  grid->setSizeConstraint(QLayout::SetMinimumSize);

  // The group ids are the same kKind constants that OnOk stores in ActionKind; because the group
  // is exclusive, choosing one kind clears the others.
  auto* kinds = new QButtonGroup(this);
  kinds->addButton(m_emailKind, kKindEmail);
  kinds->addButton(m_beepKind, kKindBeep);
  kinds->addButton(m_commandKind, kKindCommand);
  kinds->setExclusive(true);

  // A new action starts as a beep on the usual mail port.
  m_beepKind->setChecked(true);
  m_port->setText(QStringLiteral("25"));
  // Tab enters the kind buttons at the chosen one; the arrow keys move on.
  for (QAbstractButton* kind : kinds->buttons()) {
    const Qt::FocusPolicy policy = kind->focusPolicy();
    kind->setFocusPolicy(kind->isChecked()
                             ? Qt::FocusPolicy(policy | Qt::TabFocus)
                             : Qt::FocusPolicy(policy & ~Qt::TabFocus));
  }

  // OK goes through OnOk, which may refuse the dialog; Cancel rejects it without copying anything.
  connect(verifyName, &QPushButton::clicked, this, &CActionDlg::OnVerifyName);
  connect(verifyEmail, &QPushButton::clicked, this, &CActionDlg::OnVerifyEmail);
  connect(verifyBeep, &QPushButton::clicked, this, &CActionDlg::OnVerifyBeep);
  connect(verifyCommand, &QPushButton::clicked, this,
          &CActionDlg::OnVerifyCommand);
  connect(buttons, &QDialogButtonBox::accepted, this, &CActionDlg::OnOk);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Focus moves to the named field before the OK-only prompt, so that field is where the user
// continues.
void CActionDlg::Refuse(QLineEdit* field, const char* text, PromptIcon icon) {
  field->setFocus();
  Ask(m_prompter, text, icon, PromptButtons::Ok);
}

void CActionDlg::Tell(const char* text, PromptIcon icon) {
  Ask(m_prompter, text, icon, PromptButtons::Ok);
}

// Compares the exact bytes of the name with every non-null entry of ExistingActions; unlike an
// empty name, a duplicate moves no focus.
void CActionDlg::OnVerifyName() {
  const std::string name = app::ToBytes(m_name->text());
  if (name.empty()) {
    Refuse(m_name, "Action Name is needed!", PromptIcon::Error);
    return;
  }
  for (const rules::CAction* action : ExistingActions) {
    if (action != nullptr && action->Name == name) {
      Tell("Action Name is duplicated!Please Verify!", PromptIcon::Error);
      return;
    }
  }
  Tell("Action Name is OK!", PromptIcon::None);
}

void CActionDlg::OnVerifyEmail() {
  // Does nothing unless email is the chosen kind; the beep and command checks do the same for
  // their kinds.
  if (!m_emailKind->isChecked()) return;
  const std::string server = app::ToBytes(m_server->text());
  const int32_t port = LeadingNumber(app::ToBytes(m_port->text()));
  const std::string account = app::ToBytes(m_account->text());
  const std::string password = app::ToBytes(m_password->text());
  const std::string source = app::ToBytes(m_source->text());
  const std::string target = app::ToBytes(m_target->text());

  // The checks run in this order, and only the first problem is reported and its field focused; a
  // port that reads as 0 counts as missing.
  if (port == 0)
    return Refuse(m_port, "Please input port numer!", PromptIcon::Warning);
  if (server.empty())
    return Refuse(m_server, "Please input the STMP server name!",
                  PromptIcon::Error);
  if (account.empty())
    return Refuse(m_account, "Please input the email account name!",
                  PromptIcon::Error);
  if (password.empty())
    return Refuse(m_password, "Please input the email account paasword!",
                  PromptIcon::Error);
  if (source.empty())
    return Refuse(m_source, "Please input the source email address!",
                  PromptIcon::Error);
  if (target.empty())
    return Refuse(m_target, "Please input the target email address!",
                  PromptIcon::Error);
  // The format checks come after the presence checks, so an empty address is reported as missing,
  // not as malformed.
  if (!IsEmailAddress(source))
    return Refuse(m_source,
                  "The source email address format is invalid,please confirm!",
                  PromptIcon::Error);
  if (!IsEmailAddress(target))
    return Refuse(m_target,
                  "The target email address format is invalid,please confirm!",
                  PromptIcon::Error);

  // The block ends the wait cursor and destroys the test action before the result is shown.
  bool verified = false;
  {
    WaitCursor wait;
    rules::CEmailAction test("TestEmailAction", server, port, account, password,
                             source, target);
    verified = test.Verify(m_log);
  }
  if (verified) {
    Tell("Email notification setting has been verified!", PromptIcon::None);
  } else {
    Tell("Email notification setting has some errors!", PromptIcon::Error);
  }
}

void CActionDlg::OnVerifyBeep() {
  if (!m_beepKind->isChecked()) return;
  // The beep needs no fields, so its test action has an empty name and runs without the wait
  // cursor.
  rules::CBeepAction test("");
  if (test.Verify(m_log)) {
    Tell("Beep action setting is OK!", PromptIcon::None);
  } else {
    Tell("Beep action setting has some errors!", PromptIcon::Error);
  }
}

void CActionDlg::OnVerifyCommand() {
  if (!m_commandKind->isChecked()) return;
  const std::string command = app::ToBytes(m_command->text());
  if (command.empty()) {
    Refuse(m_command, "Command must be inputed!", PromptIcon::Error);
    return;
  }
  bool verified = false;
  {
    WaitCursor wait;
    // Only the command line is given here; the last two arguments are left empty, as MakeAction
    // also leaves them.
    rules::CCommandAction test("TestCommandAction", command, "", "");
    verified = test.Verify(m_log);
  }
  if (verified) {
    Tell("Command action setting is OK!", PromptIcon::None);
  } else {
    Tell("Command action setting has some errors!", PromptIcon::Error);
  }
}

// The name is the only field required; the fields of each kind are taken as they stand and are
// checked only by the Verify buttons.
void CActionDlg::OnOk() {
  const std::string name = app::ToBytes(m_name->text());
  if (name.empty()) {
    Refuse(m_name, "Action Name is needed!", PromptIcon::Error);
    return;
  }
  Name = name;
  // The group is exclusive and starts with the beep checked, so one kind button is always checked;
  // in the last branch ActionKind keeps its earlier value.
  if (m_emailKind->isChecked()) {
    ActionKind = kKindEmail;
  } else if (m_beepKind->isChecked()) {
    ActionKind = kKindBeep;
  } else if (m_commandKind->isChecked()) {
    ActionKind = kKindCommand;
  } else {
    m_log.LogError("Action Dialog:Action type is wrong!");
  }
  // The fields of every kind are copied; MakeAction reads only those of ActionKind.
  AccountName = app::ToBytes(m_account->text());
  ServerName = app::ToBytes(m_server->text());
  Port = LeadingNumber(app::ToBytes(m_port->text()));
  AccountPassword = app::ToBytes(m_password->text());
  SourceEmailAddr = app::ToBytes(m_source->text());
  TargetEmailAddr = app::ToBytes(m_target->text());
  Command = app::ToBytes(m_command->text());
  accept();
}

// Each call builds a new owned action from the members that OnOk stored; an ActionKind other than
// the three kinds gives null.
std::unique_ptr<rules::CAction> CActionDlg::MakeAction() const {
  switch (ActionKind) {
    case kKindEmail:
      return std::make_unique<rules::CEmailAction>(
          Name, ServerName, Port, AccountName, AccountPassword, SourceEmailAddr,
          TargetEmailAddr);
    case kKindBeep:
      return std::make_unique<rules::CBeepAction>(Name);
    case kKindCommand:
      return std::make_unique<rules::CCommandAction>(Name, Command, "", "");
    default:
      return nullptr;
  }
}

}  // namespace qw::dialogs
