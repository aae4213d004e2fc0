// The Message Console and the Action Console.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "app/action_console.h"
#include "app/commands.h"
#include "app/message_console.h"
#include "frame_fixture.h"
#include "frame_parts.h"

using namespace qw;
using namespace qw::app;
using qw::test::FrameRig;

class ConsolesTest : public QObject {
  Q_OBJECT

 private:
  // One string per row, with column 0 and column 1 joined by '|'; a row with empty text therefore
  // reads "Error|".
  static QStringList Rows(CMessageConsole& console) {
    QStringList rows;
    for (int i = 0; i < console.RowCount(); ++i)
      rows << console.RowText(i, 0) + QLatin1Char('|') + console.RowText(i, 1);
    return rows;
  }

 private slots:
  void messageConsoleShowsTheLog() {
    FrameRig rig;
    auto& log = rig.Core().log;
    // The console exists before it is ever shown, and it collects rows while hidden.
    auto* shown = test::MessageConsole(*rig.frame);
    QVERIFY(shown);
    auto& console = *shown;
    QCOMPARE(console.windowTitle(), QStringLiteral("Message Console"));
    // The filter entries come in the order messages, errors, all, and the console starts on Show
    // All.
    QCOMPARE(console.FilterBox()->count(), 3);
    QCOMPARE(console.FilterBox()->itemText(0), QStringLiteral("Show Messages"));
    QCOMPARE(console.FilterBox()->itemText(1), QStringLiteral("Show Errors"));
    QCOMPARE(console.FilterBox()->itemText(2), QStringLiteral("Show All"));
    QCOMPARE(console.FilterBox()->currentIndex(),
             int(CMessageConsole::kShowAll));

    // Logged while hidden, from this thread and from a worker.
    log.LogError("first");
    // Logged from a worker thread, with empty text. QTRY_COMPARE serves events until both rows are
    // there.
    std::thread([&] { log.LogError(""); }).join();
    QTRY_COMPARE(console.RowCount(), 2);
    QVERIFY(!console.isVisible());
    rig.frame->RunCommand(ID_VIEW_MESSAGE_CONSOLE);
    QVERIFY(console.isVisible());
    QCOMPARE(Rows(console), (QStringList{"Error|first", "Error|"}));

    // Every entry here is an error, so Show Messages lists none, and a new error stays hidden as
    // well. Switching back to errors or to all lists all three, so the filter only hides rows and
    // drops nothing from the log.
    console.SetFilter(CMessageConsole::kShowMessages);
    QCOMPARE(console.RowCount(), 0);
    log.LogError("hidden by the filter");
    QCoreApplication::processEvents();
    QCOMPARE(console.RowCount(), 0);
    console.SetFilter(CMessageConsole::kShowErrors);
    const QStringList all = {"Error|first", "Error|",
                             "Error|hidden by the filter"};
    QCOMPARE(Rows(console), all);
    console.SetFilter(CMessageConsole::kShowAll);
    QCOMPARE(Rows(console), all);
    console.SetFilter(CMessageConsole::kShowErrors);
    QCOMPARE(Rows(console), all);

    // OK and the close box hide; the log stays.
    console.findChild<QPushButton*>("1")->click();
    // The button named "1" is OK. It hid the console, and the log keeps its entries, as it does
    // after the close box below.
    QVERIFY(!console.isVisible());
    QCOMPARE(log.Count(), size_t(3));
    rig.frame->RunCommand(ID_VIEW_MESSAGE_CONSOLE);
    console.close();
    QVERIFY(!console.isVisible());
    QCOMPARE(log.Count(), size_t(3));
    log.LogError("while hidden");
    rig.frame->RunCommand(ID_VIEW_MESSAGE_CONSOLE);
    // An entry logged while the console was hidden is listed once it is shown again, giving 4
    // rows.
    QCOMPARE(console.RowCount(), 4);

    // Escape clears the log and the rows; the window stays.
    QTest::keyClick(&console, Qt::Key_Escape);
    // In the Action Console, Escape only hides the window; here it empties both the log and the
    // list.
    QCOMPARE(console.RowCount(), 0);
    QCOMPARE(log.Count(), size_t(0));
    QVERIFY(console.isVisible());
    console.SetFilter(CMessageConsole::kShowAll);
    QCOMPARE(console.RowCount(), 0);

    // The Clear button does the same.
    log.LogError("again");
    QCOMPARE(console.RowCount(), 1);
    // The button named "2" is Clear.
    console.findChild<QPushButton*>("2")->click();
    QCOMPARE(console.RowCount(), 0);
    QCOMPARE(log.Count(), size_t(0));
  }

  void workersNeverWaitForTheWindow() {
    FrameRig rig;
    auto& log = rig.Core().log;
    // The window thread is busy (not serving events) while a worker logs a
    // lot: the worker finishes on its own.
    std::atomic<bool> done{false};
    // The main thread sleeps without serving events while the worker logs 2000 entries. If logging
    // waited for the window, done would still be false when the 5 second limit runs out.
    std::thread worker([&] {
      for (int i = 0; i < 2000; ++i)
        log.LogError("worker " + std::to_string(i));
      done = true;
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QVERIFY(done);
    worker.join();
    // Once events are served all 2000 rows appear in logging order, so the last row holds worker
    // 1999.
    QTRY_COMPARE(test::MessageConsole(*rig.frame)->RowCount(), 2000);
    QCOMPARE(test::MessageConsole(*rig.frame)->RowText(1999, 1),
             QStringLiteral("worker 1999"));
  }

  void actionConsoleRows() {
    FrameRig rig;
    auto* shown = test::ActionConsole(*rig.frame);
    QVERIFY(shown);
    auto& console = *shown;
    QCOMPARE(console.windowTitle(), QStringLiteral("Actions"));
    rig.Core().actionResults.AddActionResult("Mail", "2026/12/14", "09:05:07",
                                             "Succcess");
    // A result added from another thread arrives like the first one, in order, while the console
    // is hidden.
    std::thread([&] {
      rig.Core().actionResults.AddActionResult("Beep", "2026/12/14", "09:05:08",
                                               "Fail");
    }).join();
    QTRY_COMPARE(console.RowCount(), 2);
    QVERIFY(!console.isVisible());
    QCOMPARE(console.RowText(0, 0), QStringLiteral("Mail"));
    QCOMPARE(console.RowText(0, 1), QStringLiteral("2026/12/14"));
    QCOMPARE(console.RowText(0, 2), QStringLiteral("09:05:07"));
    QCOMPARE(console.RowText(0, 3), QStringLiteral("Succcess"));
    QCOMPARE(console.RowText(1, 3), QStringLiteral("Fail"));
    rig.frame->RunCommand(ID_VIEW_ACTIONS);
    QVERIFY(console.isVisible());
    QTest::keyClick(&console, Qt::Key_Escape);
    QVERIFY(!console.isVisible());
    // Hiding with Escape, and below with the button named "1", keeps both rows.
    QCOMPARE(console.RowCount(), 2);
    rig.frame->RunCommand(ID_VIEW_ACTIONS);
    console.findChild<QPushButton*>("1")->click();
    QVERIFY(!console.isVisible());
    QCOMPARE(console.RowCount(), 2);
  }
};

QTEST_MAIN(ConsolesTest)
#include "consoles_test.moc"
