// The Basic Options sheet with its Directory, Monitor and Events pages and
// the Directory dialog, worked through the widgets as a user works them.
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/program_core.h"
#include "dialog_test_support.h"
#include "dialogs/basic_op_sheet.h"
#include "dialogs/control_ids.h"
#include "dialogs/dir_path_dlg.h"
#include "dialogs/directory_page.h"
#include "dialogs/mask_pages.h"
#include "support/temp_dir.h"

using namespace qw;
using namespace qw::dialogs;
using qw::test::Click;
using qw::test::Control;
using qw::test::DriveModal;
using qw::test::Shown;
using qw::test::Type;

namespace {

// Counts calls to the save callback, which reports success, so tests can check that OK saves once
// and Cancel never saves.
struct Fixture {
  Fixture() {
    env.saveConfiguration = [this] {
      ++saves;
      return true;
    };
  }
  app::ProgramCore core;
  test::RecordingPrompter prompter;
  test::FixedFolderPicker picker;
  OptionsEnvironment env{prompter, picker, {}};
  int saves = 0;
};

// Rows of the folder list, in the order the page shows them.
QStringList Entries(const CBasicOpSheet* sheet) {
  auto* list = Control<QListWidget>(sheet->DirectoryPage(),
                                    ids::directory_page::kFolders);
  QStringList entries;
  for (int row = 0; row < list->count(); ++row)
    entries << list->item(row)->text();
  return entries;
}

// Add on the Directory page, typing the path into the Directory dialog.
bool AddFolder(CBasicOpSheet* sheet, const std::string& path) {
  auto* add =
      Control<QPushButton>(sheet->DirectoryPage(), ids::directory_page::kAdd);
  // The result is DriveModal's, not whether the folder was added. A refused path still gives true,
  // so callers check Entries for the outcome.
  return DriveModal<CDirPath>([&] { Click(add); },
                              [&](CDirPath* dialog) {
                                Type(Control(dialog, ids::dir_path::kPath),
                                     QString::fromStdString(path));
                                Click(Control(dialog, ids::kOk));
                              });
}

// Clicks the middle of the entry's row in the list, selecting it the way a user does.
void SelectEntry(CBasicOpSheet* sheet, const QString& text) {
  auto* list = Control<QListWidget>(sheet->DirectoryPage(),
                                    ids::directory_page::kFolders);
  const auto found = list->findItems(text, Qt::MatchExactly);
  QVERIFY(!found.isEmpty());
  const QRect rect = list->visualItemRect(found.first());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// Switching tabs matters because the Monitor and Events pages take their boxes into the masks only
// when they were shown.
void ShowTab(CBasicOpSheet& sheet, int index) {
  sheet.Tabs()->setCurrentIndex(index);
  QCOMPARE(sheet.Tabs()->currentIndex(), index);
}

}  // namespace

// QTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// with the same name.
class BasicOptionsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { test::QuietOffscreenNotes(); }
  void sheetHasItsTitleAndPagesInOrder();
  void addRefusesAPathThatBeginsAnEntry();
  void typedPathsAreKeptInTheirNormalForm();
  void foldersShowSortedAndOkStoresThemJoined();
  void okAtOnceStoresTheSameFoldersSortedAndSaves();
  void cancelAfterEditsKeepsEverything();
  void removeTakesTheSelectedEntryOnly();
  void directoryDialogChecksThePath();
  void browseFillsThePathBox();
  void eachMonitorBoxStandsForItsBit_data();
  void eachMonitorBoxStandsForItsBit();
  void eachEventsBoxStandsForItsBit_data();
  void eachEventsBoxStandsForItsBit();
  void allMonitorBoxesOffStoresZero();
  void bitsWithoutABoxAreDroppedOnlyWhenThePageWasShown();
  void runBasicOptionsAppliesOnOkOnly();
};

void BasicOptionsTest::sheetHasItsTitleAndPagesInOrder() {
  Fixture f;
  CBasicOpSheet sheet(f.core, f.env);
  QCOMPARE(sheet.windowTitle(), QStringLiteral("Basic Options"));
  QStringList captions;
  for (int i = 0; i < sheet.Tabs()->count(); ++i)
    captions << sheet.Tabs()->tabText(i);
  QCOMPARE(captions,
           (QStringList{"Directory", "Monitor", "Events", "Rules", "Actions"}));
  QCOMPARE(Control<QPushButton>(&sheet, ids::kOk)->text(),
           QStringLiteral("OK"));
  QCOMPARE(Control<QPushButton>(&sheet, ids::kCancel)->text(),
           QStringLiteral("Cancel"));
  QCOMPARE(Shown(Control<QPushButton>(sheet.DirectoryPage(),
                                      ids::directory_page::kAdd)
                     ->text()),
           QStringLiteral("Add"));
  QVERIFY(
      !Control<QPushButton>(sheet.DirectoryPage(), ids::directory_page::kAdd)
           ->icon()
           .isNull());
}

void BasicOptionsTest::addRefusesAPathThatBeginsAnEntry() {
  Fixture f;
  test::TempDir dir;
  // The names are picked so that Data, DATA2 and Dat each begin the entry Data2, and Other begins
  // none.
  for (const char* name : {"Data2", "Data", "DATA2", "Dat", "Other"})
    std::filesystem::create_directory(dir / name);
  CBasicOpSheet sheet(f.core, f.env);
  sheet.show();
  // Data2 goes in first, so each of the three following paths begins that entry.
  QVERIFY(AddFolder(&sheet, dir / "Data2"));
  // An entry begins with each of these, letter case ignored: refused, and
  // nothing is said about it.
  QVERIFY(AddFolder(&sheet, dir / "Data"));
  QVERIFY(AddFolder(&sheet, dir / "DATA2"));
  QVERIFY(AddFolder(&sheet, dir / "Dat"));
  QCOMPARE(Entries(&sheet), QStringList{QString::fromStdString(dir / "Data2")});
  // Other begins no entry and joins the list after Data2.
  QVERIFY(AddFolder(&sheet, dir / "Other"));
  QCOMPARE(Entries(&sheet),
           (QStringList{QString::fromStdString(dir / "Data2"),
                        QString::fromStdString(dir / "Other")}));
  QVERIFY(f.prompter.prompts.empty());
}

// HOME and the current folder are moved into the temporary folder so that "~/docs/" and the
// relative "Data" resolve there. Both are put back after the block, once the sheet is gone.
void BasicOptionsTest::typedPathsAreKeptInTheirNormalForm() {
  Fixture f;
  test::TempDir dir;
  std::filesystem::create_directories(dir / "home/docs");
  std::filesystem::create_directories(dir / "work/Data");
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(dir / "home"));
  const auto oldCurrent = std::filesystem::current_path();
  std::filesystem::current_path(dir / "work");
  {
    CBasicOpSheet sheet(f.core, f.env);
    sheet.show();
    QVERIFY(AddFolder(&sheet, dir / "work/Data/"));
    // The same folder typed again with a trailing "/", relative, or with
    // "." components: refused as already there.
    for (const std::string& same :
         {dir / "work/Data", dir / "work/Data//", std::string("Data"),
          std::string("./Data/"), dir / "work/./Data"})
      QVERIFY(AddFolder(&sheet, same));
    // "~/docs/" is stored as the home's docs folder without the trailing separator, and the list
    // sorts it ahead of work/Data.
    QVERIFY(AddFolder(&sheet, "~/docs/"));
    QCOMPARE(Entries(&sheet),
             (QStringList{QString::fromStdString(dir / "home/docs"),
                          QString::fromStdString(dir / "work/Data")}));
    Click(Control(&sheet, ids::kOk));
    sheet.Apply();
  }
  std::filesystem::current_path(oldCurrent);
  qputenv("HOME", oldHome);
  // WatchDirs joins the entries with ";" in list order, and the watcher gets the same folders.
  QCOMPARE(f.core.settings.WatchDirs,
           dir / "home/docs" + ";" + dir / "work/Data");
  QCOMPARE(f.core.watcher.FolderPaths(),
           (std::vector<std::string>{dir / "home/docs", dir / "work/Data"}));
  QVERIFY(f.prompter.prompts.empty());
}

// Folders added out of order show sorted. OK then stores them joined by ";", hands the same list
// to the watcher and saves once.
void BasicOptionsTest::foldersShowSortedAndOkStoresThemJoined() {
  Fixture f;
  test::TempDir dir;
  for (const char* name : {"cherry", "Apple", "banana"})
    std::filesystem::create_directory(dir / name);
  CBasicOpSheet sheet(f.core, f.env);
  sheet.show();
  for (const char* name : {"cherry", "Apple", "banana"})
    QVERIFY(AddFolder(&sheet, dir / name));
  const std::vector<std::string> sorted = {dir / "Apple", dir / "banana",
                                           dir / "cherry"};
  QStringList shown;
  for (const auto& path : sorted) shown << QString::fromStdString(path);
  QCOMPARE(Entries(&sheet), shown);

  Click(Control(&sheet, ids::kOk));
  QCOMPARE(sheet.result(), int(QDialog::Accepted));
  sheet.Apply();
  QCOMPARE(f.core.settings.WatchDirs,
           sorted[0] + ";" + sorted[1] + ";" + sorted[2]);
  QCOMPARE(f.core.watcher.FolderPaths(), sorted);
  QCOMPARE(f.saves, 1);
}

// The empty segments from ";;" and the trailing ";" are dropped, and sorting ignores letter case.
// So "/srv/Mid" falls between alpha and zeta, though "M" comes before "a" in ASCII.
void BasicOptionsTest::okAtOnceStoresTheSameFoldersSortedAndSaves() {
  Fixture f;
  f.core.settings.WatchDirs = "/srv/zeta;;/srv/alpha;/srv/Mid;";
  f.core.settings.MonitorMask = 0x5;
  f.core.settings.EventMask = 0x11;
  // The masks differ from the defaults, so it shows that they come back unchanged when neither
  // mask page is shown.
  CBasicOpSheet sheet(f.core, f.env);
  sheet.show();
  Click(Control(&sheet, ids::kOk));
  QCOMPARE(sheet.result(), int(QDialog::Accepted));
  sheet.Apply();
  QCOMPARE(f.core.settings.WatchDirs,
           std::string("/srv/alpha;/srv/Mid;/srv/zeta"));
  QCOMPARE(f.core.watcher.FolderPaths(),
           (std::vector<std::string>{"/srv/alpha", "/srv/Mid", "/srv/zeta"}));
  QCOMPARE(uint32_t(f.core.settings.MonitorMask), 0x5u);
  QCOMPARE(uint32_t(f.core.settings.EventMask), 0x11u);
  QCOMPARE(f.saves, 1);
}

// A folder is added, one is removed and a box on each mask page is changed, then Cancel is
// pressed. WatchDirs and the watcher keep their unsorted order, the masks keep their defaults of
// 15 and 0x17F, and nothing is saved.
void BasicOptionsTest::cancelAfterEditsKeepsEverything() {
  Fixture f;
  test::TempDir dir;
  std::filesystem::create_directory(dir / "new");
  f.core.settings.WatchDirs = "/srv/b;/srv/a";
  f.core.watcher.AddFolder("/srv/b");
  f.core.watcher.AddFolder("/srv/a");
  CBasicOpSheet sheet(f.core, f.env);
  sheet.show();
  QVERIFY(AddFolder(&sheet, dir / "new"));
  // Removing /srv/a from the list must not reach the watcher after Cancel.
  SelectEntry(&sheet, "/srv/a");
  Click(Control(sheet.DirectoryPage(), ids::directory_page::kRemove));
  ShowTab(sheet, 1);
  Click(Control(sheet.MonitorPage(), ids::monitor_page::kCreated));
  ShowTab(sheet, 2);
  Click(Control(sheet.EventsPage(), ids::events_page::kSecurity));
  Click(Control(&sheet, ids::kCancel));
  QCOMPARE(sheet.result(), int(QDialog::Rejected));
  QCOMPARE(f.core.settings.WatchDirs, std::string("/srv/b;/srv/a"));
  QCOMPARE(f.core.watcher.FolderPaths(),
           (std::vector<std::string>{"/srv/b", "/srv/a"}));
  QCOMPARE(uint32_t(f.core.settings.MonitorMask), 15u);
  QCOMPARE(uint32_t(f.core.settings.EventMask), 0x17Fu);
  QCOMPARE(f.saves, 0);
}

// The second press after a removal checks that the removal clears the selection rather than moving
// it to a neighbouring row.
void BasicOptionsTest::removeTakesTheSelectedEntryOnly() {
  Fixture f;
  f.core.settings.WatchDirs = "/srv/a;/srv/b;/srv/c";
  CBasicOpSheet sheet(f.core, f.env);
  sheet.show();
  auto* remove = Control(sheet.DirectoryPage(), ids::directory_page::kRemove);
  Click(remove);  // nothing selected: nothing happens
  QCOMPARE(Entries(&sheet), (QStringList{"/srv/a", "/srv/b", "/srv/c"}));
  SelectEntry(&sheet, "/srv/b");
  Click(remove);
  QCOMPARE(Entries(&sheet), (QStringList{"/srv/a", "/srv/c"}));
  // Nothing is selected afterwards: a second press removes nothing.
  auto* list = Control<QListWidget>(sheet.DirectoryPage(),
                                    ids::directory_page::kFolders);
  QVERIFY(list->selectedItems().isEmpty());
  Click(remove);
  QCOMPARE(Entries(&sheet), (QStringList{"/srv/a", "/srv/c"}));
  Click(Control(&sheet, ids::kOk));
  sheet.Apply();
  QCOMPARE(f.core.settings.WatchDirs, std::string("/srv/a;/srv/c"));
}

// The dialog accepts any path that exists, a file included. A missing path or an empty box raises
// the error prompt and keeps the dialog open with Path still empty, and Cancel leaves Path empty
// too.
void BasicOptionsTest::directoryDialogChecksThePath() {
  Fixture f;
  test::TempDir dir;
  test::WriteFile(dir / "notes.txt", "x");
  {
    // A file is taken as if it were a folder.
    CDirPath dialog(f.prompter, f.picker);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Directory"));
    dialog.show();
    auto* path = Control<QLineEdit>(&dialog, ids::dir_path::kPath);
    QVERIFY(path->text().isEmpty());
    Type(path, QString::fromStdString(dir / "notes.txt"));
    Click(Control(&dialog, ids::kOk));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Path returns the typed text unchanged once accepted.
    QCOMPARE(dialog.Path(), dir / "notes.txt");
  }
  {
    CDirPath dialog(f.prompter, f.picker);
    dialog.show();
    Type(Control(&dialog, ids::dir_path::kPath),
         QString::fromStdString(dir / "missing"));
    Click(Control(&dialog, ids::kOk));
    // The dialog still being visible means the refused OK did not close it.
    QVERIFY(dialog.isVisible());
    QCOMPARE(f.prompter.Texts(),
             std::vector<std::string>{"This Folder does not exists!"});
    QCOMPARE(f.prompter.prompts[0].icon, PromptIcon::Error);
    QVERIFY(dialog.Path().empty());
    Click(Control(&dialog, ids::kCancel));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.Path().empty());
  }
  {
    // An empty box names nothing that exists.
    CDirPath dialog(f.prompter, f.picker);
    dialog.show();
    Click(Control(&dialog, ids::kOk));
    QVERIFY(dialog.isVisible());
    // The empty box gave the second prompt, after the one for the missing folder.
    QCOMPARE(f.prompter.prompts.size(), size_t(2));
  }
  // Through the page: the refused path is never added.
  CBasicOpSheet sheet(f.core, f.env);
  sheet.show();
  auto* add =
      Control<QPushButton>(sheet.DirectoryPage(), ids::directory_page::kAdd);
  QVERIFY(DriveModal<CDirPath>([&] { Click(add); },
                               [&](CDirPath* dialog) {
                                 Type(Control(dialog, ids::dir_path::kPath),
                                      QString::fromStdString(dir / "missing"));
                                 Click(Control(dialog, ids::kOk));
                                 QVERIFY(dialog->isVisible());
                                 Click(Control(dialog, ids::kCancel));
                               }));
  QVERIFY(Entries(&sheet).isEmpty());
}

// The first Browse returns no choice and the box keeps its typed text. Once answer is set, the
// chosen folder replaces the text and OK returns it as Path.
void BasicOptionsTest::browseFillsThePathBox() {
  Fixture f;
  test::TempDir dir;
  CDirPath dialog(f.prompter, f.picker);
  dialog.show();
  auto* path = Control<QLineEdit>(&dialog, ids::dir_path::kPath);
  auto* browse = Control<QPushButton>(&dialog, ids::dir_path::kBrowse);
  QCOMPARE(browse->text(), QStringLiteral("..."));
  Type(path, "typed");
  Click(browse);  // the user chose nothing: the box keeps its text
  // Browse asks the picker each time it is pressed.
  QCOMPARE(f.picker.calls, 1);
  QCOMPARE(path->text(), QStringLiteral("typed"));
  f.picker.answer = dir.path();
  Click(browse);
  QCOMPARE(path->text(), QString::fromStdString(dir.path()));
  Click(Control(&dialog, ids::kOk));
  QCOMPARE(dialog.Path(), dir.path());
}

// The four Monitor bits are 0x1 to 0x8; all four set make the default of 15.
void BasicOptionsTest::eachMonitorBoxStandsForItsBit_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<uint>("bit");
  namespace id = ids::monitor_page;
  QTest::newRow("created") << id::kCreated
                           << "Monitor Created Files And Directories" << 0x1u;
  QTest::newRow("modified")
      << id::kModified << "Monitor Modified Files And Directories" << 0x2u;
  QTest::newRow("renamed") << id::kRenamed
                           << "Monitor Renamed Files And Directories" << 0x4u;
  QTest::newRow("removed") << id::kRemoved
                           << "Monitor Removed Files And Directories" << 0x8u;
}

// The mask starts with just this row's bit, so only its box shows checked. Unchecking it must give
// 0, which fails if the box stood for any other bit.
void BasicOptionsTest::eachMonitorBoxStandsForItsBit() {
  QFETCH(int, id);
  QFETCH(QString, caption);
  QFETCH(uint, bit);
  Fixture f;
  f.core.settings.MonitorMask = bit;  // only this box starts checked
  CBasicOpSheet sheet(f.core, f.env);
  sheet.show();
  ShowTab(sheet, 1);
  QWidget* page = sheet.MonitorPage();
  auto* box = Control<QCheckBox>(page, id);
  QCOMPARE(Shown(box->text()), caption);
  for (auto* other : sheet.MonitorPage()->findChildren<QCheckBox*>())
    QCOMPARE(other->isChecked(), other == box);
  Click(box);  // off
  Click(Control(&sheet, ids::kOk));
  sheet.Apply();
  QCOMPARE(uint32_t(f.core.settings.MonitorMask), 0u);
}

// The boxes are not in bit order. Their eight bits add up to 0x17F, the default EventMask, and
// 0x80 and any bit above 0x100 have no box.
void BasicOptionsTest::eachEventsBoxStandsForItsBit_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<uint>("bit");
  namespace id = ids::events_page;
  QTest::newRow("file name")
      << id::kFileName << "Monitor File Name Changes" << 0x1u;
  QTest::newRow("size") << id::kSize << "Monitor File Size Changes" << 0x8u;
  QTest::newRow("last write")
      << id::kLastWrite << "Monitor File Modifications" << 0x10u;
  QTest::newRow("last access")
      << id::kLastAccess << "Monitor File Access Time Changes" << 0x20u;
  QTest::newRow("creation")
      << id::kCreation << "Monitor File Creation Time Changes" << 0x40u;
  QTest::newRow("security")
      << id::kSecurity << "Monitor File Security Changes" << 0x100u;
  QTest::newRow("attributes")
      << id::kAttributes << "Monitor File Attribute Changes" << 0x4u;
  QTest::newRow("dir name")
      << id::kDirName << "Monitor Directory Name Changes" << 0x2u;
}

// From an empty mask, checking just this box must store exactly its bit.
void BasicOptionsTest::eachEventsBoxStandsForItsBit() {
  QFETCH(int, id);
  QFETCH(QString, caption);
  QFETCH(uint, bit);
  Fixture f;
  f.core.settings.EventMask = 0;
  CBasicOpSheet sheet(f.core, f.env);
  sheet.show();
  ShowTab(sheet, 2);
  QWidget* page = sheet.EventsPage();
  auto* box = Control<QCheckBox>(page, id);
  QCOMPARE(Shown(box->text()), caption);
  QVERIFY(!box->isChecked());
  Click(box);
  Click(Control(&sheet, ids::kOk));
  sheet.Apply();
  QCOMPARE(uint32_t(f.core.settings.EventMask), uint32_t(bit));
}

// All four boxes start checked from the default 15, and clicking each one stores 0. The Events
// page, shown but untouched, keeps 0x17F.
void BasicOptionsTest::allMonitorBoxesOffStoresZero() {
  Fixture f;
  CBasicOpSheet sheet(f.core, f.env);
  sheet.show();
  ShowTab(sheet, 1);
  const auto boxes = sheet.MonitorPage()->findChildren<QCheckBox*>();
  // There are exactly four boxes, so the loop clears every Monitor bit.
  QCOMPARE(boxes.size(), 4);
  for (auto* box : boxes) {
    QVERIFY(box->isChecked());
    Click(box);
  }
  ShowTab(sheet, 2);  // leaving the page hands the mask back
  Click(Control(&sheet, ids::kOk));
  sheet.Apply();
  QCOMPARE(uint32_t(f.core.settings.MonitorMask), 0u);
  QCOMPARE(uint32_t(f.core.settings.EventMask), 0x17Fu);
}

// The shown Events page keeps only bits that have a box: 0xFFFF & 0x17F = 0x17F. The Monitor page
// was never shown, so 0xF5 stays, including its bits that have no box.
void BasicOptionsTest::bitsWithoutABoxAreDroppedOnlyWhenThePageWasShown() {
  Fixture f;
  f.core.settings.MonitorMask = 0xF5;
  f.core.settings.EventMask = 0xFFFF;
  CBasicOpSheet sheet(f.core, f.env);
  sheet.show();
  ShowTab(sheet, 2);  // Events shown, Monitor never
  Click(Control(&sheet, ids::kOk));
  sheet.Apply();
  QCOMPARE(uint32_t(f.core.settings.EventMask), 0x17Fu);
  QCOMPARE(uint32_t(f.core.settings.MonitorMask), 0xF5u);
}

// RunBasicOptions shows the sheet modally and returns whether it was accepted. Escape leaves
// WatchDirs unsorted and unsaved. Return, sent to the focused control or else the sheet, accepts
// it: the folders are stored sorted and handed to the watcher, and the configuration is saved
// once.
void BasicOptionsTest::runBasicOptionsAppliesOnOkOnly() {
  Fixture f;
  f.core.settings.WatchDirs = "/srv/b;/srv/a";
  bool confirmed = true;
  QVERIFY(DriveModal<CBasicOpSheet>(
      [&] { confirmed = RunBasicOptions(nullptr, f.core, f.env); },
      [&](CBasicOpSheet* sheet) {
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Basic Options"));
        QTest::keyClick(sheet, Qt::Key_Escape);
      }));
  QVERIFY(!confirmed);
  QCOMPARE(f.core.settings.WatchDirs, std::string("/srv/b;/srv/a"));
  QCOMPARE(f.saves, 0);

  QVERIFY(DriveModal<CBasicOpSheet>(
      [&] { confirmed = RunBasicOptions(nullptr, f.core, f.env); },
      [&](CBasicOpSheet* sheet) {
        QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet,
                        Qt::Key_Return);
      }));
  QVERIFY(confirmed);
  QCOMPARE(f.core.settings.WatchDirs, std::string("/srv/a;/srv/b"));
  QCOMPARE(f.core.watcher.FolderPaths(),
           (std::vector<std::string>{"/srv/a", "/srv/b"}));
  QCOMPARE(f.saves, 1);
}

// QTEST_MAIN supplies main, which creates the application object the widgets need and runs every
// test slot of the class.
QTEST_MAIN(BasicOptionsTest)
#include "basic_options_test.moc"
