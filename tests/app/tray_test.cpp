// The tray icon with a real tray host: run on an X display where a tray
// (trayer) owns the system tray selection (tray_test.sh sets one up).
// Minimising hides the window into the tray; the icon's menu carries the
// monitor commands with their enable states; a click brings the window
// back; the menu's Exit ends the program.
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include "app/commands.h"
#include "frame_fixture.h"
#include "frame_parts.h"

using namespace qw;
using namespace qw::app;
using qw::test::FrameRig;

namespace {

// The window the tray embeds for our icon. It reacts to the press of a
// button, as a tray icon does.
QWidget* TrayIconWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (QByteArray(widget->metaObject()->className()) == "QSystemTrayIconSys")
      return widget;
  return nullptr;
}

bool Enabled(QMenu* menu, int commandId) {
  for (QAction* action : menu->actions())
    if (action->property("commandId").toInt() == commandId)
      return action->isEnabled();
  return false;
}

}  // namespace

class TrayTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("needs an X display with a tray (run through tray_test.sh)");
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
  }

  void minimiseMenuRestoreAndExit() {
    // The desktop is asked whether there is a tray: no stand-in.
    FrameRig rig([](FrameOptions& options) { options.trayAvailable = {}; });
    auto& frame = *rig.frame;
    rig.Core().SetWatchedFolders({rig.folder.path()});
    frame.ShowOnStart();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.RunCommand(ID_MONITOR_START);

    frame.showMinimized();
    QTRY_VERIFY(frame.InTray());
    QTRY_VERIFY(!frame.isVisible());
    QVERIFY(test::TrayIcon(frame)->isVisible());
    // Embedded by the tray: the icon has its place on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(!test::TrayIcon(frame)->geometry().isEmpty(),
                             5000);
    QWidget* icon = nullptr;
    QTRY_VERIFY((icon = TrayIconWindow()) != nullptr);
    QTRY_VERIFY(icon->isVisible());

    // Right click: the menu, Start off while monitoring runs.
    QMenu* menu = test::TrayMenu(frame);
    QTest::mousePress(icon, Qt::RightButton, {}, icon->rect().center());
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!Enabled(menu, ID_MONITOR_START));
    QVERIFY(Enabled(menu, ID_MONITOR_STOP));
    QVERIFY(Enabled(menu, ID_MONITOR_PAUSE));
    QVERIFY(Enabled(menu, ID_MONITOR_RESET));
    // Its letter stops monitoring.
    QTest::keyClick(menu, Qt::Key_T);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(rig.Core().watcher.State(), engine::WatcherState::kStopped);
    QVERIFY(frame.InTray());

    // Left click: the window comes back as it went, the icon goes.
    // (The icon's window goes with the press: no release to send it.)
    QTest::mousePress(icon, Qt::LeftButton, {}, icon->rect().center());
    QTRY_VERIFY(frame.isVisible());
    QVERIFY(!frame.InTray());
    QVERIFY(!test::TrayIcon(frame)->isVisible());

    // Into the tray again, and Exit from its menu ends the program.
    frame.showMinimized();
    QTRY_VERIFY(frame.InTray());
    QTRY_VERIFY((icon = TrayIconWindow()) != nullptr);
    QTRY_VERIFY(icon->isVisible());
    QTest::mousePress(icon, Qt::RightButton, {}, icon->rect().center());
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_E);
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(!rig.Core().updater.IsRunning());
    QVERIFY(!frame.isVisible());
    QVERIFY(!test::TrayIcon(frame)->isVisible());
  }
};

QTEST_MAIN(TrayTest)
#include "tray_test.moc"
