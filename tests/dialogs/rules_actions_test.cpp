// The Rules and Actions pages and the Define Rule and Define Action dialogs,
// worked through their widgets.
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "app/program_core.h"
#include "dialog_test_support.h"
#include "dialogs/action_dlg.h"
#include "dialogs/actions_page.h"
#include "dialogs/basic_op_sheet.h"
#include "dialogs/control_ids.h"
#include "dialogs/field_checks.h"
#include "dialogs/rule_dlg.h"
#include "dialogs/rules_page.h"
#include "support/temp_dir.h"

using namespace qw;
using namespace qw::dialogs;
using qw::test::ChooseItem;
using qw::test::Click;
using qw::test::ClickRow;
using qw::test::Control;
using qw::test::DriveModal;
using qw::test::Shown;
using qw::test::Type;

namespace {

namespace act = ids::action_dlg;

// Holds a program core with a recording prompter and a fixed folder picker. Its saveConfiguration
// hook only counts calls and reports success, so no file is ever written.
struct Fixture {
  Fixture() {
    // The lambda captures this, so a Fixture must stay where it was built. A copy would keep
    // counting on the original object.
    env.saveConfiguration = [this] {
      ++saves;
      return true;
    };
  }
  // The sheet shown on the page with the index.
  std::unique_ptr<CBasicOpSheet> OpenSheet(int page) {
    // Index 3 is used for the Rules page and 4 for the Actions page throughout these tests.
    auto sheet = std::make_unique<CBasicOpSheet>(core, env);
    sheet->show();
    sheet->Tabs()->setCurrentIndex(page);
    return sheet;
  }
  // Returns a raw pointer into core.actions. It stays valid while that element remains in the
  // vector, because the unique_ptr keeps the object in place when the vector grows.
  rules::CAction* AddBeep(const std::string& name) {
    core.actions.push_back(std::make_unique<rules::CBeepAction>(name));
    return core.actions.back().get();
  }
  // Every rule gets the value "x". The action may be nullptr, which gives a rule with no action.
  void AddRule(const std::string& name, rules::CAction* action) {
    rules::CRule rule;
    rule.Name = name;
    rule.Value = "x";
    rule.Action = action;
    core.rules.push_back(rule);
  }
  // Names in stored order, so order and duplicates both show up in comparisons.
  std::vector<std::string> ActionNames() const {
    std::vector<std::string> names;
    for (const auto& a : core.actions) names.push_back(a->Name);
    return names;
  }
  std::vector<std::string> RuleNames() const {
    std::vector<std::string> names;
    for (const auto& r : core.rules) names.push_back(r.Name);
    return names;
  }

  // Shared by every sheet and dialog a test opens, so changes made through widgets can be read
  // back here.
  app::ProgramCore core;
  test::RecordingPrompter prompter;
  test::FixedFolderPicker picker;
  // Declared after prompter and picker so both exist when env is initialized from them.
  OptionsEnvironment env{prompter, picker, {}};
  // Counts saveConfiguration calls, so a test can prove a path never saved.
  int saves = 0;
};

// Finds the action tree by its control id on the Actions page.
QTreeWidget* ActionList(CBasicOpSheet& sheet) {
  return Control<QTreeWidget>(sheet.ActionPage(), ids::actions_page::kList);
}
QTreeWidget* RuleList(CBasicOpSheet& sheet) {
  return Control<QTreeWidget>(sheet.RulesPage(), ids::rules_page::kList);
}

// One "column0|column1" string per top-level row. For example, a beep action named Ding gives
// "Ding|Beep", and a rule with no action gives "Orphan|".
QStringList Rows(QTreeWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    rows << list->topLevelItem(i)->text(0) + "|" +
                list->topLevelItem(i)->text(1);
  return rows;
}

// Add on the Actions page: a beep action of the name (or whatever `fill`
// sets), confirmed with OK.
bool AddAction(CBasicOpSheet& sheet,
               const std::function<void(CActionDlg*)>& fill) {
  // DriveModal runs the first lambda, which clicks Add, and hands the modal CActionDlg to the
  // second. The result is false when no such dialog appears.
  auto* add = Control(sheet.ActionPage(), ids::actions_page::kAdd);
  return DriveModal<CActionDlg>([&] { Click(add); },
                                [&](CActionDlg* dialog) {
                                  fill(dialog);
                                  Click(Control(dialog, ids::kOk));
                                });
}

// Only the name is typed, so the default beep kind is what gets stored.
bool AddBeepAction(CBasicOpSheet& sheet, const QString& name) {
  return AddAction(sheet, [&](CActionDlg* dialog) {
    Type(Control(dialog, act::kName), name);
  });
}

// The email fields of an open Define Action dialog.
void FillEmail(CActionDlg* dialog, const QString& port, const QString& server,
               const QString& account, const QString& password,
               const QString& source, const QString& target) {
  // Picks the email kind before typing, so the fields are filled with email chosen, as on the OK
  // path.
  Click(Control(dialog, act::kEmailKind));
  Type(Control(dialog, act::kPort), port);
  Type(Control(dialog, act::kServer), server);
  Type(Control(dialog, act::kAccount), account);
  Type(Control(dialog, act::kPassword), password);
  Type(Control(dialog, act::kSource), source);
  Type(Control(dialog, act::kTarget), target);
}

}  // namespace

class RulesActionsTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the test slots.
  void initTestCase() { test::QuietOffscreenNotes(); }
  void defineActionShowsItsControlsAndDefaults();
  void actionsPageListsNamesAndKinds();
  void duplicateNamesAreAllowedButVerifyNameReportsThem();
  void okWithoutANameKeepsTheDialogOpen();
  void emailActionTakesEveryFieldAndAnyPort_data();
  void emailActionTakesEveryFieldAndAnyPort();
  void verifyEmailChecksTheFieldsInOrder_data();
  void verifyEmailChecksTheFieldsInOrder();
  void addressPattern_data();
  void addressPattern();
  void verifyButtonsDoNothingForAnotherKind();
  void verifyBeepBeeps();
  void verifyCommandRunsTheCommand();
  void commandActionIsMadeWithoutAnAccount();
  void removingAnActionWhoseNameARuleUsesIsRefused();
  void removeTakesTheFirstSelectedRow();
  void rulesAddWithoutActionsWarnsAndOpensNothing();
  void defineRuleShowsItsListsAndChecksItsFields();
  void ruleTakesTheLastActionOfTheChosenName();
  void removingARuleLeavesItsAction();
  void ruleWithoutAnActionShowsAndGoes();
  void cancelOnTheSheetKeepsAnAddedAction();
};

void RulesActionsTest::defineActionShowsItsControlsAndDefaults() {
  Fixture f;
  CActionDlg dialog(f.prompter, f.core.log);
  dialog.show();
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Define Action"));
  struct Caption {
    int id;
    const char* text;
  };
  const Caption buttons[] = {
      {act::kVerifyName, "Verify Name ..."},
      {act::kEmailKind, "Enable Email Notification"},
      {act::kVerifyEmail, "Verify Email ..."},
      {act::kBeepKind, "Enable Message Beep"},
      {act::kVerifyBeep, "Verify Beep ..."},
      {act::kCommandKind, "Enable User Defined Command"},
      {act::kVerifyCommand, "Verify Command..."},
      {ids::kOk, "OK"},
      {ids::kCancel, "Cancel"},
  };
  // Each button's text, passed through Shown, must equal its caption.
  for (const auto& b : buttons)
    QCOMPARE(Shown(Control<QAbstractButton>(&dialog, b.id)->text()),
             QString::fromLatin1(b.text));
  const Caption labels[] = {
      {act::kName, "Action Name:"},
      {act::kServer, "SMTP Server Name:"},
      {act::kPort, "Port:"},
      {act::kAccount, "Account Name:"},
      {act::kPassword, "Password:"},
      {act::kSource, "Source Email Address:"},
      {act::kTarget, "Target Email Address:"},
      {act::kCommand, "User Defined Command:"},
  };
  // A caption is linked to its box through the label's buddy. If no label names the box, found
  // stays empty and the comparison fails.
  for (const auto& l : labels) {
    QWidget* box = Control(&dialog, l.id);
    QString found;
    for (auto* label : dialog.findChildren<QLabel*>())
      if (label->buddy() == box) found = Shown(label->text());
    QCOMPARE(found, QString::fromLatin1(l.text));
  }
  // A new dialog starts with beep chosen, port 25 and a masked password box.
  QVERIFY(Control<QRadioButton>(&dialog, act::kBeepKind)->isChecked());
  QVERIFY(!Control<QRadioButton>(&dialog, act::kEmailKind)->isChecked());
  QVERIFY(!Control<QRadioButton>(&dialog, act::kCommandKind)->isChecked());
  QCOMPARE(Control<QLineEdit>(&dialog, act::kPort)->text(),
           QStringLiteral("25"));
  QCOMPARE(Control<QLineEdit>(&dialog, act::kPassword)->echoMode(),
           QLineEdit::Password);
  // Choosing a kind turns the other two off.
  Click(Control(&dialog, act::kCommandKind));
  QVERIFY(!Control<QRadioButton>(&dialog, act::kBeepKind)->isChecked());
  Click(Control(&dialog, act::kEmailKind));
  QVERIFY(!Control<QRadioButton>(&dialog, act::kCommandKind)->isChecked());
  // The port box takes digits only.
  Type(Control(&dialog, act::kPort), "2x5");
  // The 'x' in "2x5" is refused, so the box reads "25".
  QCOMPARE(Control<QLineEdit>(&dialog, act::kPort)->text(),
           QStringLiteral("25"));
}

void RulesActionsTest::actionsPageListsNamesAndKinds() {
  Fixture f;
  f.AddBeep("Ding");
  f.core.actions.push_back(std::make_unique<rules::CEmailAction>(
      "Mail", "mx", 25, "u", "p", "a@b.c", "d@e.f"));
  f.core.actions.push_back(
      std::make_unique<rules::CCommandAction>("Run", "true", "", ""));
  auto sheet = f.OpenSheet(4);
  QTreeWidget* list = ActionList(*sheet);
  QCOMPARE(list->headerItem()->text(0), QStringLiteral("Name"));
  QCOMPARE(list->headerItem()->text(1), QStringLiteral("Action Type"));
  // The second column comes from each action's concrete type: beep, email or command.
  QCOMPARE(Rows(list), (QStringList{"Ding|Beep", "Mail|Email", "Run|Command"}));
  // Extended row selection is what allows the Ctrl-click multi-selection used in
  // removeTakesTheFirstSelectedRow.
  QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
}

void RulesActionsTest::duplicateNamesAreAllowedButVerifyNameReportsThem() {
  Fixture f;
  auto sheet = f.OpenSheet(4);
  // Adding the same name twice is accepted with no prompt, and both rows are listed.
  QVERIFY(AddBeepAction(*sheet, "Alert"));
  QVERIFY(AddBeepAction(*sheet, "Alert"));
  QCOMPARE(f.ActionNames(), (std::vector<std::string>{"Alert", "Alert"}));
  QCOMPARE(Rows(ActionList(*sheet)), (QStringList{"Alert|Beep", "Alert|Beep"}));
  QVERIFY(f.prompter.prompts.empty());

  auto* add = Control(sheet->ActionPage(), ids::actions_page::kAdd);
  QVERIFY(DriveModal<CActionDlg>([&] { Click(add); },
                                 [&](CActionDlg* dialog) {
                                   auto* name = Control(dialog, act::kName);
                                   auto* verify =
                                       Control(dialog, act::kVerifyName);
                                   // With the name box empty, Verify Name reports the missing name
                                   // and puts focus back in that box.
                                   Click(verify);
                                   QCOMPARE(dialog->focusWidget(), name);
                                   Type(name, "Alert");
                                   // "Alert" already exists twice, so this check reports a
                                   // duplicate. "Alarm" then passes.
                                   Click(verify);
                                   Type(name, "Alarm");
                                   Click(verify);
                                   Click(Control(dialog, ids::kCancel));
                                 }));
  QCOMPARE(f.prompter.Texts(),
           (std::vector<std::string>{"Action Name is needed!",
                                     "Action Name is duplicated!Please Verify!",
                                     "Action Name is OK!"}));
  QCOMPARE(f.prompter.prompts[0].icon, PromptIcon::Error);
  QCOMPARE(f.prompter.prompts[1].icon, PromptIcon::Error);
  QCOMPARE(f.prompter.prompts[2].icon, PromptIcon::None);
  // Cancel closes the third dialog without adding, so the count stays at two.
  QCOMPARE(f.core.actions.size(), size_t(2));
}

void RulesActionsTest::okWithoutANameKeepsTheDialogOpen() {
  Fixture f;
  CActionDlg dialog(f.prompter, f.core.log);
  dialog.show();
  Click(Control(&dialog, ids::kOk));
  QVERIFY(dialog.isVisible());
  QCOMPARE(f.prompter.Texts(),
           std::vector<std::string>{"Action Name is needed!"});
  QCOMPARE(dialog.focusWidget(), Control(&dialog, act::kName));
  // Nothing was accepted, so the kind stays kKindNone rather than the checked beep button.
  QCOMPARE(dialog.ActionKind, kKindNone);
}

// The last two rows show that an empty or all-letter port is stored as 0. The box refuses letters,
// so "abc" arrives empty.
void RulesActionsTest::emailActionTakesEveryFieldAndAnyPort_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("port");
  QTest::newRow("usual") << "2525" << 2525;
  QTest::newRow("zero") << "0" << 0;
  QTest::newRow("empty") << "" << 0;
  QTest::newRow("letters only") << "abc" << 0;
}

void RulesActionsTest::emailActionTakesEveryFieldAndAnyPort() {
  QFETCH(QString, typed);
  QFETCH(int, port);
  Fixture f;
  auto sheet = f.OpenSheet(4);
  QVERIFY(AddAction(*sheet, [&](CActionDlg* dialog) {
    Type(Control(dialog, act::kName), "Mail");
    FillEmail(dialog, typed, "mx.example.org", "watcher", "s3cret",
              "from@example.org", "to@example.org");
    // Text in the command box is ignored while the email kind is chosen.
    Type(Control(dialog, act::kCommand), "ignored");
  }));
  QCOMPARE(f.core.actions.size(), size_t(1));
  auto* mail = dynamic_cast<rules::CEmailAction*>(f.core.actions[0].get());
  QVERIFY(mail != nullptr);
  QCOMPARE(mail->Name, std::string("Mail"));
  QCOMPARE(mail->ServerName, std::string("mx.example.org"));
  // OK stores the port without the Verify Email checks, so even 0 is saved with no prompt.
  QCOMPARE(mail->Port, port);
  QCOMPARE(mail->AccountName, std::string("watcher"));
  QCOMPARE(mail->AccountPassword, std::string("s3cret"));
  QCOMPARE(mail->SourceEmailAddr, std::string("from@example.org"));
  QCOMPARE(mail->TargetEmailAddr, std::string("to@example.org"));
  QCOMPARE(Rows(ActionList(*sheet)), QStringList{"Mail|Email"});
  QVERIFY(f.prompter.prompts.empty());
}

void RulesActionsTest::verifyEmailChecksTheFieldsInOrder_data() {
  QTest::addColumn<QStringList>("fields");  // port, server, account,
                                            // password, source, target
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("focus");
  const QStringList good = {"25", "mx", "me", "pw", "a@b.org", "c@d.org"};
  // Copies the good field set and replaces one entry. For example, with(2, "") blanks only the
  // account.
  auto with = [&](int index, const QString& value) {
    QStringList fields = good;
    fields[index] = value;
    return fields;
  };
  const int error = int(PromptIcon::Error);
  // The port is checked first, and its message uses a warning icon. The later fields use an error
  // icon.
  QTest::newRow("port 0") << with(0, "0") << "Please input port numer!"
                          << int(PromptIcon::Warning) << act::kPort;
  QTest::newRow("port empty") << with(0, "") << "Please input port numer!"
                              << int(PromptIcon::Warning) << act::kPort;
  // Every field is bad here, yet only the port message appears, so the checks stop at the first
  // failing field.
  QTest::newRow("port before server")
      << QStringList{"0", "", "", "", "", ""} << "Please input port numer!"
      << int(PromptIcon::Warning) << act::kPort;
  QTest::newRow("server") << QStringList{"25", "", "", "", "", ""}
                          << "Please input the STMP server name!" << error
                          << act::kServer;
  QTest::newRow("account") << with(2, "")
                           << "Please input the email account name!" << error
                           << act::kAccount;
  QTest::newRow("password")
      << with(3, "") << "Please input the email account paasword!" << error
      << act::kPassword;
  QTest::newRow("source") << with(4, "")
                          << "Please input the source email address!" << error
                          << act::kSource;
  QTest::newRow("target") << with(5, "")
                          << "Please input the target email address!" << error
                          << act::kTarget;
  // Format checks come after the presence checks. A space in the source or two target addresses
  // each fail.
  QTest::newRow("source form")
      << with(4, "a b@c.org")
      << "The source email address format is invalid,please confirm!" << error
      << act::kSource;
  QTest::newRow("target form")
      << with(5, "c@d.org,e@f.org")
      << "The target email address format is invalid,please confirm!" << error
      << act::kTarget;
}

void RulesActionsTest::verifyEmailChecksTheFieldsInOrder() {
  QFETCH(QStringList, fields);
  QFETCH(QString, message);
  QFETCH(int, icon);
  QFETCH(int, focus);
  Fixture f;
  CActionDlg dialog(f.prompter, f.core.log);
  dialog.show();
  FillEmail(&dialog, fields[0], fields[1], fields[2], fields[3], fields[4],
            fields[5]);
  Click(Control(&dialog, act::kVerifyEmail));
  // Exactly one prompt is expected, focus goes to the failing field, and the dialog stays open.
  QCOMPARE(f.prompter.Texts(), std::vector<std::string>{message.toStdString()});
  QCOMPARE(int(f.prompter.prompts[0].icon), icon);
  QCOMPARE(dialog.focusWidget(), Control(&dialog, focus));
  QVERIFY(dialog.isVisible());
}

void RulesActionsTest::addressPattern_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<bool>("accepted");
  // Accepted forms include dots and hyphens, '+' in the local part, underscores and digits. A
  // domain must contain a dot.
  QTest::newRow("plain") << "a@b.c" << true;
  QTest::newRow("dots and hyphens")
      << "first.last-name@mail-1.example.co.uk" << true;
  QTest::newRow("plus in the local part") << "me+tag@example.org" << true;
  QTest::newRow("underscore and digits") << "user_01@host2.net" << true;
  QTest::newRow("no dot in the domain") << "me@localhost" << false;
  QTest::newRow("space") << "my name@example.org" << false;
  QTest::newRow("two addresses") << "a@b.org,c@d.org" << false;
  QTest::newRow("two addresses with space") << "a@b.org, c@d.org" << false;
  QTest::newRow("two at-signs") << "a@b@c.org" << false;
  QTest::newRow("nothing before the at-sign") << "@b.org" << false;
  QTest::newRow("leading dot") << ".a@b.org" << false;
  QTest::newRow("trailing dot") << "a@b.org." << false;
  QTest::newRow("double dot") << "a..b@c.org" << false;
  QTest::newRow("plus in the domain") << "a@b+c.org" << false;
  QTest::newRow("angle brackets") << "<a@b.org>" << false;
  QTest::newRow("empty") << "" << false;
}

void RulesActionsTest::addressPattern() {
  QFETCH(QString, address);
  QFETCH(bool, accepted);
  // Calls the address check directly, without a dialog.
  QCOMPARE(IsEmailAddress(address.toStdString()), accepted);
}

void RulesActionsTest::verifyButtonsDoNothingForAnotherKind() {
  Fixture f;
  CActionDlg dialog(f.prompter, f.core.log);
  dialog.show();
  // Beep chosen: neither the email nor the command check runs, even with
  // every field empty.
  Type(Control(&dialog, act::kPort), "");
  Click(Control(&dialog, act::kVerifyEmail));
  Click(Control(&dialog, act::kVerifyCommand));
  Click(Control(&dialog, act::kEmailKind));
  Click(Control(&dialog, act::kVerifyBeep));
  Click(Control(&dialog, act::kVerifyCommand));
  Click(Control(&dialog, act::kCommandKind));
  Click(Control(&dialog, act::kVerifyEmail));
  Click(Control(&dialog, act::kVerifyBeep));
  QVERIFY(f.prompter.prompts.empty());
  QCOMPARE(f.core.log.Count(), size_t(0));
}

void RulesActionsTest::verifyBeepBeeps() {
  Fixture f;
  CActionDlg dialog(f.prompter, f.core.log);
  dialog.show();
  // Beep is the default kind, so Verify Beep answers at once with an icon-less message.
  Click(Control(&dialog, act::kVerifyBeep));
  QCOMPARE(f.prompter.Texts(),
           std::vector<std::string>{"Beep action setting is OK!"});
  QCOMPARE(f.prompter.prompts[0].icon, PromptIcon::None);
}

void RulesActionsTest::verifyCommandRunsTheCommand() {
  Fixture f;
  test::TempDir dir;
  const std::string marker = dir / "marker";
  CActionDlg dialog(f.prompter, f.core.log);
  dialog.show();
  Click(Control(&dialog, act::kCommandKind));
  // With the command empty, the check prompts with an error and focuses the command box.
  Click(Control(&dialog, act::kVerifyCommand));
  QCOMPARE(f.prompter.Texts(),
           std::vector<std::string>{"Command must be inputed!"});
  QCOMPARE(f.prompter.prompts[0].icon, PromptIcon::Error);
  QCOMPARE(dialog.focusWidget(), Control(&dialog, act::kCommand));

  // The marker file shows that the command really ran and that ${FILEPATH} was replaced by
  // "TestCmd.tmp".
  Type(Control(&dialog, act::kCommand),
       QString::fromStdString("echo ${FILEPATH} > '" + marker + "'"));
  Click(Control(&dialog, act::kVerifyCommand));
  QCOMPARE(f.prompter.prompts.back().text,
           std::string("Command action setting is OK!"));
  QCOMPARE(f.prompter.prompts.back().icon, PromptIcon::None);
  QVERIFY(std::filesystem::exists(marker));
  QCOMPARE(test::ReadFile(marker), std::string("TestCmd.tmp\n"));

  // A command ending with status 3 gets the error message.
  Type(Control(&dialog, act::kCommand), "exit 3");
  Click(Control(&dialog, act::kVerifyCommand));
  QCOMPARE(f.prompter.prompts.back().text,
           std::string("Command action setting has some errors!"));
  QCOMPARE(f.prompter.prompts.back().icon, PromptIcon::Error);
  // The dialog never adds a tried-out action anywhere.
  QVERIFY(f.core.actions.empty());
}

void RulesActionsTest::commandActionIsMadeWithoutAnAccount() {
  Fixture f;
  auto sheet = f.OpenSheet(4);
  QVERIFY(AddAction(*sheet, [&](CActionDlg* dialog) {
    Type(Control(dialog, act::kName), "Run");
    Click(Control(dialog, act::kCommandKind));
    Type(Control(dialog, act::kCommand), "logger ${FILEPATH}");
  }));
  // A command action is stored with empty user and password.
  auto* run = dynamic_cast<rules::CCommandAction*>(f.core.actions.at(0).get());
  QVERIFY(run != nullptr);
  QCOMPARE(run->Name, std::string("Run"));
  QCOMPARE(run->Command, std::string("logger ${FILEPATH}"));
  QVERIFY(run->User.empty());
  QVERIFY(run->Password.empty());
  QCOMPARE(Rows(ActionList(*sheet)), QStringList{"Run|Command"});
}

void RulesActionsTest::removingAnActionWhoseNameARuleUsesIsRefused() {
  Fixture f;
  f.AddBeep("Free");
  rules::CAction* used = f.AddBeep("Shared");
  // This one is removed by name only, without any rule pointing at it.
  f.AddBeep("Shared");  // used by no rule, but its name is
  f.AddRule("R1", used);
  auto sheet = f.OpenSheet(4);
  QTreeWidget* list = ActionList(*sheet);
  auto* remove = Control(sheet->ActionPage(), ids::actions_page::kRemove);
  // Rows 2 and 1 are each refused. Row 2 is the unused "Shared", but a rule uses an action with
  // that name, so it is kept too.
  for (int row : {2, 1}) {
    ClickRow(list, row);
    Click(remove);
  }
  QCOMPARE(f.ActionNames(),
           (std::vector<std::string>{"Free", "Shared", "Shared"}));
  const std::string refusal =
      "The action to be deleted is used by a rule, cannot be deleted!";
  QCOMPARE(f.prompter.Texts(), (std::vector<std::string>{refusal, refusal}));
  QCOMPARE(f.prompter.prompts[0].icon, PromptIcon::Error);
  // Row 0, "Free", is used by no rule and is removed without a prompt.
  ClickRow(list, 0);
  Click(remove);
  QCOMPARE(f.ActionNames(), (std::vector<std::string>{"Shared", "Shared"}));
  QCOMPARE(Rows(list), (QStringList{"Shared|Beep", "Shared|Beep"}));
  // The rule still points at the same object, since removing another element does not move actions
  // held by unique_ptr.
  QCOMPARE(f.core.rules.at(0).Action, used);
}

void RulesActionsTest::removeTakesTheFirstSelectedRow() {
  Fixture f;
  for (const char* name : {"A", "B", "C", "D"}) f.AddBeep(name);
  for (const char* name : {"r1", "r2", "r3"}) f.AddRule(name, nullptr);
  auto sheet = f.OpenSheet(4);
  QTreeWidget* actions = ActionList(*sheet);
  // Row 3 is clicked first and row 1 added with Ctrl. Remove takes B, the lower row index, so
  // "first" means row order, not click order.
  ClickRow(actions, 3);
  ClickRow(actions, 1, Qt::ControlModifier);
  QCOMPARE(actions->selectedItems().size(), 2);
  Click(Control(sheet->ActionPage(), ids::actions_page::kRemove));
  QCOMPARE(f.ActionNames(), (std::vector<std::string>{"A", "C", "D"}));

  sheet->Tabs()->setCurrentIndex(3);
  QTreeWidget* rules = RuleList(*sheet);
  // The same rule on the Rules page: rows 2 and 0 are selected, and only r1 (row 0) goes.
  ClickRow(rules, 2);
  ClickRow(rules, 0, Qt::ControlModifier);
  Click(Control(sheet->RulesPage(), ids::rules_page::kRemove));
  QCOMPARE(f.RuleNames(), (std::vector<std::string>{"r2", "r3"}));
  // The action column is empty because these rules have no action.
  QCOMPARE(Rows(rules), (QStringList{"r2|", "r3|"}));
  // Nothing selected: nothing goes.
  rules->clearSelection();
  Click(Control(sheet->RulesPage(), ids::rules_page::kRemove));
  QCOMPARE(f.core.rules.size(), size_t(2));
}

void RulesActionsTest::rulesAddWithoutActionsWarnsAndOpensNothing() {
  Fixture f;
  auto sheet = f.OpenSheet(3);
  auto* add = Control(sheet->RulesPage(), ids::rules_page::kAdd);
  bool opened = false;
  // Waits only 300 ms for a dialog. With no actions, Add only warns, so DriveModal returns false.
  const bool driven = DriveModal<QDialog>([&] { Click(add); },
                                          [&](QDialog* dialog) {
                                            opened = true;
                                            dialog->reject();
                                          },
                                          300);
  QVERIFY(!driven);
  QVERIFY(!opened);
  QCOMPARE(f.prompter.Texts(),
           std::vector<std::string>{
               "Action has not been define.Please Define Action first!"});
  QCOMPARE(f.prompter.prompts[0].icon, PromptIcon::Warning);
  QVERIFY(f.core.rules.empty());
}

void RulesActionsTest::defineRuleShowsItsListsAndChecksItsFields() {
  Fixture f;
  rules::CAction* first = f.AddBeep("First");
  f.AddBeep("Second");
  CRuleDlg dialog(f.prompter,
                  {f.core.actions[0].get(), f.core.actions[1].get()});
  dialog.show();
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Define Rule"));
  // Reads every entry of a combo box in display order.
  auto items = [](QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
  };
  auto* object = Control<QComboBox>(&dialog, ids::rule_dlg::kObject);
  auto* op = Control<QComboBox>(&dialog, ids::rule_dlg::kOperator);
  auto* action = Control<QComboBox>(&dialog, ids::rule_dlg::kAction);
  QCOMPARE(items(object),
           (QStringList{"File Name", "File Size", "File Owner",
                        "File Creation Time", "File Access Time",
                        "File Modification Time", "File Extension"}));
  QCOMPARE(items(op),
           (QStringList{"Match", "Equal to", "Bigger than", "Less than"}));
  QCOMPARE(items(action), (QStringList{"First", "Second"}));
  // All three combos start at index 0 and cannot be typed into.
  for (auto* combo : {object, op, action}) {
    QCOMPARE(combo->currentIndex(), 0);
    QVERIFY(!combo->isEditable());
  }
  const struct {
    int id;
    const char* label;
  } labels[] = {{ids::rule_dlg::kName, "Rule Name:"},
                {ids::rule_dlg::kObject, "Rule Object:"},
                {ids::rule_dlg::kOperator, "Rule Operator:"},
                {ids::rule_dlg::kValue, "Rule Value:"},
                {ids::rule_dlg::kAction, "Action to do:"}};
  for (const auto& l : labels) {
    QString found;
    for (auto* label : dialog.findChildren<QLabel*>())
      if (label->buddy() == Control(&dialog, l.id))
        found = Shown(label->text());
    QCOMPARE(found, QString::fromLatin1(l.label));
  }

  // An empty name is reported first and focuses the name box. With a name typed, the empty value
  // is reported next and focused.
  Click(Control(&dialog, ids::kOk));
  QCOMPARE(dialog.focusWidget(), Control(&dialog, ids::rule_dlg::kName));
  Type(Control(&dialog, ids::rule_dlg::kName), "Texts");
  Click(Control(&dialog, ids::kOk));
  QCOMPARE(dialog.focusWidget(), Control(&dialog, ids::rule_dlg::kValue));
  QCOMPARE(f.prompter.Texts(),
           (std::vector<std::string>{"Rule name must be inputed!",
                                     "Rule value must be inputed!"}));
  QCOMPARE(f.prompter.prompts[1].icon, PromptIcon::Error);
  QVERIFY(dialog.isVisible());
  // The value is taken as it is, even when it is no valid expression.
  Type(Control(&dialog, ids::rule_dlg::kValue), "([");
  Click(Control(&dialog, ids::kOk));
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(dialog.Name, std::string("Texts"));
  QCOMPARE(dialog.Value, std::string("(["));
  QCOMPARE(dialog.Object, 0);
  QCOMPARE(dialog.Operator, 0);
  // Index 0 of the action combo gives the first action's pointer.
  QCOMPARE(dialog.Action, first);
}

void RulesActionsTest::ruleTakesTheLastActionOfTheChosenName() {
  Fixture f;
  f.AddBeep("Twin");
  f.AddBeep("Other");
  // The combo lists Twin, Other, Twin. Index 0 is the first "Twin", yet the rule gets the third
  // action, the last one with that name.
  rules::CAction* lastTwin = f.AddBeep("Twin");
  auto sheet = f.OpenSheet(3);
  auto* add = Control(sheet->RulesPage(), ids::rules_page::kAdd);
  QVERIFY(DriveModal<CRuleDlg>(
      [&] { Click(add); },
      [&](CRuleDlg* dialog) {
        Type(Control(dialog, ids::rule_dlg::kName), "Old logs");
        QVERIFY(ChooseItem(Control<QComboBox>(dialog, ids::rule_dlg::kObject),
                           "File Extension"));
        QVERIFY(ChooseItem(Control<QComboBox>(dialog, ids::rule_dlg::kOperator),
                           "Less than"));
        Type(Control(dialog, ids::rule_dlg::kValue), "log");
        Click(Control(dialog, ids::kOk));
      }));
  QCOMPARE(f.core.rules.size(), size_t(1));
  const rules::CRule& rule = f.core.rules[0];
  QCOMPARE(rule.Name, std::string("Old logs"));
  // Combo choices are stored as the rules constants for object and operator.
  QCOMPARE(rule.Object, int32_t(rules::kObjectExtension));
  QCOMPARE(rule.Operator, int32_t(rules::kOperatorLessThan));
  QCOMPARE(rule.Value, std::string("log"));
  QCOMPARE(rule.Action, lastTwin);
  QTreeWidget* list = RuleList(*sheet);
  QCOMPARE(list->headerItem()->text(0), QStringLiteral("Rule Name"));
  QCOMPARE(list->headerItem()->text(1), QStringLiteral("Action Name"));
  QCOMPARE(Rows(list), QStringList{"Old logs|Twin"});
}

void RulesActionsTest::removingARuleLeavesItsAction() {
  Fixture f;
  rules::CAction* beep = f.AddBeep("Ding");
  f.AddRule("R", beep);
  auto sheet = f.OpenSheet(3);
  ClickRow(RuleList(*sheet), 0);
  // Removing a rule leaves its action in place, and once no rule uses it, the action can be
  // removed without a refusal.
  Click(Control(sheet->RulesPage(), ids::rules_page::kRemove));
  QVERIFY(f.core.rules.empty());
  QCOMPARE(f.ActionNames(), std::vector<std::string>{"Ding"});
  // Now nothing uses it, so it may go.
  sheet->Tabs()->setCurrentIndex(4);
  ClickRow(ActionList(*sheet), 0);
  Click(Control(sheet->ActionPage(), ids::actions_page::kRemove));
  QVERIFY(f.core.actions.empty());
  QVERIFY(f.prompter.prompts.empty());
}

void RulesActionsTest::ruleWithoutAnActionShowsAndGoes() {
  Fixture f;
  f.AddBeep("Unrelated");
  // A rule with a null action is listed with an empty action column and blocks no action removal.
  f.AddRule("Orphan", nullptr);
  auto sheet = f.OpenSheet(3);
  QCOMPARE(Rows(RuleList(*sheet)), QStringList{"Orphan|"});
  sheet->Tabs()->setCurrentIndex(4);
  ClickRow(ActionList(*sheet), 0);
  Click(Control(sheet->ActionPage(), ids::actions_page::kRemove));
  QVERIFY(f.core.actions.empty());
  sheet->Tabs()->setCurrentIndex(3);
  ClickRow(RuleList(*sheet), 0);
  Click(Control(sheet->RulesPage(), ids::rules_page::kRemove));
  QVERIFY(f.core.rules.empty());
  QVERIFY(f.prompter.prompts.empty());
}

void RulesActionsTest::cancelOnTheSheetKeepsAnAddedAction() {
  Fixture f;
  f.core.settings.WatchDirs = "/srv/a";
  auto sheet = f.OpenSheet(4);
  // Add writes straight into core.actions. Cancel on the sheet does not undo it, saves nothing and
  // leaves WatchDirs alone.
  QVERIFY(AddBeepAction(*sheet, "Kept"));
  Click(Control(sheet.get(), ids::kCancel));
  QCOMPARE(sheet->result(), int(QDialog::Rejected));
  QCOMPARE(f.ActionNames(), std::vector<std::string>{"Kept"});
  QCOMPARE(f.saves, 0);
  QCOMPARE(f.core.settings.WatchDirs, std::string("/srv/a"));
}

// Creates the application object and runs each private slot in order.
QTEST_MAIN(RulesActionsTest)
#include "rules_actions_test.moc"
