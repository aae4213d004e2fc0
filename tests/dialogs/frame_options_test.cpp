// The option sheets opened from the main window: the button and the menu
// commands open them after the stop-first question, and OK saves the
// user's "Default.cfg" and resets the views when the capacity is lowered.
#include "dialogs/frame_options.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "../app/frame_fixture.h"
#include "../app/frame_parts.h"
#include "app/commands.h"
#include "dialogs/option_sheet.h"
#include "engine/file_change.h"

namespace qw::dialogs {
namespace {

using test::FrameRig;

// Runs `act` on the modal sheet once it is shown, then presses `button`
// ("OK" or "Cancel") on it. The sheet's title is kept for the test.
void WhenSheetShows(QString* title, const QString& button,
                    std::function<void(OptionsSheet&)> act = {}) {
  // A zero-delay timer fires from the event loop the modal sheet runs, after the triggering call
  // has opened it. If no OptionsSheet is modal by then, any other modal window is closed and the
  // title stays empty.
  QTimer::singleShot(0, [=] {
    auto* sheet =
        qobject_cast<OptionsSheet*>(QApplication::activeModalWidget());
    if (!sheet) {
      if (auto* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    *title = sheet->windowTitle();
    if (act) act(*sheet);
    // Labels are compared after removing the "&" mnemonic marker. If no button matches, the sheet
    // is rejected so the test cannot hang.
    for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
      if (b->text().remove('&') == button) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
    }
    sheet->reject();
  });
}

class FrameOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void buttonOpensBasicOptionsAndOkSavesTheWorkingFile() {
    // Installs the option hooks so the frame's button and commands open the option sheets.
    FrameRig rig([](app::FrameOptions& o) { InstallOptionHooks(o.hooks); });
    std::string config = rig.ConfigFile();
    // The file must be absent first, so its existence afterwards proves OK wrote it.
    QVERIFY(!std::filesystem::exists(config));
    QString title;
    WhenSheetShows(&title, "OK");
    // The title is checked straight after the click, because the sheet runs and closes within it.
    QTest::mouseClick(test::OptionsButton(*rig.frame), Qt::LeftButton);
    QCOMPARE(title, QString("Basic Options"));
    QVERIFY(std::filesystem::exists(config));
  }

  void menuCommandAsksToStopFirstAndNoOpensNothing() {
    FrameRig rig([](app::FrameOptions& o) { InstallOptionHooks(o.hooks); });
    std::filesystem::create_directories(rig.folder / "w");
    rig.Core().SetWatchedFolders({rig.folder / "w"});
    // Starts the watcher so that opening options triggers the stop-first question.
    rig.frame->RunCommand(app::ID_MONITOR_START);
    // Answering No means no sheet should open at all.
    rig.prompter.answer = QMessageBox::No;
    QString title;
    WhenSheetShows(&title, "Cancel");
    rig.frame->RunCommand(app::ID_VIEW_BASIC_OPTIONS);
    // Lets the armed timer fire; with no sheet modal, it leaves the title empty.
    QCoreApplication::processEvents();
    QVERIFY(title.isEmpty());
    QCOMPARE(rig.prompter.asked.size(), size_t{1});
    QCOMPARE(rig.prompter.asked[0].text,
             QString("Quellwatch is running, Stop it?"));
    // Declining leaves monitoring running and writes no configuration.
    QCOMPARE(rig.Core().watcher.State(), engine::WatcherState::kRunning);
    QVERIFY(!std::filesystem::exists(rig.ConfigFile()));
  }

  void loweredCapacityResetsTheViewsThroughTheWindow() {
    FrameRig rig([](app::FrameOptions& o) { InstallOptionHooks(o.hooks); });
    for (int i = 0; i < 5; ++i)
      rig.Core().pool.Add(test::Change(engine::ChangeType::kCreated,
                                       "/w/f" + std::to_string(i) + ".txt"));
    // Waits until all five changes are shown, so the later reset has rows to clear.
    QVERIFY(rig.WaitForRows(5));
    QString title;
    WhenSheetShows(&title, "OK", [](OptionsSheet& sheet) {
      sheet.SetActivePage(2);  // "Reports"
      // Looks the spin box up by object name first, then falls back to the first spin box on the
      // sheet.
      auto* spin = sheet.findChild<QSpinBox*>("capacitySpin");
      if (!spin) spin = sheet.findChild<QSpinBox*>();
      // 500 lowers the capacity, which triggers the reset notice and the clearing of views, pool
      // and statistics.
      if (spin) spin->setValue(500);
    });
    rig.frame->RunCommand(app::ID_VIEW_ADVANCED_OPTIONS);
    QCOMPARE(title, QString("Advanced Options"));
    QCOMPARE(rig.Core().settings.Advanced.KeppNumInMemory.load(), 500);
    // The reset notice is the only prompt; no stop question comes, since the watcher was never
    // started.
    QCOMPARE(rig.prompter.asked.size(), size_t{1});
    QCOMPARE(rig.prompter.asked[0].text,
             QString("The number of file changes in the memory has been "
                     "changed,so output will be reset!"));
    // Waits until pending updates are drained before checking that the list, pool and statistics
    // are empty.
    QVERIFY(rig.WaitDrained());
    QCOMPARE(rig.frame->ListView().RowCount(), size_t{0});
    QCOMPARE(rig.Core().pool.Count(), size_t{0});
    QVERIFY(rig.Core().statistics.Read().byChangeType.empty());
    // The update thread goes on after the reset.
    rig.Core().pool.Add(test::Change(engine::ChangeType::kRemoved, "/w/after"));
    // A change added after the reset still reaches the list.
    QVERIFY(rig.WaitForRows(1));
    QVERIFY(std::filesystem::exists(rig.ConfigFile()));
  }
};

}  // namespace
}  // namespace qw::dialogs

QTEST_MAIN(qw::dialogs::FrameOptionsTest)
#include "frame_options_test.moc"
