// The Advanced Options sheet with its General, Proxy and Reports pages,
// worked through the widgets.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "app/program_core.h"
#include "dialog_test_support.h"
#include "dialogs/advanced_op_sheet.h"
#include "dialogs/advanced_pages.h"
#include "dialogs/control_ids.h"

using namespace qw;
using namespace qw::dialogs;
using qw::test::ChooseItem;
using qw::test::Click;
using qw::test::Control;
using qw::test::DriveModal;
using qw::test::Shown;
using qw::test::Type;

namespace {

namespace gen = ids::general_page;
namespace prx = ids::proxy_page;
namespace rep = ids::reports_page;

// Tab indices of the three pages, in the order sheetHasItsTitleAndPagesInOrder checks.
constexpr int kGeneral = 0;
constexpr int kProxy = 1;
constexpr int kReports = 2;

// Wires the sheet to a fresh ProgramCore and records each call to the save, reset and toolbar
// callbacks in events, in order, so tests can check which ran and in what sequence.
struct Fixture {
  Fixture() {
    env.saveConfiguration = [this] {
      events.push_back("save");
      return true;
    };
    // Empties the change store and the statistics, so a test can tell a reset from the counts
    // FillStore left.
    callbacks.resetOutput = [this] {
      events.push_back("reset");
      core.pool.Clear();
      core.statistics.Clear();
    };
    // Records the ShowMainToolbar value the callback sees, which shows whether the sheet had
    // already stored the new value when it called it.
    callbacks.applyToolbarLayout = [this] {
      events.push_back("toolbar " +
                       std::to_string(core.settings.Advanced.ShowMainToolbar));
    };
  }
  // Shows the sheet, then switches to the requested page. A page reacts when it is shown, which
  // the unknown proxy type test relies on.
  std::unique_ptr<CAdvancedOpSheet> OpenSheet(int page = kGeneral) {
    auto sheet = std::make_unique<CAdvancedOpSheet>(core, env, callbacks);
    sheet->show();
    sheet->Tabs()->setCurrentIndex(page);
    return sheet;
  }
  // Accepts the sheet through its OK button and then calls Apply. Tests read the stored settings
  // and the callback events only after both steps.
  void Ok(CAdvancedOpSheet& sheet) {
    Click(Control(&sheet, ids::kOk));
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    sheet.Apply();
  }
  // Adds the given number of created-file changes with distinct paths to the store and counts each
  // one in the statistics. For example, 5 gives a pool of 5 and a count of 5 under kCreated.
  void FillStore(int changes) {
    for (int i = 0; i < changes; ++i) {
      engine::CFileChange change(engine::ChangeType::kCreated,
                                 "/srv/f" + std::to_string(i) + ".txt", 0x80,
                                 10, "root", ".txt", 0, 0, 0);
      core.pool.Add(change);
      core.statistics.Count(change);
    }
  }

  app::ProgramCore core;
  test::RecordingPrompter prompter;
  test::FixedFolderPicker picker;
  OptionsEnvironment env{prompter, picker, {}};
  AdvancedOptionsCallbacks callbacks;
  std::vector<std::string> events;
};

QRadioButton* Radio(CAdvancedOpSheet& sheet, int id) {
  return Control<QRadioButton>(sheet.ProxyPage(), id);
}

// Which proxy choice is checked: "auto", "direct", "manual" or "none".
QString Chosen(CAdvancedOpSheet& sheet) {
  // If several choices are checked they are joined with commas, so a test sees a value other than
  // the four listed.
  QStringList checked;
  if (Radio(sheet, prx::kAutoDetect)->isChecked()) checked << "auto";
  if (Radio(sheet, prx::kDirect)->isChecked()) checked << "direct";
  if (Radio(sheet, prx::kManual)->isChecked()) checked << "manual";
  return checked.isEmpty() ? QStringLiteral("none") : checked.join(",");
}

// How many of the four proxy boxes are enabled.
int EnabledBoxes(CAdvancedOpSheet& sheet) {
  int enabled = 0;
  for (int id : {prx::kServer, prx::kPort, prx::kUserName, prx::kPassword})
    enabled += Control(sheet.ProxyPage(), id)->isEnabled() ? 1 : 0;
  return enabled;
}

QWidget* CapacityField(CAdvancedOpSheet& sheet) {
  return Control(sheet.ReportsPage(), rep::kCapacity);
}

}  // namespace

// QTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// with the same name.
class AdvancedOptionsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { test::QuietOffscreenNotes(); }
  void sheetHasItsTitleAndPagesInOrder();
  void generalSwitchesFollowTheirBoxes_data();
  void generalSwitchesFollowTheirBoxes();
  void proxyChoicesEnableTheBoxesForManualOnly();
  void manualProxyTakesServerPortAndAccount();
  void directConnectionKeepsServerAndPort();
  void unknownProxyTypeIsReportedAndKept();
  void capacity_data();
  void capacity();
  void loweringWithoutAResetCallbackEmptiesStoreAndStatistics();
  void spinStepsByOneWithoutSeparators();
  void reportFilesEntryOrTypedText();
  void clearingShowMainToolbarAppliesTheLayoutBeforeSaving();
  void aPageNeverShownHandsBackItsValues();
  void cancelAfterChangingEveryPageKeepsEverything();
  void runAdvancedOptionsAppliesOnOkOnly();
};

// Besides the title and captions, a label is matched to its control through buddy(), so a label
// tied to the wrong control fails the check. The password box must hide what is typed.
void AdvancedOptionsTest::sheetHasItsTitleAndPagesInOrder() {
  Fixture f;
  auto sheet = f.OpenSheet();
  QCOMPARE(sheet->windowTitle(), QStringLiteral("Advanced Options"));
  QStringList captions;
  for (int i = 0; i < sheet->Tabs()->count(); ++i)
    captions << sheet->Tabs()->tabText(i);
  QCOMPARE(captions, (QStringList{"General", "Proxy", "Reports"}));
  const struct {
    QWidget* page;
    int id;
    const char* text;
  } captionsOf[] = {
      {sheet->ProxyPage(), prx::kAutoDetect, "Auto-detect Proxy settings"},
      {sheet->ProxyPage(), prx::kDirect, "Directly connect to the internet"},
      {sheet->ProxyPage(), prx::kManual, "Manual proxy configuration"},
  };
  for (const auto& c : captionsOf)
    QCOMPARE(Shown(Control<QAbstractButton>(c.page, c.id)->text()),
             QString::fromLatin1(c.text));
  const struct {
    QWidget* page;
    int id;
    const char* label;
  } labels[] = {
      {sheet->ProxyPage(), prx::kServer, "Proxy Server Name:"},
      {sheet->ProxyPage(), prx::kPort, "Port:"},
      {sheet->ProxyPage(), prx::kUserName, "Porxy User Name:"},
      {sheet->ProxyPage(), prx::kPassword, "Password:"},
      {sheet->ReportsPage(), rep::kTitle, "Default Report Title:"},
      {sheet->ReportsPage(), rep::kCapacitySpin, "Keep In System Memory Last:"},
      {sheet->ReportsPage(), rep::kReportFiles, "Report Files:"},
  };
  for (const auto& l : labels) {
    QString found;
    for (auto* label : l.page->findChildren<QLabel*>())
      if (label->buddy() == Control(l.page, l.id)) found = Shown(label->text());
    QCOMPARE(found, QString::fromLatin1(l.label));
  }
  bool changes = false;
  for (auto* label : sheet->ReportsPage()->findChildren<QLabel*>())
    changes |= label->text() == QStringLiteral("Changes");
  QVERIFY(changes);
  QCOMPARE(Control<QLineEdit>(sheet->ProxyPage(), prx::kPassword)->echoMode(),
           QLineEdit::Password);
}

void AdvancedOptionsTest::generalSwitchesFollowTheirBoxes_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("caption");
  QTest::newRow("duplicates")
      << gen::kRemoveDup << "Remove Duplicate File System Changes";
  QTest::newRow("updates") << gen::kAutoCheck
                           << "Automatically Check for Product Updates";
  QTest::newRow("minimized") << gen::kStartMinimized << "Start Minimized";
  QTest::newRow("toolbar") << gen::kShowToolbar << "Show Main Toolbar";
}

// Each row starts with only its own switch off and clicks it on. After OK all four must read 1,
// which fails if the click reached another field or a switch was stored from the wrong box.
void AdvancedOptionsTest::generalSwitchesFollowTheirBoxes() {
  QFETCH(int, id);
  QFETCH(QString, caption);
  Fixture f;
  auto& a = f.core.settings.Advanced;
  // Every switch starts on except the one under test.
  a.RemoveDupFSChanges = id != gen::kRemoveDup;
  a.AuotCheckForUpdates = id != gen::kAutoCheck;
  a.StartMinimized = id != gen::kStartMinimized;
  a.ShowMainToolbar = id != gen::kShowToolbar;
  auto sheet = f.OpenSheet(kGeneral);
  auto* box = Control<QCheckBox>(sheet->GeneralPage(), id);
  QCOMPARE(Shown(box->text()), caption);
  // Every other box shows checked and only the box under test unchecked, matching the stored
  // switches.
  for (auto* other : sheet->GeneralPage()->findChildren<QCheckBox*>())
    QCOMPARE(other->isChecked(), other != box);
  Click(box);
  f.Ok(*sheet);
  QCOMPARE(int(a.RemoveDupFSChanges), 1);
  QCOMPARE(a.AuotCheckForUpdates, 1);
  QCOMPARE(a.StartMinimized, 1);
  QCOMPARE(a.ShowMainToolbar, 1);
}

// With default settings, ProxyType 0 shows Auto-detect checked. Only the manual choice enables the
// four boxes, and switching choices prompts nothing.
void AdvancedOptionsTest::proxyChoicesEnableTheBoxesForManualOnly() {
  Fixture f;
  auto sheet = f.OpenSheet(kProxy);
  QCOMPARE(Chosen(*sheet), QStringLiteral("auto"));
  QCOMPARE(EnabledBoxes(*sheet), 0);
  Click(Radio(*sheet, prx::kManual));
  QCOMPARE(Chosen(*sheet), QStringLiteral("manual"));
  QCOMPARE(EnabledBoxes(*sheet), 4);
  Click(Radio(*sheet, prx::kDirect));
  QCOMPARE(Chosen(*sheet), QStringLiteral("direct"));
  QCOMPARE(EnabledBoxes(*sheet), 0);
  Click(Radio(*sheet, prx::kAutoDetect));
  QCOMPARE(Chosen(*sheet), QStringLiteral("auto"));
  QCOMPARE(EnabledBoxes(*sheet), 0);
  QVERIFY(f.prompter.prompts.empty());
}

void AdvancedOptionsTest::manualProxyTakesServerPortAndAccount() {
  Fixture f;
  auto sheet = f.OpenSheet(kProxy);
  QCOMPARE(Control<QLineEdit>(sheet->ProxyPage(), prx::kPort)->text(),
           QStringLiteral("80"));
  Click(Radio(*sheet, prx::kManual));
  Type(Control(sheet->ProxyPage(), prx::kServer), "proxy.lan");
  Type(Control(sheet->ProxyPage(), prx::kPort), "3x128");  // digits only
  Type(Control(sheet->ProxyPage(), prx::kUserName), "alice");
  Type(Control(sheet->ProxyPage(), prx::kPassword), "pa ss!");
  f.Ok(*sheet);
  const auto& a = f.core.settings.Advanced;
  // Manual is stored as ProxyType 2; the next test shows direct stored as 1.
  QCOMPARE(a.ProxyType, 2);
  QCOMPARE(a.ProxyServer, std::string("proxy.lan"));
  // The x typed into the port was refused, so "3x128" arrived as 3128.
  QCOMPARE(a.ProxyPort, 3128);
  QCOMPARE(a.ProxyUserName, std::string("alice"));
  QCOMPARE(a.ProxyPassword, std::string("pa ss!"));

  // An empty port box reads as 0.
  auto again = f.OpenSheet(kProxy);
  // The sheet reopens on the stored manual choice with its account filled in.
  QCOMPARE(Chosen(*again), QStringLiteral("manual"));
  QCOMPARE(Control<QLineEdit>(again->ProxyPage(), prx::kUserName)->text(),
           QStringLiteral("alice"));
  Type(Control(again->ProxyPage(), prx::kPort), "");
  f.Ok(*again);
  QCOMPARE(a.ProxyPort, 0);
}

// Direct is stored as ProxyType 1, while server, port and account keep their stored values.
void AdvancedOptionsTest::directConnectionKeepsServerAndPort() {
  Fixture f;
  auto& a = f.core.settings.Advanced;
  a.ProxyType = 2;
  a.ProxyServer = "proxy.lan";
  a.ProxyPort = 3128;
  a.ProxyUserName = "alice";
  a.ProxyPassword = "secret";
  auto sheet = f.OpenSheet(kProxy);
  QCOMPARE(Chosen(*sheet), QStringLiteral("manual"));
  QCOMPARE(EnabledBoxes(*sheet), 4);
  Type(Control(sheet->ProxyPage(), prx::kServer), "changed.lan");
  Click(Radio(*sheet, prx::kDirect));
  f.Ok(*sheet);
  QCOMPARE(a.ProxyType, 1);
  // The server typed before leaving manual is not stored.
  QCOMPARE(a.ProxyServer, std::string("proxy.lan"));
  QCOMPARE(a.ProxyPort, 3128);
  QCOMPARE(a.ProxyUserName, std::string("alice"));
  QCOMPARE(a.ProxyPassword, std::string("secret"));
  // Saving is the last step of Apply.
  QCOMPARE(f.events.back(), std::string("save"));
}

// A stored type the sheet has no choice for, here 5, checks no choice and prompts one error the
// first time the Proxy page shows. OK hands the type back unchanged. The boxes keep their text but
// stay disabled.
void AdvancedOptionsTest::unknownProxyTypeIsReportedAndKept() {
  Fixture f;
  f.core.settings.Advanced.ProxyType = 5;
  f.core.settings.Advanced.ProxyServer = "proxy.lan";
  auto sheet = f.OpenSheet(kGeneral);
  QVERIFY(f.prompter.prompts.empty());  // only when the page shows
  sheet->Tabs()->setCurrentIndex(kProxy);
  QCOMPARE(f.prompter.Texts(),
           std::vector<std::string>{"Unknown error occured!"});
  QCOMPARE(f.prompter.prompts[0].icon, PromptIcon::Error);
  QCOMPARE(Chosen(*sheet), QStringLiteral("none"));
  QCOMPARE(EnabledBoxes(*sheet), 0);
  QCOMPARE(Control<QLineEdit>(sheet->ProxyPage(), prx::kServer)->text(),
           QStringLiteral("proxy.lan"));
  sheet->Tabs()->setCurrentIndex(kReports);
  f.Ok(*sheet);
  QCOMPARE(f.core.settings.Advanced.ProxyType, 5);
  // Showing Reports and pressing OK raises no second prompt.
  QCOMPARE(f.prompter.prompts.size(), size_t(1));
}

// The stored capacity starts at 1000, so only a lower entry asks for a reset. 0 and an empty box
// become 2147483647 through the capacity rule, which is higher, so they cause no reset.
void AdvancedOptionsTest::capacity_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("stored");
  QTest::addColumn<bool>("reset");
  QTest::newRow("lowered") << "500" << 500 << true;
  QTest::newRow("lowered to 1") << "1" << 1 << true;
  QTest::newRow("raised") << "2000" << 2000 << false;
  QTest::newRow("same") << "1000" << 1000 << false;
  QTest::newRow("zero") << "0" << 2147483647 << false;
  QTest::newRow("cleared") << "" << 2147483647 << false;
}

// Five changes go into the store first. A reset then shows as an empty pool and statistics, and no
// reset as both still holding 5.
void AdvancedOptionsTest::capacity() {
  QFETCH(QString, typed);
  QFETCH(int, stored);
  QFETCH(bool, reset);
  Fixture f;
  f.FillStore(5);
  auto sheet = f.OpenSheet(kReports);
  QCOMPARE(Control<QLineEdit>(sheet->ReportsPage(), rep::kCapacity)->text(),
           QStringLiteral("1000"));
  Type(CapacityField(*sheet), typed);
  f.Ok(*sheet);
  QCOMPARE(int(f.core.settings.Advanced.KeppNumInMemory), stored);
  const std::string message =
      "The number of file changes in the memory has been changed,so output "
      "will be reset!";
  if (reset) {
    QCOMPARE(f.prompter.Texts(), std::vector<std::string>{message});
    QCOMPARE(f.prompter.prompts[0].icon, PromptIcon::None);
    // The reset runs first, ahead of the toolbar callback and the save.
    QCOMPARE(f.events,
             (std::vector<std::string>{"reset", "toolbar 1", "save"}));
    QCOMPARE(f.core.pool.Count(), size_t(0));
    QVERIFY(f.core.statistics.Read().byChangeType.empty());
  } else {
    QVERIFY(f.prompter.prompts.empty());
    QCOMPARE(f.events, (std::vector<std::string>{"toolbar 1", "save"}));
    QCOMPARE(f.core.pool.Count(), size_t(5));
    QCOMPARE(
        f.core.statistics.Read().byChangeType.at(engine::ChangeType::kCreated),
        int64_t(5));
  }
}

// With no callbacks set, lowering the capacity from 1000 to 2 still empties the store and the
// statistics in the core.
void AdvancedOptionsTest::
    loweringWithoutAResetCallbackEmptiesStoreAndStatistics() {
  Fixture f;
  f.callbacks = {};
  f.FillStore(3);
  auto sheet = f.OpenSheet(kReports);
  Type(CapacityField(*sheet), "2");
  f.Ok(*sheet);
  QCOMPARE(int(f.core.settings.Advanced.KeppNumInMemory), 2);
  QCOMPARE(f.core.pool.Count(), size_t(0));
  QVERIFY(f.core.statistics.Read().byExtension.empty());
}

// Starts one below the int32 maximum to test the top of the spin range. The line box mirrors the
// spin and shows the number without group separators.
void AdvancedOptionsTest::spinStepsByOneWithoutSeparators() {
  Fixture f;
  f.core.settings.Advanced.KeppNumInMemory = 2147483646;
  auto sheet = f.OpenSheet(kReports);
  auto* spin = Control<QSpinBox>(sheet->ReportsPage(), rep::kCapacitySpin);
  auto* box = Control<QLineEdit>(sheet->ReportsPage(), rep::kCapacity);
  QCOMPARE(spin->minimum(), 0);
  QCOMPARE(spin->maximum(), 2147483647);
  QCOMPARE(box->text(), QStringLiteral("2147483646"));
  spin->setFocus();
  QTest::keyClick(spin, Qt::Key_Up);
  QCOMPARE(box->text(), QStringLiteral("2147483647"));
  QTest::keyClick(spin, Qt::Key_Up);  // the top of the range
  QCOMPARE(box->text(), QStringLiteral("2147483647"));
  Type(spin, "12345");
  // Down from 12345 gives 12344 in the box, so the spin steps from the value typed into it.
  QTest::keyClick(spin, Qt::Key_Down);
  QCOMPARE(box->text(), QStringLiteral("12344"));
  Type(spin, "99999999999");  // more than the range: the last digit is refused
  // Nine 9s still fit; a tenth would pass 2147483647 and is refused, so the box holds nine 9s.
  QCOMPARE(box->text(), QStringLiteral("999999999"));
  f.Ok(*sheet);
  QCOMPARE(int(f.core.settings.Advanced.KeppNumInMemory), 999999999);
}

// The stored value is the index of the chosen entry. 1 shows "Keep Last 1000 Report Files", and
// choosing "Keep Last 10 Report Files" stores 3.
void AdvancedOptionsTest::reportFilesEntryOrTypedText() {
  Fixture f;
  f.core.settings.Advanced.KeepReportFiles = 1;
  auto sheet = f.OpenSheet(kReports);
  auto* files = Control<QComboBox>(sheet->ReportsPage(), rep::kReportFiles);
  QStringList entries;
  for (int i = 0; i < files->count(); ++i) entries << files->itemText(i);
  QCOMPARE(
      entries,
      (QStringList{"Keep All Report Files", "Keep Last 1000 Report Files",
                   "Keep Last 100 Report Files", "Keep Last 10 Report Files",
                   "Keep Last 3 Report Files"}));
  QVERIFY(files->isEditable());
  QCOMPARE(files->currentText(), QStringLiteral("Keep Last 1000 Report Files"));
  QVERIFY(ChooseItem(files, "Keep Last 10 Report Files"));
  Type(Control(sheet->ReportsPage(), rep::kTitle), "Night watch");
  f.Ok(*sheet);
  QCOMPARE(f.core.settings.Advanced.KeepReportFiles, 3);
  QCOMPARE(f.core.settings.Advanced.DefaultReportTitle,
           std::string("Night watch"));

  // Text typed into the editable box that matches no entry stores -1.
  auto typed = f.OpenSheet(kReports);
  auto* box = Control<QComboBox>(typed->ReportsPage(), rep::kReportFiles);
  Type(box->lineEdit(), "Keep Last 5");
  f.Ok(*typed);
  QCOMPARE(f.core.settings.Advanced.KeepReportFiles, -1);

  // -1 shows no entry and is handed back as it is.
  auto none = f.OpenSheet(kReports);
  QCOMPARE(Control<QComboBox>(none->ReportsPage(), rep::kReportFiles)
               ->currentIndex(),
           -1);
  f.Ok(*none);
  QCOMPARE(f.core.settings.Advanced.KeepReportFiles, -1);
}

// The toolbar callback sees ShowMainToolbar already stored as 0, and it runs before the save.
void AdvancedOptionsTest::
    clearingShowMainToolbarAppliesTheLayoutBeforeSaving() {
  Fixture f;
  auto sheet = f.OpenSheet(kGeneral);
  Click(Control(sheet->GeneralPage(), gen::kShowToolbar));
  f.Ok(*sheet);
  QCOMPARE(f.events, (std::vector<std::string>{"toolbar 0", "save"}));
}

// OK on the General page alone hands back the Reports and Proxy values as stored, with no prompt.
// This holds even for 7, which names no entry, and for 9. A stored capacity of 0 still goes
// through the capacity rule and comes back as 2147483647.
void AdvancedOptionsTest::aPageNeverShownHandsBackItsValues() {
  Fixture f;
  auto& a = f.core.settings.Advanced;
  a.KeepReportFiles = 7;
  a.KeppNumInMemory = 0;  // from a hand-edited file
  a.ProxyType = 9;
  auto sheet = f.OpenSheet(kGeneral);
  f.Ok(*sheet);
  QCOMPARE(a.KeepReportFiles, 7);
  QCOMPARE(a.ProxyType, 9);
  // The capacity rule still applies to the value handed back.
  QCOMPARE(int(a.KeppNumInMemory), 2147483647);
  QVERIFY(f.prompter.prompts.empty());
}

// Every page is changed, including a capacity of 3, lower than the stored 1000, and then Cancel is
// pressed. No field changes, no callback runs and the store keeps its 4 changes.
void AdvancedOptionsTest::cancelAfterChangingEveryPageKeepsEverything() {
  Fixture f;
  f.FillStore(4);
  const config::AdvancedSettings before = f.core.settings.Advanced;
  auto sheet = f.OpenSheet(kGeneral);
  for (auto* box : sheet->GeneralPage()->findChildren<QCheckBox*>()) Click(box);
  sheet->Tabs()->setCurrentIndex(kProxy);
  Click(Radio(*sheet, prx::kManual));
  Type(Control(sheet->ProxyPage(), prx::kServer), "proxy.lan");
  Type(Control(sheet->ProxyPage(), prx::kUserName), "bob");
  sheet->Tabs()->setCurrentIndex(kReports);
  Type(CapacityField(*sheet), "3");
  Type(Control(sheet->ReportsPage(), rep::kTitle), "Other");
  QVERIFY(
      ChooseItem(Control<QComboBox>(sheet->ReportsPage(), rep::kReportFiles),
                 "Keep Last 3 Report Files"));
  sheet->Tabs()->setCurrentIndex(kGeneral);
  Click(Control(sheet.get(), ids::kCancel));
  QCOMPARE(sheet->result(), int(QDialog::Rejected));
  const auto& a = f.core.settings.Advanced;
  QCOMPARE(int(a.RemoveDupFSChanges), int(before.RemoveDupFSChanges));
  QCOMPARE(a.AuotCheckForUpdates, before.AuotCheckForUpdates);
  QCOMPARE(a.StartMinimized, before.StartMinimized);
  QCOMPARE(a.ShowMainToolbar, before.ShowMainToolbar);
  QCOMPARE(a.ProxyType, before.ProxyType);
  QCOMPARE(a.ProxyServer, before.ProxyServer);
  QCOMPARE(a.ProxyPort, before.ProxyPort);
  QCOMPARE(a.ProxyUserName, before.ProxyUserName);
  QCOMPARE(a.KeepReportFiles, before.KeepReportFiles);
  QCOMPARE(a.DefaultReportTitle, before.DefaultReportTitle);
  QCOMPARE(int(a.KeppNumInMemory), int(before.KeppNumInMemory));
  QVERIFY(f.events.empty());
  QCOMPARE(f.core.pool.Count(), size_t(4));
}

// RunAdvancedOptions shows the sheet modally and returns whether it was accepted. Escape rejects
// it and nothing is applied. Return pressed on a check box accepts it, and the change is applied,
// with the toolbar callback and the save in that order.
void AdvancedOptionsTest::runAdvancedOptionsAppliesOnOkOnly() {
  Fixture f;
  bool confirmed = true;
  QVERIFY(DriveModal<CAdvancedOpSheet>(
      [&] {
        confirmed = RunAdvancedOptions(nullptr, f.core, f.env, f.callbacks);
      },
      [&](CAdvancedOpSheet* sheet) {
        Click(Control(sheet->GeneralPage(), gen::kStartMinimized));
        QTest::keyClick(sheet, Qt::Key_Escape);
      }));
  QVERIFY(!confirmed);
  // The click on Start Minimized was dropped together with the rejected sheet.
  QCOMPARE(f.core.settings.Advanced.StartMinimized, 0);
  QVERIFY(f.events.empty());

  QVERIFY(DriveModal<CAdvancedOpSheet>(
      [&] {
        confirmed = RunAdvancedOptions(nullptr, f.core, f.env, f.callbacks);
      },
      [&](CAdvancedOpSheet* sheet) {
        auto* box = Control(sheet->GeneralPage(), gen::kStartMinimized);
        Click(box);
        QTest::keyClick(box, Qt::Key_Return);
      }));
  QVERIFY(confirmed);
  QCOMPARE(f.core.settings.Advanced.StartMinimized, 1);
  // The toolbar callback runs even though ShowMainToolbar did not change.
  QCOMPARE(f.events, (std::vector<std::string>{"toolbar 1", "save"}));
}

// QTEST_MAIN supplies main, which creates the application object the widgets need and runs every
// test slot of the class.
QTEST_MAIN(AdvancedOptionsTest)
#include "advanced_options_test.moc"
