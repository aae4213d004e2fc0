// The window under a flood of changes (offscreen, no rules): how fast
// 100 000 changes put into the pool at once reach the tree and the list, how
// late a 10 ms timer tick is served meanwhile, and how long start-up to a
// shown window takes. Prints the medians of several runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/left_view.h"
#include "app/main_frame.h"
#include "app/quellwatch_view.h"
#include "engine/file_change.h"

namespace {

using qw::app::CMainFrame;
using qw::engine::CFileChange;

// Answers No to every question and shows nothing, so no dialog can hold up a run.
class SilentPrompter : public qw::app::IPrompter {
 public:
  QMessageBox::StandardButton Ask(const QString&, QMessageBox::Icon,
                                  QMessageBox::StandardButtons) override {
    return QMessageBox::No;
  }
  void Tell(const QString&, QMessageBox::Icon) override {}
  void About() override {}
};

// Sorts a copy and takes the middle element. With 5 values that is index 2; with an even count it
// is the upper of the two middle values.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct FloodResult {
  double changesPerSecond;
  double worstTickLateMs;
  double medianTickLateMs;
};

// Each run builds a fresh frame and adds the whole batch at once before the ticker starts. It then
// pumps events until the list holds every row and the updater is drained. The rate is timed from
// the first add.
FloodResult Flood(int changes) {
  SilentPrompter prompter;
  qw::app::FrameOptions options;
  options.programFolder = QStringLiteral("/nonexistent");
  options.prompter = &prompter;
  options.trayAvailable = [] { return false; };
  CMainFrame frame(std::move(options));
  // This is set to the flood size, the same row count that the wait loop below expects the list to
  // reach.
  frame.Core().settings.Advanced.KeppNumInMemory = changes;
  frame.resize(1600, 1000);
  frame.show();
  (void)QTest::qWaitForWindowExposed(&frame);

  std::vector<CFileChange> batch;
  batch.reserve(changes);
  static const char* const kExtensions[] = {".txt", ".cpp", ".h", ".png", ""};
  for (int i = 0; i < changes; ++i) {
    // Five extensions are cycled: i=7 gives .h and i=9 gives the empty one. The change type cycles
    // through 1 to 3.
    std::string ext = kExtensions[i % 5];
    batch.emplace_back(qw::engine::ChangeType{1 + i % 3},
                       "/data/project/file" + std::to_string(i) + ext, 0x80,
                       static_cast<uint64_t>(i) * 37, "alice", ext, 0, 0, 0);
  }

  // A timer that should tick every 10 ms: how late is each tick served?
  std::vector<double> lateness;
  QElapsedTimer tickClock;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    // Lateness is the time since the previous tick minus the 10 ms interval, floored at zero. A
    // tick 14.5 ms after the one before counts as 4.5 ms late.
    double elapsed = tickClock.nsecsElapsed() / 1e6;
    lateness.push_back(std::max(0.0, elapsed - 10.0));
    tickClock.restart();
  });

  QElapsedTimer clock;
  clock.start();
  for (const auto& change : batch) frame.Core().pool.Add(change);
  // The tick clock and ticker start only after all the adds, so lateness covers just the time the
  // views spend catching up.
  tickClock.start();
  ticker.start();
  auto& list = frame.ListView();
  // processEvents is bounded at 20 ms, so the loop keeps returning to its check while timer ticks
  // are still served in between.
  while (list.RowCount() < static_cast<size_t>(changes) ||
         !frame.Core().updater.IsDrained())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // A final Publish and event pass show the last rows before the clock is read.
  list.Model().Publish();
  QCoreApplication::processEvents();
  double seconds = clock.nsecsElapsed() / 1e9;
  ticker.stop();
  // If no tick came during a short flood, a single 0 keeps max_element and Median off an empty
  // vector.
  if (lateness.empty()) lateness.push_back(0);
  return {changes / seconds,
          *std::max_element(lateness.begin(), lateness.end()),
          Median(lateness)};
}

double StartUpMs() {
  QElapsedTimer clock;
  clock.start();
  SilentPrompter prompter;
  qw::app::FrameOptions options;
  options.programFolder = QStringLiteral("/nonexistent");
  options.prompter = &prompter;
  options.trayAvailable = [] { return false; };
  CMainFrame frame(std::move(options));
  frame.showMaximized();
  (void)QTest::qWaitForWindowExposed(&frame);
  QCoreApplication::processEvents();
  return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // The platform is set to offscreen unless the caller chose one, and this happens before
  // QApplication is constructed.
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // argv[1] is the change count and argv[2] the number of runs; atoi yields 0 for text that is not
  // a number.
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const int changes = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::vector<double> startUp, rate, worst, median;
  for (int run = 0; run < runs; ++run) {
    startUp.push_back(StartUpMs());
    FloodResult flood = Flood(changes);
    rate.push_back(flood.changesPerSecond);
    worst.push_back(flood.worstTickLateMs);
    median.push_back(flood.medianTickLateMs);
  }
  std::printf("start-up to shown window: median %.1f ms\n", Median(startUp));
  std::printf("%d changes to tree and list: median %.0f changes/s\n", changes,
              Median(rate));
  std::printf(
      "10 ms tick during the flood: median lateness %.2f ms, "
      "worst lateness median over runs %.2f ms\n",
      Median(median), Median(worst));
  return 0;
}
