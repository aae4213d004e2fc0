/*
 * Tests the update thread, which reads new changes from the pool, counts them in a
 * CChangeStatistics and, when a target is set, offers each through a ChangeHandOver to a consumer
 * thread. The fixture's member order makes the updater stop before the consumer goes. The tests
 * check hand-over order and counts, counting before each hand-over, that a stop does not wait for
 * an offer no one takes, that restarts and pool clears count from the start, and that a failing
 * handler is traced. The message log is also exercised from several threads.
 */
#include "engine/update_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/trace_lines.h"

namespace qw::engine {
namespace {

using namespace std::chrono_literals;

// The size is i, so changes 0 to 9 fall in bands 0 and 1. ext is stored as given and may be empty.
CFileChange Change(int i, const std::string& ext = ".txt",
                   const std::string& owner = "alice") {
  return CFileChange(ChangeType::kCreated, "/w/" + std::to_string(i) + ext,
                     0x80, static_cast<uint64_t>(i), owner, ext, 0, 0, 0);
}

// The consumer side: a thread that handles every change waiting in the
// hand-over, as the window thread does.
struct Consumer {
  ChangeHandOver handOver;
  std::vector<std::string> paths;
  std::atomic<bool> done{false};
  std::thread thread;
  std::function<void(const CFileChange&)> onChange;

  // Waits at most 5 ms at a time, so the done flag set by Join is seen quickly.
  void Start() {
    thread = std::thread([this] {
      while (!done) {
        if (handOver.WaitPending(5ms))
          handOver.HandlePending([this](const CFileChange& change) {
            paths.push_back(change.path);
            if (onChange) onChange(change);
          });
      }
    });
  }
  // The destructor calls it again after tests that already joined, and the joinable check skips
  // the second join.
  void Join() {
    done = true;
    if (thread.joinable()) thread.join();
  }
  ~Consumer() { Join(); }
};

struct UpdateFixture : ::testing::Test {
  platform::Relaxed<int32_t> removeDup{0};
  platform::Relaxed<int32_t> capacity{1000000};
  CFileChangePool pool{removeDup, capacity};
  CMessageLog log;
  CChangeStatistics statistics;
  // Declared before the updater, so that a test that ends early (a failed
  // assertion) stops the updater before its target goes.
  Consumer consumer;
  CUpdateThread updater{pool, log};

  // Checks pred every 1 ms and returns false once the limit passes, so a stuck thread fails an
  // ASSERT instead of hanging the test.
  template <class Pred>
  static bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 5s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

TEST_F(UpdateFixture, TenChangesInOneBurstGiveTenHandOversInOrder) {
  // Owned by the handler, which the consumer may still run after an early
  // end of the test.
  auto countedBeforeHandOver = std::make_shared<std::vector<int64_t>>();
  consumer.onChange = [this, countedBeforeHandOver](const CFileChange&) {
    countedBeforeHandOver->push_back(
        statistics.Read().byChangeType[ChangeType::kCreated]);
  };
  consumer.Start();
  updater.SetUpdateTarget(&consumer.handOver);
  updater.StartUpdateThread(statistics);
  for (int i = 0; i < 10; ++i)
    pool.Add(Change(i, i < 4 ? "" : ".txt", i % 2 ? "bob" : "Unknown"));
  ASSERT_TRUE(WaitUntil([&] { return updater.IsDrained(); }));
  updater.StopUpdateThread();
  consumer.Join();

  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i)
    expected.push_back("/w/" + std::to_string(i) + (i < 4 ? "" : ".txt"));
  EXPECT_EQ(consumer.paths, expected);
  // The counters are up to date when each change is handed over.
  EXPECT_EQ(*countedBeforeHandOver,
            (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  auto tables = statistics.Read();
  // Extensions are counted without the dot, and an empty one under kNoExtension.
  EXPECT_EQ(tables.byExtension[kNoExtension], 4);
  EXPECT_EQ(tables.byExtension["txt"], 6);
  EXPECT_EQ(tables.byOwner["bob"], 5);
  EXPECT_EQ(tables.byOwner["Unknown"], 5);
  EXPECT_EQ(tables.byChangeType[ChangeType::kCreated], 10);
  EXPECT_EQ(tables.bySizeBand[0] + tables.bySizeBand[1], 10);
}

TEST_F(UpdateFixture, FullReadsOnTheConsumerSideLoseNoChange) {
  // Every handled change rewinds and rereads the pool through the shared cursor. All 2000 changes
  // must still arrive once and in order, so the updater's own reading must not follow these
  // rewinds.
  consumer.onChange = [&](const CFileChange&) {
    // The window refills its list from the pool while changes flow.
    pool.SetReadCursor(0);
    CFileChange out;
    while (pool.ReadNext(out, true)) {
    }
  };
  consumer.Start();
  updater.SetUpdateTarget(&consumer.handOver);
  updater.StartUpdateThread(statistics);
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) pool.Add(Change(i));
  });
  writer.join();
  ASSERT_TRUE(WaitUntil([&] { return updater.IsDrained(); }, 20s));
  updater.StopUpdateThread();
  consumer.Join();
  ASSERT_EQ(consumer.paths.size(), 2000u);
  for (int i = 0; i < 2000; ++i)
    EXPECT_EQ(consumer.paths[i], "/w/" + std::to_string(i) + ".txt");
}

TEST_F(UpdateFixture, StopAbandonsAHandOverThatNobodyTakes) {
  // The consumer thread is never started, so the offer stays pending with nobody to take it.
  ChangeHandOver& handOver = consumer.handOver;  // never started
  updater.SetUpdateTarget(&handOver);
  updater.StartUpdateThread(statistics);
  pool.Add(Change(1));
  ASSERT_TRUE(handOver.WaitPending(5s));
  auto started = std::chrono::steady_clock::now();
  updater.StopUpdateThread();
  // Stop gives up the pending offer within a second instead of waiting for a consumer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_FALSE(updater.IsRunning());
  // The change was counted before it was offered.
  EXPECT_EQ(statistics.Read().byChangeType[ChangeType::kCreated], 1);
}

TEST_F(UpdateFixture, WithoutTargetChangesAreCountedOnly) {
  // No target is set, so changes are read and counted but nothing is offered.
  updater.StartUpdateThread(statistics);
  for (int i = 0; i < 5; ++i) pool.Add(Change(i));
  ASSERT_TRUE(WaitUntil([&] { return updater.IsDrained(); }));
  EXPECT_EQ(statistics.Read().byChangeType[ChangeType::kCreated], 5);
}

TEST_F(UpdateFixture, ResetStartsCountingAfresh) {
  updater.StartUpdateThread(statistics);
  pool.Add(Change(1));
  ASSERT_TRUE(WaitUntil([&] { return updater.IsDrained(); }));
  // Reset: stop, clear pool and counters, start again.
  updater.StopUpdateThread();
  pool.Clear();
  statistics.Clear();
  EXPECT_TRUE(statistics.Read().byChangeType.empty());
  updater.StartUpdateThread(statistics);
  pool.Add(Change(2));
  ASSERT_TRUE(WaitUntil([&] { return updater.IsDrained(); }));
  EXPECT_EQ(statistics.Read().byChangeType[ChangeType::kCreated], 1);
  EXPECT_EQ(statistics.Read().byExtension["txt"], 1);
}

TEST_F(UpdateFixture, PoolClearedUnderARunningThreadIsReadFromTheStart) {
  updater.StartUpdateThread(statistics);
  for (int i = 0; i < 3; ++i) pool.Add(Change(i));
  ASSERT_TRUE(WaitUntil([&] { return updater.IsDrained(); }));
  pool.Clear();  // a lowered capacity clears the pool, the thread runs on
  pool.Add(Change(9));
  ASSERT_TRUE(WaitUntil([&] { return updater.IsDrained(); }));
  // Three changes before the clear plus one after make 4: after the clear the thread read from the
  // start instead of waiting for a fourth entry.
  EXPECT_EQ(statistics.Read().byChangeType[ChangeType::kCreated], 4);
}

TEST_F(UpdateFixture, StartAndStopAThousandTimesWhileChangesFlow) {
  consumer.Start();
  updater.SetUpdateTarget(&consumer.handOver);
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int i = 0; writing; ++i) {
      pool.Add(Change(i));
      if (i % 64 == 0) std::this_thread::yield();
    }
  });
  // A writer adds changes and the consumer runs throughout. The test passes if no start or stop
  // deadlocks and the thread ends stopped.
  for (int i = 0; i < 1000; ++i) {
    updater.StartUpdateThread(statistics);
    if (i % 3 == 0) statistics.Read();
    updater.StopUpdateThread();
  }
  writing = false;
  writer.join();
  consumer.Join();
  EXPECT_FALSE(updater.IsRunning());
}

TEST(MessageLog, LogsFromManyThreadsAndTellsTheListener) {
  CMessageLog log;
  std::atomic<int> heard{0};
  log.SetListener([&](const CLogEntry& entry) {
    EXPECT_EQ(entry.kind, CLogEntry::Error);
    ++heard;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) log.LogError("text");
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(log.Count(), 1000u);
  EXPECT_EQ(heard.load(), 1000);
  // With 1000 entries already held it returns 1, so the result is not the entry count. An empty
  // text is kept as it is.
  EXPECT_EQ(log.LogError(""), 1);
  EXPECT_EQ(log.Entries().back().text, "");
  log.Clear();
  EXPECT_EQ(log.Count(), 0u);
}

// A handler that throws loses its change, but not silently: the trace
// names it, and the update thread goes on with the next change.
TEST_F(UpdateFixture, AFailingHandlerIsTracedAndTheNextChangeStillComes) {
  test::TraceLines trace;
  consumer.onChange = [](const CFileChange& change) {
    if (change.path == "/w/1.txt") throw std::runtime_error("no room");
  };
  consumer.Start();
  updater.SetUpdateTarget(&consumer.handOver);
  updater.StartUpdateThread(statistics);
  for (int i = 1; i <= 2; ++i) pool.Add(Change(i));
  ASSERT_TRUE(WaitUntil([&] { return updater.IsDrained(); }));
  updater.StopUpdateThread();
  consumer.Join();
  // The throwing handler still saw /w/1.txt, because the path is recorded before onChange runs,
  // and the next change came anyway.
  EXPECT_EQ(consumer.paths, (std::vector<std::string>{"/w/1.txt", "/w/2.txt"}));
  EXPECT_EQ(trace.Take(), (std::vector<std::string>{
                              "hand-over: the handler of /w/1.txt failed: "
                              "no room"}));
}

}  // namespace
}  // namespace qw::engine
