// The main window: start-up, menus and toolbars, monitoring commands and
// their enable rules, the stop-first question, the File menu commands, the
// tray and shutdown.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "app/about_box.h"
#include "app/action_console.h"
#include "app/commands.h"
#include "app/left_view.h"
#include "app/message_console.h"
#include "app/quellwatch_app.h"
#include "frame_fixture.h"
#include "frame_parts.h"

using namespace qw;
using namespace qw::app;
using qw::test::Change;
using qw::test::FrameRig;

namespace {

// Flattens a menu into one string per entry so its whole layout (order, accelerators, separators
// and ids) is checked in one QCOMPARE: a separator gives "-", any other action gives its text, "="
// and its "commandId" property; for example "&Save Report" with id 32776 gives "&Save
// Report=32776". An action without the property still yields its text followed by "=", because an
// invalid QVariant converts to an empty string.
QStringList MenuTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions())
    texts << (action->isSeparator()
                  ? QStringLiteral("-")
                  : action->text() + QLatin1Char('=') +
                        action->property("commandId").toString());
  return texts;
}

// Looks up the button the toolbar built for the action; false when the action has no button on
// that bar, so a missing button fails a check the same way a disabled one does.
bool ToolButtonEnabled(QToolBar* bar, QAction* action) {
  QWidget* button = bar->widgetForAction(action);
  return button && button->isEnabled();
}

}  // namespace

// Qt Test runs each private slot as one case, in declaration order; every slot except the _data
// table builds its own FrameRig, so no window, settings or recorded prompts carry over from one
// case to the next.
class FrameTest : public QObject {
  Q_OBJECT

 private slots:
  // A rig with no configuration hook shows the defaults: large toolbar shown and small one hidden,
  // category 1, empty tree and list, both consoles hidden, the updater running while the watcher
  // stays stopped.
  void firstStartWithoutConfiguration() {
    FrameRig rig;
    auto& frame = *rig.frame;
    QCOMPARE(frame.windowTitle(), QStringLiteral("Quellwatch"));
    QVERIFY(!frame.windowIcon().isNull());
    // Child widgets report isVisible() only once their top-level window is shown, so the window
    // must be exposed before the toolbar checks mean anything.
    frame.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(test::LargeToolBar(frame)->isVisible());
    QVERIFY(!test::SmallToolBar(frame)->isVisible());
    QVERIFY(test::CategoryBar(frame)->isVisible());
    QCOMPARE(test::LargeToolBar(frame)->iconSize(), QSize(48, 48));
    QCOMPARE(test::SmallToolBar(frame)->iconSize(), QSize(16, 16));
    // Index 1 is the second entry of the category list checked in menusCarryTheirCommands; the
    // tree's single root node carries the same text and has no children yet.
    QCOMPARE(test::CategoryBox(frame)->currentIndex(), 1);
    QCOMPARE(test::CategoryBox(frame)->currentText(),
             QStringLiteral("Categorize By Change Type"));
    QCOMPARE(frame.LeftView().topLevelItemCount(), 1);
    QCOMPARE(frame.LeftView().topLevelItem(0)->text(0),
             QStringLiteral("Categorize By Change Type"));
    QCOMPARE(frame.LeftView().topLevelItem(0)->childCount(), 0);
    QCOMPARE(frame.ListView().RowCount(), size_t(0));
    QVERIFY(test::WatchedFoldersBox(frame)->isReadOnly());
    QCOMPARE(test::WatchedFoldersBox(frame)->text(), QString());
    QCOMPARE(test::OptionsButton(frame)->text(),
             QStringLiteral("&Basic Options "));
    QVERIFY(!test::MessageConsole(frame)->isVisible());
    QVERIFY(!test::ActionConsole(frame)->isVisible());
    // The updater runs from creation, independently of monitoring, which is still stopped here.
    QVERIFY(rig.Core().updater.IsRunning());
    QCOMPARE(rig.Core().watcher.State(), engine::WatcherState::kStopped);

    // Start with an empty folder list is refused: one warning goes through the prompter's "told"
    // record, which keeps messages that ask nothing, and the watcher state does not change.
    frame.Action(ID_MONITOR_START)->trigger();
    QCOMPARE(rig.prompter.told.size(), size_t(1));
    QCOMPARE(rig.prompter.told[0].text,
             QStringLiteral("Please input directories to monitor!"));
    QCOMPARE(rig.prompter.told[0].icon, QMessageBox::Warning);
    QCOMPARE(rig.Core().watcher.State(), engine::WatcherState::kStopped);
  }

  // The load hook runs during construction with the configuration path; what it sets (two folders,
  // main toolbar off) must then show in the window before it is ever displayed.
  void configurationLoadedAtCreation() {
    std::string loaded;
    FrameRig rig([&](FrameOptions& options) {
      options.hooks.loadConfiguration = [&](CMainFrame& frame,
                                            const std::string& path) {
        loaded = path;
        frame.Core().SetWatchedFolders({"/a", "/b c"});
        frame.Core().settings.Advanced.ShowMainToolbar = 0;
        return true;
      };
    });
    // The user's file: there is none beside the program.
    QCOMPARE(loaded, rig.ConfigFile());
    // The folders are joined with ';' and the space inside "/b c" is kept as it is, so {"/a", "/b
    // c"} gives "/a;/b c".
    QCOMPARE(test::WatchedFoldersBox(*rig.frame)->text(),
             QStringLiteral("/a;/b c"));
    rig.frame->show();
    QVERIFY(!test::LargeToolBar(*rig.frame)->isVisible());
    QVERIFY(!test::SmallToolBar(*rig.frame)->isVisible());
    // With the main toolbar turned off neither bar shows, and Switch Layout, which swaps the two
    // bars, is disabled.
    QVERIFY(!rig.frame->Action(ID_VIEW_SWITCH_LAYOUT)->isEnabled());
  }

  void menusCarryTheirCommands() {
    FrameRig rig;
    QList<QMenu*> menus;
    // Each top-level entry of the menu bar holds one submenu; the four titles and their contents
    // are compared in order.
    for (QAction* action : rig.frame->menuBar()->actions())
      menus << action->menu();
    QCOMPARE(menus.size(), 4);
    QCOMPARE(menus[0]->title(), QStringLiteral("&File"));
    QCOMPARE(MenuTexts(menus[0]),
             (QStringList{"&Load Report=32775", "&Save Report=32776", "-",
                          "&Backup Configuration=32818",
                          "&Restore Configuration=32778", "-", "E&xit=57665"}));
    QCOMPARE(menus[1]->title(), QStringLiteral("&Monitor"));
    QCOMPARE(MenuTexts(menus[1]),
             (QStringList{"&Start Monitor=32784", "S&top Monitor=32785",
                          "&Pause Monitor=32786", "&Reset Monitor=32787"}));
    QCOMPARE(menus[2]->title(), QStringLiteral("&View"));
    QCOMPARE(MenuTexts(menus[2]),
             (QStringList{"Switch &Layout=32792", "&Message Console=32811", "-",
                          "&Basic Options=32773", "A&dvanced Options=32774",
                          "-", "&Actions=32788"}));
    QCOMPARE(menus[3]->title(), QStringLiteral("&Help"));
    QCOMPARE(MenuTexts(menus[3]),
             (QStringList{
                 "&About Quellwatch...=57664", "-", "View &Online Help=32779",
                 "View &Release Notes=32780", "&Product Web Page=32781", "-",
                 "&Check For Updates=32783"}));
    // The tray menu reuses the four monitor commands followed by Exit; its text "&Exit" differs
    // from the File menu's "E&xit" while the id is the same.
    QCOMPARE(MenuTexts(test::TrayMenu(*rig.frame)),
             (QStringList{"&Start Monitor=32784", "S&top Monitor=32785",
                          "&Pause Monitor=32786", "&Reset Monitor=32787", "-",
                          "&Exit=57665"}));
    // Both toolbars: the same buttons in the same order, each with an image.
    for (QToolBar* bar :
         {test::SmallToolBar(*rig.frame), test::LargeToolBar(*rig.frame)}) {
      QStringList ids;
      for (QAction* action : bar->actions()) {
        ids << (action->isSeparator()
                    ? QStringLiteral("-")
                    : action->property("commandId").toString());
        if (!action->isSeparator()) QVERIFY(!action->icon().isNull());
      }
      // Toolbar order differs from the Monitor menu: Start, Pause, Stop, Reset, then the view and
      // file commands in two separated groups.
      QCOMPARE(ids, (QStringList{"32784", "32786", "32785", "32787", "-",
                                 "32792", "32811", "32788", "-", "32818",
                                 "32778", "32776", "32775"}));
    }
    // Actions are named "cmd_" plus their id, so they can be found by object name as well.
    QVERIFY(rig.frame->findChild<QAction*>("cmd_32784"));
    QStringList categories;
    for (int i = 0; i < test::CategoryBox(*rig.frame)->count(); ++i) {
      categories << test::CategoryBox(*rig.frame)->itemText(i);
      // Every category entry must carry an icon as well as its text.
      QVERIFY(!test::CategoryBox(*rig.frame)->itemIcon(i).isNull());
    }
    QCOMPARE(
        categories,
        (QStringList{"Categorize By Extension", "Categorize By Change Type",
                     "Categorize By File Size", "Categorize By User Name"}));
  }

  void monitorCommandsAndTheirEnableStates() {
    FrameRig rig;
    auto& frame = *rig.frame;
    rig.Core().SetWatchedFolders({rig.folder.path()});
    frame.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.RunCommand(ID_VIEW_SWITCH_LAYOUT);  // the small bar too is checked
    struct Expect {
      engine::WatcherState state;
      bool start, stop, pause, reset;
    };
    // For each state the check covers the watcher itself and, for each of the four commands, the
    // action's enabled flag, its small-toolbar button and its presence in the tray menu as the
    // very same QAction object, so one enable rule drives menu, toolbar and tray together.
    auto check = [&](const Expect& e) {
      QCOMPARE(rig.Core().watcher.State(), e.state);
      const std::pair<int, bool> rules[] = {{ID_MONITOR_START, e.start},
                                            {ID_MONITOR_STOP, e.stop},
                                            {ID_MONITOR_PAUSE, e.pause},
                                            {ID_MONITOR_RESET, e.reset}};
      QList<QAction*> tray = test::TrayMenu(frame)->actions();
      for (auto [id, enabled] : rules) {
        QAction* action = frame.Action(id);
        QCOMPARE(action->isEnabled(), enabled);
        QCOMPARE(ToolButtonEnabled(test::SmallToolBar(frame), action), enabled);
        QVERIFY(tray.contains(action));
      }
      // Emitting aboutToShow makes the frame run whatever refresh it hooks to the tray menu; Start
      // there must still agree with the expected state afterwards.
      emit test::TrayMenu(frame)->aboutToShow();
      for (QAction* action : tray)
        if (action->property("commandId").toInt() == ID_MONITOR_START)
          QCOMPARE(action->isEnabled(), e.start);
    };
    // Stopped allows only Start; Running disables Start only; Paused re-enables Start, which then
    // resumes, and disables Pause.
    check({engine::WatcherState::kStopped, true, false, false, false});
    frame.Action(ID_MONITOR_START)->trigger();
    check({engine::WatcherState::kRunning, false, true, true, true});
    frame.Action(ID_MONITOR_PAUSE)->trigger();
    check({engine::WatcherState::kPaused, true, true, false, true});
    frame.Action(ID_MONITOR_START)->trigger();  // resumes, no message
    check({engine::WatcherState::kRunning, false, true, true, true});
    frame.Action(ID_MONITOR_STOP)->trigger();
    check({engine::WatcherState::kStopped, true, false, false, false});
    // A folder was set, so none of these transitions produced a warning.
    QVERIFY(rig.prompter.told.empty());
  }

  void resetWhilePausedEmptiesTheViewsAndRuns() {
    FrameRig rig;
    auto& frame = *rig.frame;
    rig.Core().SetWatchedFolders({rig.folder.path()});
    frame.RunCommand(ID_MONITOR_START);
    // Five Created changes go straight into the pool; WaitForRows waits for them to reach the
    // list.
    for (int i = 0; i < 5; ++i)
      rig.Core().pool.Add(
          Change(engine::ChangeType::kCreated, "/d/f" + std::to_string(i)));
    QVERIFY(rig.WaitForRows(5));
    // A change-type filter is set before Reset so the test can show that Reset clears rows, pool,
    // tree nodes and statistics but keeps the filter.
    rig.Core().pool.SetFilter(engine::FilterKind::kChangeType, "1");
    frame.RunCommand(ID_MONITOR_PAUSE);
    frame.RunCommand(ID_MONITOR_RESET);
    // Reset from Paused leaves monitoring running rather than paused.
    QCOMPARE(rig.Core().watcher.State(), engine::WatcherState::kRunning);
    QCOMPARE(frame.ListView().RowCount(), size_t(0));
    QCOMPARE(rig.Core().pool.Count(), size_t(0));
    QCOMPARE(frame.LeftView().topLevelItem(0)->childCount(), 0);
    QVERIFY(rig.Core().statistics.Read().byChangeType.empty());
    QVERIFY(rig.Core().updater.IsRunning());
    // The list filter stays; new changes flow again.
    QCOMPARE(rig.Core().pool.FilterKind(), engine::FilterKind::kChangeType);
    rig.Core().pool.Add(Change(engine::ChangeType::kCreated, "/d/after"));
    QVERIFY(rig.WaitForRows(1));
    // Tree counts restart after Reset: one new Created change reads "Created(1)", not
    // "Created(6)".
    QCOMPARE(frame.LeftView().NodeLabels(), QStringList{"Created(1)"});
  }

  // When the store is full the window says so once, with the way on, and
  // nothing else changes; Reset makes room and a later fill is told again.
  void aFullStoreIsToldOnce() {
    FrameRig rig;
    auto& core = rig.Core();
    // A cap of 3 means six adds leave three rows and produce a single store-full log entry, not
    // three.
    core.settings.Advanced.KeppNumInMemory = 3;
    for (int i = 0; i < 6; ++i)
      core.pool.Add(
          Change(engine::ChangeType::kCreated, "/d/f" + std::to_string(i)));
    QVERIFY(rig.WaitForRows(3));
    // The message console fills asynchronously, hence the retrying compare.
    QTRY_COMPARE(test::MessageConsole(*rig.frame)->RowCount(), 1);
    const auto entries = core.log.Entries();
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries[0].text, std::string(kStoreFullMessage));
    QCOMPARE(rig.frame->ListView().RowCount(), size_t(3));

    // Monitoring is started so Reset runs from the running state; Reset empties the pool, five
    // more adds fill it back to 3, and a second store-full entry brings the log to 2.
    core.SetWatchedFolders({rig.folder.path()});
    rig.frame->RunCommand(ID_MONITOR_START);
    rig.frame->RunCommand(ID_MONITOR_RESET);
    for (int i = 0; i < 5; ++i)
      core.pool.Add(
          Change(engine::ChangeType::kCreated, "/d/g" + std::to_string(i)));
    QVERIFY(rig.WaitForRows(3));
    QTRY_COMPARE(core.log.Count(), size_t(2));
    rig.frame->RunCommand(ID_MONITOR_STOP);
  }

  void changesReachTreeListAndRulesInOrder() {
    FrameRig rig;
    auto& core = rig.Core();
    // Two rules fire for one change, in list order: a command that
    // succeeds and one that fails.
    core.actions.push_back(
        std::make_unique<rules::CCommandAction>("first", "true", "", ""));
    core.actions.push_back(
        std::make_unique<rules::CCommandAction>("second", "exit 3", "", ""));
    // Both rules use the same pattern; among the names f0 to f199 only f3 ends with "f3", and the
    // two expected result rows show each rule ran once, in list order.
    core.rules.push_back({rules::kObjectFileName, rules::kOperatorMatch, ".*f3",
                          core.actions[0].get(), "one"});
    core.rules.push_back({rules::kObjectFileName, rules::kOperatorMatch, ".*f3",
                          core.actions[1].get(), "two"});
    std::vector<std::string> seen;
    // changeDispatched is counted once per change; the strings pushed only serve to count.
    QObject::connect(rig.frame.get(), &CMainFrame::changeDispatched,
                     [&] { seen.push_back(std::to_string(seen.size())); });
    // All 200 changes must reach the list in the order added (column 3 holds the file name), and
    // the tree aggregates them into one node, "Created(200)".
    for (int i = 0; i < 200; ++i)
      core.pool.Add(
          Change(engine::ChangeType::kCreated, "/d/f" + std::to_string(i)));
    QVERIFY(rig.WaitForRows(200));
    QCOMPARE(seen.size(), size_t(200));
    for (size_t i = 0; i < 200; ++i)
      QCOMPARE(rig.frame->ListView().Text(i, 3), "f" + std::to_string(i));
    QCOMPARE(rig.frame->LeftView().NodeLabels(), QStringList{"Created(200)"});
    auto rows = core.actionResults.Rows();
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].name, std::string("first"));
    QCOMPARE(rows[0].result, std::string("Succcess"));
    QCOMPARE(rows[1].name, std::string("second"));
    QCOMPARE(rows[1].result, std::string("Fail"));
    // Both actions ran for the same change, so their result rows carry the same date.
    QCOMPARE(rows[0].date, rows[1].date);
    QCOMPARE(test::ActionConsole(*rig.frame)->RowCount(), 2);
    QCOMPARE(test::ActionConsole(*rig.frame)->RowText(1, 0),
             QStringLiteral("second"));
  }

  // Every command here must ask to stop monitoring first; asksForFile marks the ones that continue
  // to a file dialog, while the others continue to a hook.
  void stopFirstGuard_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("asksForFile");
    QTest::newRow("load report") << int(ID_FILE_LOAD_REPORT) << true;
    QTest::newRow("save report") << int(ID_FILE_SAVE_REPORT) << true;
    QTest::newRow("backup") << int(ID_FILE_BACKUP_CONFIGURATION) << true;
    QTest::newRow("restore") << int(ID_FILE_RESTORE_CONFIGURATION) << true;
    QTest::newRow("basic options") << int(ID_VIEW_BASIC_OPTIONS) << false;
    // The Options button's command is guarded like the Basic Options menu entry.
    QTest::newRow("options button") << int(IDC_OPTIONS) << false;
    QTest::newRow("advanced options") << int(ID_VIEW_ADVANCED_OPTIONS) << false;
    QTest::newRow("check for updates")
        << int(ID_HELP_CHECK_FOR_UPDATES) << false;
  }

  void stopFirstGuard() {
    QFETCH(int, command);
    QFETCH(bool, asksForFile);
    int hookRuns = 0;
    FrameRig rig([&](FrameOptions& options) {
      // One counter is shared by the three hooks, so hookRuns counts a run of any of them.
      auto count = [&](CMainFrame&) { ++hookRuns; };
      options.hooks.basicOptions = count;
      options.hooks.advancedOptions = count;
      options.hooks.checkForUpdates = count;
    });
    // With a site to ask (the hook asks nothing).
    test::ScopedVariable site("QUELLWATCH_SITE", "http://127.0.0.1:9");
    rig.Core().SetWatchedFolders({rig.folder.path()});
    for (engine::WatcherState state :
         {engine::WatcherState::kRunning, engine::WatcherState::kPaused}) {
      // Each pass starts monitoring, and pauses it on the second pass, so the guard is checked in
      // both the running and the paused state; the records are cleared for the pass.
      rig.frame->RunCommand(ID_MONITOR_START);
      if (state == engine::WatcherState::kPaused)
        rig.frame->RunCommand(ID_MONITOR_PAUSE);
      rig.prompter.asked.clear();
      rig.dialogs.requests.clear();
      hookRuns = 0;

      // Answering No asks once, leaves the state as it was, opens no dialog and runs no hook.
      rig.prompter.answer = QMessageBox::No;
      rig.frame->RunCommand(command);
      QCOMPARE(rig.prompter.asked.size(), size_t(1));
      QCOMPARE(rig.prompter.asked[0].text,
               QStringLiteral("Quellwatch is running, Stop it?"));
      QCOMPARE(rig.prompter.asked[0].icon, QMessageBox::Question);
      QCOMPARE(rig.prompter.asked[0].buttons,
               QMessageBox::Yes | QMessageBox::No);
      QCOMPARE(rig.Core().watcher.State(), state);
      QVERIFY(rig.dialogs.requests.empty());
      QCOMPARE(hookRuns, 0);

      // Answering Yes stops the watcher, then the command goes on: one file-dialog request for
      // file commands, or one hook run for the others; Start becomes enabled again.
      rig.prompter.answer = QMessageBox::Yes;
      rig.frame->RunCommand(command);
      QCOMPARE(rig.prompter.asked.size(), size_t(2));
      QCOMPARE(rig.Core().watcher.State(), engine::WatcherState::kStopped);
      QCOMPARE(rig.dialogs.requests.size(), size_t(asksForFile ? 1 : 0));
      QCOMPARE(hookRuns, asksForFile ? 0 : 1);
      QVERIFY(rig.frame->Action(ID_MONITOR_START)->isEnabled());
    }
    // Stopped: no question.
    rig.prompter.asked.clear();
    // After the loop the watcher is stopped, so the command runs without a question.
    rig.frame->RunCommand(command);
    QVERIFY(rig.prompter.asked.empty());
  }

  void reportCommandsUseTheirDialogs() {
    std::vector<std::string> saved, loaded, pruned;
    FrameRig rig([&](FrameOptions& options) {
      options.hooks.saveReport = [&](CMainFrame&, const std::string& path,
                                     std::string&) {
        saved.push_back(path);
        return true;
      };
      options.hooks.loadReport = [&](CMainFrame&, const std::string& path) {
        loaded.push_back(path);
        return true;
      };
      options.hooks.pruneReports = [&](CMainFrame&, const std::string& f) {
        pruned.push_back(f);
      };
    });
    auto& advanced = rig.Core().settings.Advanced;
    advanced.ReportFolder = rig.folder / "reports";

    // An empty dialog result means the user cancelled: nothing is saved or pruned, but the request
    // is still recorded, so its folder, suffix, filters and proposed name can be checked.
    rig.dialogs.next = QString();  // cancelled: nothing happens
    rig.frame->RunCommand(ID_FILE_SAVE_REPORT);
    QVERIFY(saved.empty() && pruned.empty());
    const auto& request = rig.dialogs.requests.back();
    QVERIFY(request.save);
    QCOMPARE(request.folder, QString::fromStdString(advanced.ReportFolder));
    QCOMPARE(request.defaultSuffix, QStringLiteral("rpt"));
    QCOMPARE(request.filters,
             (QStringList{"Report Files (*.rpt)", "All Files (*)"}));
    // The proposed name is "Quellwatch Report-", six hyphen-separated date and time fields and
    // ".rpt"; all fields except the year may have one or two digits, so unpadded values are
    // accepted.
    QVERIFY(std::regex_match(
        request.proposedName.toStdString(),
        std::regex(
            R"(Quellwatch Report-\d{4}-\d{1,2}-\d{1,2}-\d{1,2}-\d{1,2}-\d{1,2}\.rpt)")));

    // Inside the report folder (also a sibling that extends its name): pruned.
    for (std::string path :
         {advanced.ReportFolder + "/r.rpt",
          advanced.ReportFolder + "-old/r.rpt", rig.folder / "elsewhere.rpt"}) {
      // Each save passes the chosen path to the hook; pruning happens only for the first two
      // paths, and the prune hook receives the report folder itself, not the saved file.
      rig.dialogs.next = QString::fromStdString(path);
      rig.frame->RunCommand(ID_FILE_SAVE_REPORT);
      QCOMPARE(saved.back(), path);
    }
    // Of three saves only two triggered a prune, the one elsewhere in the temporary folder did
    // not.
    QCOMPARE(pruned.size(), size_t(2));
    QCOMPARE(pruned[0], advanced.ReportFolder);

    // Loading uses an open dialog with neither a start folder nor a proposed name, and does not
    // stop the updater.
    rig.dialogs.next = QString::fromStdString(rig.folder / "r.rpt");
    rig.frame->RunCommand(ID_FILE_LOAD_REPORT);
    QCOMPARE(loaded, std::vector<std::string>{rig.folder / "r.rpt"});
    const auto& open = rig.dialogs.requests.back();
    QVERIFY(!open.save);
    QVERIFY(open.folder.isEmpty() && open.proposedName.isEmpty());
    QVERIFY(rig.Core().updater.IsRunning());
  }

  void configurationCommandsUseTheirDialogs() {
    std::vector<std::string> saved, loaded;
    FrameRig rig([&](FrameOptions& options) {
      options.hooks.saveConfiguration =
          [&](CMainFrame&, const std::string& path, std::string&) {
            saved.push_back(path);
            return true;
          };
      options.hooks.loadConfiguration = [&](CMainFrame& frame,
                                            const std::string& path) {
        loaded.push_back(path);
        if (path.find("backup") != std::string::npos)
          frame.Core().SetWatchedFolders({"/restored"});
        return true;
      };
    });
    // Backup uses a save dialog with the "cfg" suffix and, unlike reports, proposes no file name.
    rig.dialogs.next = QString::fromStdString(rig.folder / "backup.cfg");
    rig.frame->RunCommand(ID_FILE_BACKUP_CONFIGURATION);
    QCOMPARE(saved, std::vector<std::string>{rig.folder / "backup.cfg"});
    auto request = rig.dialogs.requests.back();
    QVERIFY(request.save);
    QCOMPARE(request.defaultSuffix, QStringLiteral("cfg"));
    QCOMPARE(request.filters,
             (QStringList{"Config Files (*.cfg)", "All Files (*)"}));
    QVERIFY(request.proposedName.isEmpty());

    // next is not set again, and the comparison below shows the restore dialog returns the backup
    // path once more.
    rig.frame->RunCommand(ID_FILE_RESTORE_CONFIGURATION);
    QCOMPARE(loaded.back(), rig.folder / "backup.cfg");
    QVERIFY(!rig.dialogs.requests.back().save);
    // After the load hook changes the folders, the watched-folders box shows the restored list.
    QCOMPARE(test::WatchedFoldersBox(*rig.frame)->text(),
             QStringLiteral("/restored"));
  }

  // Each Switch Layout swaps which toolbar is visible; two switches return to the large bar, and
  // the category bar stays visible throughout.
  void switchLayoutSwapsTheToolbars() {
    FrameRig rig;
    rig.frame->show();
    QVERIFY(test::LargeToolBar(*rig.frame)->isVisible());
    rig.frame->RunCommand(ID_VIEW_SWITCH_LAYOUT);
    QVERIFY(!test::LargeToolBar(*rig.frame)->isVisible());
    QVERIFY(test::SmallToolBar(*rig.frame)->isVisible());
    rig.frame->RunCommand(ID_VIEW_SWITCH_LAYOUT);
    QVERIFY(test::LargeToolBar(*rig.frame)->isVisible());
    QVERIFY(!test::SmallToolBar(*rig.frame)->isVisible());
    QVERIFY(test::CategoryBar(*rig.frame)->isVisible());
  }

  void helpCommands() {
    std::vector<QUrl> opened;
    FrameRig rig([&](FrameOptions& options) {
      options.hooks.openUrl = [&](const QUrl& url) { opened.push_back(url); };
    });
    const int pages[] = {ID_HELP_ONLINE_HELP, ID_HELP_RELEASE_NOTES,
                         ID_HELP_PRODUCT_WEB_PAGE};
    // Without an update site the pages are off and open nothing.
    rig.frame->UpdateCommandUi();
    for (int page : pages) {
      QVERIFY(!rig.frame->Action(page)->isEnabled());
      rig.frame->RunCommand(page);
    }
    QVERIFY(opened.empty());

    // With a site set, each page opens a fixed file name appended to the site address, as the
    // three comparisons below show.
    qputenv("QUELLWATCH_SITE", "http://127.0.0.1:8765/");
    rig.frame->UpdateCommandUi();
    for (int page : pages) {
      QVERIFY(rig.frame->Action(page)->isEnabled());
      rig.frame->RunCommand(page);
    }
    // The variable is removed before the comparisons, so a failing check cannot leave it set for
    // later cases.
    qunsetenv("QUELLWATCH_SITE");
    QCOMPARE(opened.size(), size_t(3));
    QCOMPARE(opened[0].toString(),
             QStringLiteral("http://127.0.0.1:8765/Online_Help.html"));
    QCOMPARE(opened[1].toString(),
             QStringLiteral("http://127.0.0.1:8765/news.htm"));
    QCOMPARE(opened[2].toString(),
             QStringLiteral("http://127.0.0.1:8765/home.htm"));
    // About goes through the prompter's counter rather than showing a dialog.
    rig.frame->RunCommand(ID_APP_ABOUT);
    QCOMPARE(rig.prompter.abouts, 1);

    // The about dialog is built directly to check its title and the label named "versionText".
    AboutDlg about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About Quellwatch"));
    auto* text = about.findChild<QLabel*>("versionText");
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("Quellwatch Version 1.1.0.0"));
  }

  void checkForUpdatesReportsAnUnreachableSite() {
    FrameRig rig;
    // A loopback port nobody listens on.
    qputenv("QUELLWATCH_SITE", "http://127.0.0.1:9");
    rig.Core().SetWatchedFolders({rig.folder.path()});
    rig.frame->RunCommand(ID_MONITOR_START);
    // Yes to the stop question stops monitoring; the update check then fails to connect and
    // reports exactly one critical message.
    rig.prompter.answer = QMessageBox::Yes;
    rig.frame->RunCommand(ID_HELP_CHECK_FOR_UPDATES);
    // Removed before the checks, so a failure cannot leak the site into later cases.
    qunsetenv("QUELLWATCH_SITE");
    // One stop question (the window's), then the failure.
    QCOMPARE(rig.prompter.asked.size(), size_t(1));
    QCOMPARE(rig.Core().watcher.State(), engine::WatcherState::kStopped);
    QCOMPARE(rig.prompter.told.size(), size_t(1));
    QCOMPARE(rig.prompter.told[0].icon, QMessageBox::Critical);
    QCOMPARE(rig.prompter.told[0].text,
             QStringLiteral("Quellwatch upgrade failed! Please check the "
                            "network connection and proxy server settings!"));
  }

  void minimiseGoesToTheTrayWhenThereIsOne() {
    FrameRig rig([](FrameOptions& options) {
      // The override reports a tray without needing a desktop tray host.
      options.trayAvailable = [] { return true; };
    });
    auto& frame = *rig.frame;
    frame.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // MinimizeFromSystem hides the window into the tray; hiding may be deferred, hence the
    // retrying check.
    frame.MinimizeFromSystem();
    QTRY_VERIFY(!frame.isVisible());
    QVERIFY(frame.InTray());
    QVERIFY(test::TrayIcon(frame)->isVisible());
    QCOMPARE(test::TrayIcon(frame)->toolTip(), QStringLiteral("Quellwatch"));
    QCOMPARE(test::TrayIcon(frame)->contextMenu(), test::TrayMenu(frame));
    // Activation does not bring it back; the icon's click does.
    QCoreApplication::processEvents();
    QVERIFY(!frame.isVisible());
    // A Trigger click brings the window back maximized, as it was before, and hides the icon;
    // DoubleClick does the same below.
    emit test::TrayIcon(frame)->activated(QSystemTrayIcon::Trigger);
    QVERIFY(frame.isVisible());
    QVERIFY(frame.isMaximized());
    QVERIFY(!frame.InTray());
    QVERIFY(!test::TrayIcon(frame)->isVisible());
    frame.MinimizeFromSystem();
    QTRY_VERIFY(!frame.isVisible());
    emit test::TrayIcon(frame)->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(frame.isVisible() && frame.isMaximized());
  }

  void minimiseIsPlainWithoutATray() {
    FrameRig rig;
    auto& frame = *rig.frame;
    frame.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // With no tray the window is only minimized: it does not go into the tray and the icon stays
    // hidden.
    frame.MinimizeFromSystem();
    QCoreApplication::processEvents();
    QVERIFY(!frame.InTray());
    QVERIFY(!test::TrayIcon(frame)->isVisible());
    QVERIFY(frame.isMinimized());
  }

  void startMinimizedEndsInTheTray() {
    FrameRig rig([](FrameOptions& options) {
      options.trayAvailable = [] { return true; };
      options.hooks.loadConfiguration = [](CMainFrame& frame,
                                           const std::string&) {
        // A loaded StartMinimized setting makes even a maximized show end in the tray.
        frame.Core().settings.Advanced.StartMinimized = 1;
        return true;
      };
    });
    rig.frame->showMaximized();
    QTRY_VERIFY(rig.frame->InTray());
    QTRY_VERIFY(!rig.frame->isVisible());
  }

  void closingWhileChangesFlow() {
    // The rig lives on the heap so it can be destroyed inside the timed window by rig.reset().
    auto rig = std::make_unique<FrameRig>();
    auto& core = rig->Core();
    // A very large cap keeps the store-full path out of this case.
    core.settings.Advanced.KeppNumInMemory = 1000000;
    core.SetWatchedFolders({rig->folder.path()});
    rig->frame->show();
    rig->frame->RunCommand(ID_MONITOR_START);
    std::atomic<bool> stop{false};
    std::atomic<int> added{0};
    // The producer touches only the pool and the log through these pointers, and is joined before
    // rig.reset(), so neither is destroyed while it runs.
    auto* pool = &core.pool;
    auto* log = &core.log;
    std::thread producer([&] {
      while (!stop) {
        pool->Add(Change(engine::ChangeType::kModified,
                         "/d/f" + std::to_string(added)));
        // Every 50th change also logs an error, so the message console receives updates while the
        // window closes.
        if (++added % 50 == 0) log->LogError("flowing");
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    // Waiting for over 100 rows makes sure the close happens in the middle of the flow.
    QTRY_VERIFY(rig->frame->ListView().RowCount() > 100);
    auto started = std::chrono::steady_clock::now();
    // Close succeeds without asking to stop, although monitoring runs, and stops both the updater
    // and the watcher while the producer is still adding.
    QVERIFY(rig->frame->close());
    QVERIFY(!core.updater.IsRunning());
    QCOMPARE(core.watcher.State(), engine::WatcherState::kStopped);
    QVERIFY(rig->prompter.asked.empty());
    stop = true;
    producer.join();
    rig.reset();
    // The clock started before close, so close, join and teardown together must finish within
    // three seconds; a hang during shutdown fails here.
    QVERIFY(std::chrono::steady_clock::now() - started <
            std::chrono::seconds(3));
  }
};

// QTEST_MAIN creates the application object and runs the slots; the moc include is needed because
// FrameTest is declared with Q_OBJECT inside this source file.
QTEST_MAIN(FrameTest)
#include "frame_test.moc"
