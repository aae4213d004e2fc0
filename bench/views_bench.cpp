// The window's views with a large store (offscreen, no rules): how long a
// category switch and a Reset take with 100 000 changes listed, and how late
// a 10 ms timer tick is served while the list scrolls to its end. Prints the
// medians of several runs: views_bench [CHANGES] [RUNS] [GROUPS] (GROUPS:
// that many extensions and owners; 0, the default, a handful).
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/left_view.h"
#include "app/main_frame.h"
#include "app/quellwatch_view.h"
#include "engine/file_change.h"

namespace {

using qw::app::CMainFrame;
using qw::engine::CFileChange;

class SilentPrompter : public qw::app::IPrompter {
 public:
  QMessageBox::StandardButton Ask(const QString&, QMessageBox::Icon,
                                  QMessageBox::StandardButtons) override {
    return QMessageBox::No;
  }
  void Tell(const QString&, QMessageBox::Icon) override {}
  void About() override {}
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Changes with a spread of extensions, owners, sizes and types, as a busy
// project folder gives them; with `groups` > 0, that many extensions and
// owners (rotated logs, numbered backups, many accounts).
std::vector<CFileChange> MakeChanges(int count, int groups) {
  static const char* const kExtensions[] = {".txt", ".cpp", ".h",  ".png",
                                            ".o",   ".md",  ".py", ""};
  static const char* const kOwners[] = {"alice", "bob", "carol", "root"};
  std::vector<CFileChange> changes;
  changes.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::string ext = groups > 0 ? "." + std::to_string(i % groups)
                                 : std::string(kExtensions[i % 8]);
    std::string owner = groups > 0 ? "user" + std::to_string(i % groups)
                                   : std::string(kOwners[i % 4]);
    changes.emplace_back(qw::engine::ChangeType{1 + i % 5},
                         "/data/project/dir" + std::to_string(i % 97) +
                             "/file" + std::to_string(i) + ext,
                         0x80, static_cast<uint64_t>(i) * 7919, owner, ext, 0,
                         0, 0);
  }
  return changes;
}

// Puts the changes into the pool and waits until the views show them all.
void Fill(CMainFrame& frame, const std::vector<CFileChange>& changes) {
  for (const auto& change : changes) frame.Core().pool.Add(change);
  auto& list = frame.ListView();
  while (list.RowCount() < changes.size() || !frame.Core().updater.IsDrained())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  list.Model().Publish();
  QCoreApplication::processEvents();
}

// The time of `work` until the window has painted its result.
template <class Work>
double TimedMs(CMainFrame& frame, Work work) {
  QElapsedTimer clock;
  clock.start();
  work();
  frame.repaint();
  QCoreApplication::processEvents();
  return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const int groups = argc > 3 ? std::atoi(argv[3]) : 0;
  const std::vector<CFileChange> changes = MakeChanges(count, groups);

  SilentPrompter prompter;
  qw::app::FrameOptions options;
  options.programFolder = QStringLiteral("/nonexistent");
  options.prompter = &prompter;
  options.trayAvailable = [] { return false; };
  CMainFrame frame(std::move(options));
  frame.Core().settings.Advanced.KeppNumInMemory = count;
  frame.resize(1600, 1000);
  frame.show();
  (void)QTest::qWaitForWindowExposed(&frame);

  // The category box, found by its control id as any Qt tool finds it.
  auto* categoryBox =
      frame.findChild<QComboBox*>(QString::number(qw::app::IDC_CATEGORY));
  if (categoryBox == nullptr) {
    std::fprintf(stderr, "the window has no category box\n");
    return 1;
  }

  std::vector<double> switches, resets, scrolls;
  std::vector<double> byCategory[4];
  for (int run = 0; run < runs; ++run) {
    Fill(frame, changes);
    for (int index : {0, 2, 3, 1}) {
      double ms = TimedMs(frame, [&] { categoryBox->setCurrentIndex(index); });
      switches.push_back(ms);
      byCategory[index].push_back(ms);
    }
    QScrollBar* bar = frame.ListView().verticalScrollBar();
    scrolls.push_back(TimedMs(frame, [&] { bar->setValue(bar->maximum()); }));
    bar->setValue(0);
    resets.push_back(
        TimedMs(frame, [&] { frame.RunCommand(qw::app::ID_MONITOR_RESET); }));
  }
  std::printf("%d changes, %d groups, %d runs\n", count, groups, runs);
  std::printf("category switch: median %.1f ms (worst %.1f ms)\n",
              Median(switches),
              *std::max_element(switches.begin(), switches.end()));
  for (int index = 0; index < 4; ++index)
    std::printf("  to %s: median %.1f ms\n",
                qw::app::CategoryText(qw::app::Category{index + 1}),
                Median(byCategory[index]));
  std::printf("Reset: median %.1f ms\n", Median(resets));
  std::printf("scroll to the end: median %.1f ms\n", Median(scrolls));
  return 0;
}
