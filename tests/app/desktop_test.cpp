// What a desktop user expects of the window: menus worked from the keyboard,
// a sane window when un-maximised, the window as the last run left it, a
// change list that fills its view and names whole paths, and long commands
// that show they are working and can be cancelled.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <set>

#include "app/change_list_model.h"
#include "app/commands.h"
#include "app/left_view.h"
#include "app/window_state.h"
#include "config/report_file.h"
#include "frame_fixture.h"
#include "frame_parts.h"

using namespace qw;
using namespace qw::app;
using qw::test::Change;
using qw::test::FrameRig;
using qw::test::ScopedVariable;
using qw::test::TempDir;

namespace {

// The mnemonic letter of a caption ("S&top" gives 't'), 0 for none.
QChar Mnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return QChar();
}

// The captions of `actions` that share a mnemonic with an earlier one.
QStringList SharedMnemonics(const QList<QAction*>& actions) {
  std::map<QChar, QString> seen;
  QStringList clashes;
  for (QAction* action : actions) {
    if (action->isSeparator()) continue;
    QChar letter = Mnemonic(action->text());
    if (letter.isNull()) continue;
    auto [it, added] = seen.emplace(letter, action->text());
    if (!added) clashes << it->second + QStringLiteral(" / ") + action->text();
  }
  return clashes;
}

// A frame made as the program makes it, with the user's configuration
// folder given (the window state lives there).
struct Run {
  explicit Run(const std::string& configHome)
      : config("XDG_CONFIG_HOME", configHome.c_str()) {
    FrameOptions options;
    options.programFolder = QString::fromStdString(program.path());
    options.prompter = &prompter;
    options.fileDialogs = &dialogs;
    options.trayAvailable = [] { return false; };
    frame = std::make_unique<CMainFrame>(std::move(options));
  }
  ~Run() { frame.reset(); }

  TempDir program;
  ScopedVariable config;
  test::ScriptedPrompter prompter;
  test::ScriptedFileDialogs dialogs;
  std::unique_ptr<CMainFrame> frame;
};

QRect Available() {
  return QGuiApplication::primaryScreen()->availableGeometry();
}

// Writes a report of `count` changes to `path`.
void WriteReportOf(const std::string& path, int count) {
  ProgramCore core;
  core.settings.Advanced.KeppNumInMemory = count;
  for (int i = 0; i < count; ++i)
    core.pool.Add(Change(engine::ChangeType::kCreated,
                         "/nowhere/dir/file" + std::to_string(i) + ".txt"));
  QVERIFY(config::WriteReport(path, core.pool, {"T", 0, 0}));
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  // Alt+letter, then a letter, runs the item: no two items of one menu (nor
  // two menus of the bar) may share their letter, or the letter only
  // selects. The captions themselves stay as they are.
  void everyMenuHasDistinctMnemonics() {
    FrameRig rig;
    QList<QMenu*> menus;
    QMenuBar* bar = rig.frame->menuBar();
    QVERIFY2(SharedMnemonics(bar->actions()).isEmpty(),
             qPrintable(SharedMnemonics(bar->actions()).join(", ")));
    for (QAction* title : bar->actions()) menus << title->menu();
    menus << test::TrayMenu(*rig.frame);
    for (QMenu* menu : menus) {
      QStringList clashes = SharedMnemonics(menu->actions());
      QVERIFY2(clashes.isEmpty(),
               qPrintable(menu->title() + ": " + clashes.join(", ")));
    }
    QStringList captions;
    for (int id : {ID_MONITOR_START, ID_MONITOR_STOP, ID_VIEW_ADVANCED_OPTIONS,
                   ID_VIEW_ACTIONS})
      captions << rig.frame->Action(id)->text().remove(QLatin1Char('&'));
    QCOMPARE(captions, (QStringList{"Start Monitor", "Stop Monitor",
                                    "Advanced Options", "Actions"}));
  }

  // The letters work: in the Monitor menu and in the tray's menu, S starts
  // and T stops monitoring.
  void menuLettersRunTheirCommands_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("Monitor menu") << false;
    QTest::newRow("tray menu") << true;
  }

  void menuLettersRunTheirCommands() {
    QFETCH(bool, tray);
    FrameRig rig;
    rig.Core().SetWatchedFolders({rig.folder.path()});
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    QMenu* menu = tray ? test::TrayMenu(*rig.frame)
                       : rig.frame->menuBar()->actions()[1]->menu();
    auto press = [&](Qt::Key key) {
      menu->popup(rig.frame->mapToGlobal(QPoint(20, 20)));
      QVERIFY(QTest::qWaitForWindowExposed(menu));
      QTest::keyClick(menu, key);
      QTRY_VERIFY(!menu->isVisible());
    };
    press(Qt::Key_S);
    QCOMPARE(rig.Core().watcher.State(), engine::WatcherState::kRunning);
    press(Qt::Key_T);
    QCOMPARE(rig.Core().watcher.State(), engine::WatcherState::kStopped);
  }

  // Started maximised, then un-maximised: a window smaller than the screen,
  // centred, wholly (title bar included) on it.
  void unMaximiseGivesASaneWindow() {
    FrameRig rig;
    rig.frame->ShowOnStart();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    QTRY_VERIFY(rig.frame->isMaximized());
    rig.frame->showNormal();
    QTRY_VERIFY(!rig.frame->isMaximized());
    const QRect area = Available();
    const QRect frame = rig.frame->frameGeometry();
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())));
    QVERIFY(frame.width() <= area.width() * 9 / 10);
    QVERIFY(frame.height() <= area.height() * 9 / 10);
    QVERIFY(frame.width() >= area.width() / 2);
    QVERIFY(qAbs(frame.center().x() - area.center().x()) <= 2);
    QVERIFY(qAbs(frame.center().y() - area.center().y()) <= 2);
  }

  // Size, place, maximised state, category and column widths come back in
  // the next run; un-maximised the window takes its old place again.
  void theWindowComesBackAsItWasLeft() {
    TempDir home;
    const QRect area = Available();
    const QRect placed(area.x() + 40, area.y() + 30, 700, 500);
    QList<int> widths;
    {
      Run first(home.path());
      first.frame->setGeometry(placed);
      first.frame->show();
      QVERIFY(QTest::qWaitForWindowExposed(first.frame.get()));
      test::CategoryBox(*first.frame)->setCurrentIndex(3);  // user name
      first.frame->ListView().horizontalHeader()->resizeSection(3, 333);
      widths = first.frame->ListView().ColumnWidths();
      QVERIFY(first.frame->close());
      QVERIFY(QFileInfo::exists(first.frame->WindowStateFile()));
      QCOMPARE(first.frame->WindowStateFile(),
               QString::fromStdString(home / "quellwatch/window.ini"));
    }
    {
      Run second(home.path());
      QCOMPARE(test::CategoryBox(*second.frame)->currentIndex(), 3);
      QCOMPARE(second.frame->LeftView().CurrentCategory(),
               Category::kByUserName);
      QCOMPARE(second.frame->ListView().ColumnWidths(), widths);
      QCOMPARE(widths[3], 333);
      second.frame->ShowOnStart();
      QVERIFY(QTest::qWaitForWindowExposed(second.frame.get()));
      QVERIFY(!second.frame->isMaximized());
      QCOMPARE(second.frame->geometry(), placed);
      // Left maximised this time.
      second.frame->showMaximized();
      QTRY_VERIFY(second.frame->isMaximized());
      second.frame->close();
    }
    Run third(home.path());
    third.frame->ShowOnStart();
    QVERIFY(QTest::qWaitForWindowExposed(third.frame.get()));
    QTRY_VERIFY(third.frame->isMaximized());
    third.frame->showNormal();
    QTRY_COMPARE(third.frame->geometry(), placed);
  }

  // A state file that cannot be read or makes no sense gives the defaults;
  // a remembered place off today's screens or too large is brought back.
  void aDamagedStateGivesTheDefaults_data() {
    QTest::addColumn<QByteArray>("content");
    static const char kGarbage[] =
        "\x00\xff\xfe[window\x01]\ngeometry=\xff\xff\n";
    QTest::newRow("binary garbage")
        << QByteArray(kGarbage, sizeof kGarbage - 1);
    QTest::newRow("values out of range") << QByteArray(
        "[window]\ngeometry=1, 2, -5, 99999999999\n"
        "maximized=banana\ncategory=9\n[changeList]\n"
        "columnWidths=100, -4, 100, 100, 100\n");
    QTest::newRow("wrong shapes") << QByteArray(
        "[window]\ngeometry=10, 10, 800\ncategory=two\n"
        "[changeList]\ncolumnWidths=100, 100\n");
    QTest::newRow("far off every screen")
        << QByteArray("[window]\ngeometry=-90000, -90000, 800, 600\n");
    QTest::newRow("a folder in its place") << QByteArray();
  }

  void aDamagedStateGivesTheDefaults() {
    QFETCH(QByteArray, content);
    TempDir home;
    const QString file = QString::fromStdString(home / "quellwatch/window.ini");
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (content.isEmpty()) {
      QDir().mkpath(file);
    } else {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(content);
    }
    QList<int> defaults;
    {
      FrameRig fresh;
      defaults = fresh.frame->ListView().ColumnWidths();
    }
    Run run(home.path());
    QCOMPARE(test::CategoryBox(*run.frame)->currentIndex(), 1);
    QCOMPARE(run.frame->ListView().ColumnWidths(), defaults);
    run.frame->ShowOnStart();
    QVERIFY(QTest::qWaitForWindowExposed(run.frame.get()));
    QTRY_VERIFY(run.frame->isMaximized());
    run.frame->showNormal();
    QTRY_COMPARE(run.frame->geometry(), DefaultNormalGeometry(Available()));
  }

  void aRememberedPlaceIsFittedToTheScreen() {
    TempDir home;
    const QRect area = Available();
    const QString file = QString::fromStdString(home / "quellwatch/window.ini");
    QString why;
    WindowState state;
    // Larger than the screen, and its top above it.
    state.normalGeometry = QRect(area.x() + 100, area.y() - 50,
                                 area.width() + 400, area.height() + 10);
    state.maximized = false;
    QVERIFY(SaveWindowState(file, state, why));
    WindowState read = LoadWindowState(file, 5);
    QVERIFY(area.contains(read.normalGeometry));
    QCOMPARE(read.normalGeometry.size(), area.size());
    QVERIFY(!read.maximized);
  }

  // Nowhere to keep the state (the configuration folder is a file): the
  // window still closes, and says why in the message log.
  void anUnwritableStateIsLogged() {
    TempDir home;
    test::WriteFile(home / "quellwatch", "not a folder");
    Run run(home.path());
    run.frame->close();
    const auto entries = run.frame->Core().log.Entries();
    QVERIFY(std::any_of(entries.begin(), entries.end(), [](const auto& e) {
      return e.text.rfind("Quellwatch:The window's state cannot be saved! (",
                          0) == 0;
    }));
  }

  // The last column reaches the view's edge at any width; the FileName
  // cell's tooltip tells two files of one name apart.
  void theListFillsItsViewAndNamesWholePaths() {
    FrameRig rig;
    rig.frame->resize(1400, 700);
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    for (const char* path : {"/srv/a/notes.txt", "/home/bob/notes.txt"})
      rig.Core().pool.Add(Change(engine::ChangeType::kModified, path));
    QVERIFY(rig.WaitForRows(2));
    auto& list = rig.frame->ListView();
    for (int width : {1400, 1900, 1100}) {
      rig.frame->resize(width, 700);
      QTRY_COMPARE(list.horizontalHeader()->length(), list.viewport()->width());
    }
    using Col = ChangeListModel::Column;
    QStringList tips, names;
    for (int row = 0; row < 2; ++row) {
      QModelIndex cell = list.Model().index(row, Col::kFileName);
      names << cell.data().toString();
      tips << cell.data(Qt::ToolTipRole).toString();
    }
    QCOMPARE(names, (QStringList{"notes.txt", "notes.txt"}));
    QCOMPARE(tips, (QStringList{"/srv/a/notes.txt", "/home/bob/notes.txt"}));
    QCOMPARE(list.Model().FullPath(1), std::string("/home/bob/notes.txt"));
  }

  // A large report: the progress box shows (window-modal, wait cursor)
  // while the window keeps serving events; Escape cancels, and the changes
  // loaded so far stay and are listed. A full load and a broken file end
  // with the cursor restored.
  void loadReportShowsProgressAndCancels_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancelled with Escape") << "cancel";
    QTest::newRow("loaded whole") << "whole";
    QTest::newRow("not a report") << "broken";
  }

  void loadReportShowsProgressAndCancels() {
    QFETCH(QString, how);
    // Large enough to take about a second to load.
    constexpr int kChanges = 200000;
    FrameRig rig;
    rig.Core().settings.Advanced.KeppNumInMemory = 1000000;
    const std::string path = rig.folder / "big.rpt";
    if (how == "broken")
      test::WriteFile(path, "<Document><Change");
    else
      WriteReportOf(path, kChanges);
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));

    bool sawBox = false, windowModal = false, waitCursor = false;
    // The longest the window went without serving its timer while the
    // load ran: what a key press would have waited.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      // A timer of the window, served during the load.
      if (sinceTick.isValid() && rig.frame->ReportProgressDialog())
        longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
      sinceTick.start();
      QProgressDialog* box = rig.frame->ReportProgressDialog();
      if (!box || !box->isVisible() || sawBox) return;
      sawBox = true;
      windowModal = box->windowModality() == Qt::WindowModal;
      QCursor* cursor = QApplication::overrideCursor();
      waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
      if (how == "cancel") QTest::keyClick(box, Qt::Key_Escape);
    });
    watcher.start();
    rig.dialogs.next = QString::fromStdString(path);
    // The load itself must take long enough for the box to show.
    QElapsedTimer clock;
    clock.start();
    rig.frame->RunCommand(ID_FILE_LOAD_REPORT);
    const qint64 tookMs = clock.elapsed();
    watcher.stop();

    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!rig.frame->ReportProgressDialog());
    QVERIFY(rig.Core().updater.IsRunning());
    if (how == "broken") {
      QCOMPARE(rig.Core().pool.Count(), size_t(0));
      auto entries = rig.Core().log.Entries();
      QVERIFY(!entries.empty());
      QCOMPARE(entries.back().text, std::string(config::kReportUnreadable));
      return;
    }
    if (!sawBox && tookMs < 300)
      QSKIP("the load was too fast to show its progress");
    QVERIFY(sawBox);
    QVERIFY(windowModal);
    QVERIFY(waitCursor);
    qInfo("longest gap while loading: %lld ms", longestGapMs);
    QVERIFY2(longestGapMs < 200, qPrintable(QString::number(longestGapMs)));
    const size_t loaded = rig.Core().pool.Count();
    if (how == "cancel") {
      QVERIFY(loaded > 0);
      QVERIFY(loaded < size_t(kChanges));
    } else {
      QCOMPARE(loaded, size_t(kChanges));
    }
    if (how == "cancel") {
      QVERIFY(rig.WaitForRows(loaded, 60000));
      QCOMPARE(rig.frame->ListView().Text(0, ChangeListModel::kFileName),
               std::string("file0.txt"));
    }
  }

  // Closing the window during a load ends the load, then the window.
  void closingDuringALoadEndsBoth() {
    FrameRig rig;
    rig.Core().settings.Advanced.KeppNumInMemory = 1000000;
    const std::string path = rig.folder / "big.rpt";
    WriteReportOf(path, 60000);
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    bool closed = false;
    QTimer::singleShot(0, rig.frame.get(), [&] {
      closed = !rig.frame->close();  // refused for now
    });
    rig.dialogs.next = QString::fromStdString(path);
    rig.frame->RunCommand(ID_FILE_LOAD_REPORT);
    QVERIFY(closed);
    QVERIFY(rig.Core().pool.Count() < size_t(60000));
    QVERIFY(!rig.frame->isVisible());
    QVERIFY(!rig.Core().updater.IsRunning());
    QVERIFY(!QApplication::overrideCursor());
  }

  // A large store with many groups (rotated logs, numbered backups): every
  // category switch and Reset stays well under a second (a switch once
  // looked up the icon of every new extension and took seconds).
  void aLargeStoreSwitchesAndResetsQuickly() {
    constexpr int kChanges = 100000;
    constexpr int kGroups = 50000;
    constexpr qint64 kLimitMs = 1500;
    FrameRig rig;
    rig.Core().settings.Advanced.KeppNumInMemory = kChanges;
    rig.frame->resize(1200, 800);
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame.get()));
    for (int i = 0; i < kChanges; ++i) {
      const std::string group = std::to_string(i % kGroups);
      rig.Core().pool.Add(Change(engine::ChangeType{1 + i % 5},
                                 "/d/f" + std::to_string(i) + "." + group, 10,
                                 "user" + group));
    }
    QVERIFY(rig.WaitForRows(kChanges, 120000));
    auto timed = [&](auto work) {
      QElapsedTimer clock;
      clock.start();
      work();
      rig.frame->repaint();
      return clock.elapsed();
    };
    for (int index : {0, 3, 2, 1}) {
      const qint64 ms =
          timed([&] { test::CategoryBox(*rig.frame)->setCurrentIndex(index); });
      QVERIFY2(
          ms < kLimitMs,
          qPrintable(QStringLiteral("switch to %1: %2 ms").arg(index).arg(ms)));
    }
    QCOMPARE(rig.frame->LeftView().NodeLabels().size(), 5);
    test::CategoryBox(*rig.frame)->setCurrentIndex(0);
    QCOMPARE(rig.frame->LeftView().NodeLabels().size(), kGroups);
    QCOMPARE(rig.frame->LeftView().NodeLabels().front(),
             QStringLiteral("0(2)"));
    const qint64 ms = timed([&] { rig.frame->RunCommand(ID_MONITOR_RESET); });
    QVERIFY2(ms < kLimitMs, qPrintable(QStringLiteral("Reset: %1 ms").arg(ms)));
    QCOMPARE(rig.frame->ListView().RowCount(), size_t(0));
  }

  // Commands that may take long show the wait cursor while they work, and
  // put it back on every path.
  void longCommandsShowTheWaitCursor() {
    std::vector<Qt::CursorShape> during;
    auto cursor = [&] {
      QCursor* now = QApplication::overrideCursor();
      during.push_back(now ? now->shape() : Qt::ArrowCursor);
    };
    FrameRig rig([&](FrameOptions& options) {
      options.hooks.saveReport = [&](CMainFrame&, const std::string&,
                                     std::string& why) {
        cursor();
        why = "disk full";
        return false;  // a failed save: the cursor comes back all the same
      };
    });
    rig.Core().settings.Advanced.KeppNumInMemory = 1000000;
    rig.Core().SetWatchedFolders({rig.folder.path()});

    rig.dialogs.next = QString::fromStdString(rig.folder / "r.rpt");
    rig.frame->RunCommand(ID_FILE_SAVE_REPORT);
    QCOMPARE(during, std::vector<Qt::CursorShape>{Qt::WaitCursor});
    QVERIFY(!QApplication::overrideCursor());

    during.clear();
    QObject::connect(&rig.frame->ListView().Model(),
                     &QAbstractItemModel::modelReset, cursor);
    rig.frame->RunCommand(ID_MONITOR_START);
    rig.frame->RunCommand(ID_MONITOR_RESET);
    QCOMPARE(during, std::vector<Qt::CursorShape>{Qt::WaitCursor});
    QVERIFY(!QApplication::overrideCursor());
    rig.frame->RunCommand(ID_MONITOR_STOP);

    // A category switch: with a few changes no cursor flashes, with many it
    // shows.
    during.clear();
    QObject::connect(rig.frame->LeftView().model(),
                     &QAbstractItemModel::rowsInserted, cursor);
    rig.Core().pool.Add(Change(engine::ChangeType::kCreated, "/d/one"));
    QVERIFY(rig.WaitDrained());
    during.clear();
    test::CategoryBox(*rig.frame)->setCurrentIndex(0);
    QVERIFY(!during.empty());
    QCOMPARE(during.front(), Qt::ArrowCursor);
    for (int i = 0; i < 30000; ++i)
      rig.Core().pool.Add(
          Change(engine::ChangeType::kCreated, "/d/f" + std::to_string(i)));
    QVERIFY(rig.WaitDrained(60000));
    during.clear();
    test::CategoryBox(*rig.frame)->setCurrentIndex(2);
    QVERIFY(!during.empty());
    QCOMPARE(during.front(), Qt::WaitCursor);
    QVERIFY(!QApplication::overrideCursor());
  }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
