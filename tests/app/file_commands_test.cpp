// The File menu over real files: Default.cfg at start-up, Backup and Restore
// Configuration, Save and Load Report with the list filter and pruning.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <filesystem>

#include "app/commands.h"
#include "app/left_view.h"
#include "frame_fixture.h"
#include "frame_parts.h"

using namespace qw;
using namespace qw::app;
using qw::test::Change;
using qw::test::FrameRig;
namespace fs = std::filesystem;

namespace {

// Fills the core with values that are easy to recognise later. There are two watched folders, mask
// 7, and one beep action named Ding. One rule on the txt extension points at that action. The main
// toolbar is hidden and three report files are kept. The restore and start-up tests check these
// values.
void Configure(ProgramCore& core, const std::string& folderA,
               const std::string& folderB) {
  core.SetWatchedFolders({folderA, folderB});
  core.settings.MonitorMask = 7;
  core.actions.push_back(std::make_unique<rules::CBeepAction>("Ding"));
  core.rules.push_back({rules::kObjectExtension, rules::kOperatorEqualTo, "txt",
                        core.actions[0].get(), "Text files"});
  core.settings.Advanced.ShowMainToolbar = 0;
  core.settings.Advanced.AuotCheckForUpdates = 0;
  core.settings.Advanced.KeepReportFiles = 3;
}

}  // namespace

class FileCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void backupAndRestoreConfiguration() {
    FrameRig rig;
    auto& core = rig.Core();
    const std::string a = rig.folder / "a", b = rig.folder / "b";
    Configure(core, a, b);
    const std::string backup = rig.folder / "saved";
    // The scripted dialog keeps returning this path, so Restore Configuration below reads the same
    // file that Backup wrote.
    rig.dialogs.next = QString::fromStdString(backup);
    rig.frame->RunCommand(ID_FILE_BACKUP_CONFIGURATION);
    // The dialog adds the default suffix; here the path is taken as given.
    QVERIFY(fs::exists(backup));

    // Every value here differs from Configure's, so a restore that changed nothing would fail each
    // comparison.
    core.SetWatchedFolders({rig.folder / "other"});
    core.actions.clear();
    core.rules.clear();
    core.settings.MonitorMask = 15;
    core.settings.Advanced.KeepReportFiles = 0;
    rig.frame->RefreshWatchedFolders();

    rig.frame->RunCommand(ID_FILE_RESTORE_CONFIGURATION);
    // The folders are joined with ';' in the settings string and in the category bar's box. The
    // watcher gets them back as a list in the same order.
    QCOMPARE(core.settings.WatchDirs, a + ";" + b);
    QCOMPARE(test::WatchedFoldersBox(*rig.frame)->text(),
             QString::fromStdString(a + ";" + b));
    QCOMPARE(core.watcher.FolderPaths(), (std::vector<std::string>{a, b}));
    QCOMPARE(uint32_t(core.settings.MonitorMask), 7u);
    QCOMPARE(core.actions.size(), size_t(1));
    QCOMPARE(core.actions[0]->Name, std::string("Ding"));
    QCOMPARE(core.rules.size(), size_t(1));
    // The restored rule points at the restored action object, not at the one cleared above.
    QCOMPARE(core.rules[0].Action, core.actions[0].get());
    QCOMPARE(core.settings.Advanced.KeepReportFiles, 3);
    // Restoring does not apply the toolbar setting to the window.
    QVERIFY(test::LargeToolBar(*rig.frame)->isVisibleTo(rig.frame.get()));
  }

  // A first rig writes Default.cfg into a fresh program folder. A second rig built over that
  // folder must apply it at creation.
  void defaultConfigurationIsLoadedAtCreation() {
    test::TempDir program;
    {
      // The writer rig is scoped, so its frame is destroyed before the second one is built.
      FrameRig writer;
      Configure(writer.Core(), "/data/one", "/data/two");
      writer.dialogs.next = QString::fromStdString(program / "Default.cfg");
      writer.frame->RunCommand(ID_FILE_BACKUP_CONFIGURATION);
    }
    FrameRig rig([&](FrameOptions& options) {
      options.programFolder = QString::fromStdString(program.path());
    });
    QCOMPARE(test::WatchedFoldersBox(*rig.frame)->text(),
             QStringLiteral("/data/one;/data/two"));
    QCOMPARE(rig.Core().rules.size(), size_t(1));
    // The window is shown first because widgets of a hidden window never report themselves
    // visible. With ShowMainToolbar 0 neither toolbar appears.
    rig.frame->show();
    QVERIFY(!test::LargeToolBar(*rig.frame)->isVisible());
    QVERIFY(!test::SmallToolBar(*rig.frame)->isVisible());
  }

  void saveAndLoadReportKeepTheFilteredList() {
    FrameRig rig;
    auto& core = rig.Core();
    for (const char* name : {"a.txt", "b.doc", "c.txt", "d", "e.txt"})
      core.pool.Add(Change(engine::ChangeType::kCreated, rig.folder / name));
    core.pool.Add(Change(engine::ChangeType::kRemoved, rig.folder / "c.txt"));
    QVERIFY(rig.WaitForRows(6));

    // Narrow the list to the text files, as a double click does.
    test::CategoryBox(*rig.frame)->setCurrentIndex(0);
    // With category index 0, the tree's first top-level item has one child per extension, labelled
    // with its count.
    auto& tree = rig.frame->LeftView();
    QTreeWidgetItem* txt = nullptr;
    for (int i = 0; i < tree.topLevelItem(0)->childCount(); ++i)
      if (tree.topLevelItem(0)->child(i)->text(0) == "txt(4)")
        txt = tree.topLevelItem(0)->child(i);
    QVERIFY(txt);
    tree.ApplyFilterOf(txt);
    QCOMPARE(rig.frame->ListView().RowCount(), size_t(4));

    const std::string report = rig.folder / "run.rpt";
    rig.dialogs.next = QString::fromStdString(report);
    rig.frame->RunCommand(ID_FILE_SAVE_REPORT);
    QVERIFY(fs::exists(report));

    // Everything changes before the report comes back.
    core.pool.ResetFilter();
    core.pool.Add(
        Change(engine::ChangeType::kCreated, rig.folder / "later.bin"));
    QVERIFY(rig.WaitDrained());
    test::CategoryBox(*rig.frame)->setCurrentIndex(1);

    rig.frame->RunCommand(ID_FILE_LOAD_REPORT);
    QVERIFY(rig.WaitForRows(4));
    // Loading restores the extension filter saved with the report, not only its rows.
    QCOMPARE(core.pool.FilterKind(), engine::FilterKind::kExtension);
    QCOMPARE(core.pool.FilterValue(), std::string("txt"));
    QCOMPARE(core.pool.Count(), size_t(4));
    const char* const expected[][2] = {{"Created", "a.txt"},
                                       {"Created", "c.txt"},
                                       {"Created", "e.txt"},
                                       {"Removed", "c.txt"}};
    for (size_t row = 0; row < 4; ++row) {
      QCOMPARE(rig.frame->ListView().Text(row, 0),
               std::string(expected[row][0]));
      QCOMPARE(rig.frame->ListView().Text(row, 3),
               std::string(expected[row][1]));
    }
    // Under category 1 the tree counts by change type: a, c and e created, and c removed.
    QCOMPARE(tree.NodeLabels(), (QStringList{"Created(3)", "Removed(1)"}));
    // Loading a report leaves the update thread running.
    QVERIFY(core.updater.IsRunning());
  }

  void saveReportPrunesTheReportFolder() {
    FrameRig rig;
    auto& advanced = rig.Core().settings.Advanced;
    advanced.ReportFolder = rig.folder / "reports";
    // Four old reports plus the new one are one too many for a limit of 4. So old0, written first,
    // is deleted. That leaves old1 to old3 and new.rpt, four .rpt files.
    advanced.KeepReportFiles = 4;  // keep the last 3
    fs::create_directory(advanced.ReportFolder);
    for (int i = 0; i < 4; ++i) {
      test::WriteFile(
          advanced.ReportFolder + "/old" + std::to_string(i) + ".rpt", "x");
      // The pause between writes gives each file a later modification time than the one before, so
      // the pruning has a definite oldest file.
      QTest::qWait(1100 / 4);
    }
    rig.dialogs.next =
        QString::fromStdString(advanced.ReportFolder + "/new.rpt");
    rig.frame->RunCommand(ID_FILE_SAVE_REPORT);
    QVERIFY(fs::exists(advanced.ReportFolder + "/new.rpt"));
    QVERIFY(!fs::exists(advanced.ReportFolder + "/old0.rpt"));
    size_t count = 0;
    for (auto& entry : fs::directory_iterator(advanced.ReportFolder))
      count += entry.path().extension() == ".rpt";
    QCOMPARE(count, size_t(4));

    // Outside the report folder nothing is deleted.
    rig.dialogs.next = QString::fromStdString(rig.folder / "elsewhere.rpt");
    // This save lands outside ReportFolder, so old1, now the oldest there, stays.
    rig.frame->RunCommand(ID_FILE_SAVE_REPORT);
    QVERIFY(fs::exists(advanced.ReportFolder + "/old1.rpt"));
  }

  // A save that cannot be written says so once in the message log, naming
  // the file; nothing else is left behind.
  void failedSavesAreLogged() {
    const struct {
      int command;
      const char* text;
    } cases[] = {
        {ID_FILE_SAVE_REPORT, "SaveReport:The report file cannot be written!"},
        {ID_FILE_BACKUP_CONFIGURATION,
         "Configuration:The configuration file cannot be written!"},
    };
    for (const auto& c : cases) {
      FrameRig rig;
      // The "missing" folder is never created, so the write fails for both commands.
      const std::string path = rig.folder / "missing/file";
      rig.dialogs.next = QString::fromStdString(path);
      rig.frame->RunCommand(c.command);
      const auto entries = rig.Core().log.Entries();
      QCOMPARE(entries.size(), size_t(1));
      const std::string& text = entries[0].text;
      // An rfind starting at position 0 checks that the log text begins with the expected prefix.
      QVERIFY2(text.rfind(c.text, 0) == 0, text.c_str());
      QVERIFY2(text.find(path) != std::string::npos, text.c_str());
      // The failed write must not have created the missing folder.
      QVERIFY(!fs::exists(rig.folder / "missing"));
    }
  }
};

QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
