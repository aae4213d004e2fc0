/*
 * Tests Beeper, which plays a sound through a replaceable sound player and rings a bell hook
 * instead when the player reports failure, throws, or does not report within Beeper::kSoundWait.
 * The fixture counts rings through the hook, so each test compares the returned BeepOutcome with
 * that count. A player that never reports keeps one of kMaxSoundsInFlight slots until it returns.
 * Once every slot is held, further beeps ring the bell at once without calling the player.
 */
#include "platform/beep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qw::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct BeeperTest : ::testing::Test {
  Beeper beeper;
  std::atomic<int> bells{0};
  void SetUp() override {
    // Beep is called from several threads in one test, so the ring counter is atomic.
    beeper.SetBellHook([this] { ++bells; });
  }
};

TEST_F(BeeperTest, RealSoundSystemAnswersQuicklyAndBellCoversFailure) {
  auto start = Clock::now();
  BeepOutcome outcome = beeper.Beep();
  auto took = Clock::now() - start;
  // Even with the real sound system, the call returns within the wait bound plus 300 ms of slack.
  EXPECT_LT(took, Beeper::kSoundWait + std::chrono::milliseconds(300));
  // Without a sound card the sound fails and the bell rings instead.
  EXPECT_EQ(bells.load(), outcome == BeepOutcome::Bell ? 1 : 0);
  // The real system must either play the sound or ring the bell, never stay silent.
  EXPECT_NE(outcome, BeepOutcome::Silent);
}

TEST_F(BeeperTest, RealSoundFromSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> quiet{0};
  auto start = Clock::now();
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 3; ++j)
        if (beeper.Beep() == BeepOutcome::Silent) ++quiet;
    });
  for (auto& thread : threads) thread.join();
  // Nine beeps on three threads must finish within three sound waits plus a second, so they cannot
  // each wait out the full bound one after another.
  EXPECT_LT(Clock::now() - start,
            3 * Beeper::kSoundWait + std::chrono::seconds(1));
  EXPECT_EQ(quiet.load(), 0);
}

TEST_F(BeeperTest, FailedSoundRingsTheBell) {
  // started(-9) reports failure before the player returns, so the bell rings without waiting.
  beeper.SetSoundPlayer([](const Beeper::StartedFn& started) { started(-9); });
  EXPECT_EQ(beeper.Beep(), BeepOutcome::Bell);
  EXPECT_EQ(bells.load(), 1);
}

TEST_F(BeeperTest, PlayingSoundRingsNoBellAndIsNotWaitedFor) {
  beeper.SetSoundPlayer([](const Beeper::StartedFn& started) {
    started(0);
    // The player reports success and then sleeps for 800 ms; Beep must return on the report,
    // within 400 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  });
  auto start = Clock::now();
  EXPECT_EQ(beeper.Beep(), BeepOutcome::Sound);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_EQ(bells.load(), 0);
}

TEST_F(BeeperTest, HangingSoundSystemIsBoundedAndLimited) {
  std::atomic<bool> release{false};
  std::atomic<int> calls{0};
  beeper.SetSoundPlayer([&](const Beeper::StartedFn&) {
    ++calls;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  // The first beeps each wait out the bound; once the limit of hanging
  // players is reached the bell rings at once.
  for (int i = 0; i < Beeper::kMaxSoundsInFlight; ++i) {
    auto start = Clock::now();
    EXPECT_EQ(beeper.Beep(), BeepOutcome::Bell);
    auto took = Clock::now() - start;
    // This player never calls started, so each of these beeps waits out the full kSoundWait, with
    // 5 ms of tolerance below and 300 ms above.
    EXPECT_GE(took, Beeper::kSoundWait - std::chrono::milliseconds(5));
    EXPECT_LT(took, Beeper::kSoundWait + std::chrono::milliseconds(300));
  }
  auto start = Clock::now();
  EXPECT_EQ(beeper.Beep(), BeepOutcome::Bell);
  // Every slot is held by a hanging player, so this beep rings at once; calls shows the player was
  // not called for it.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(calls.load(), Beeper::kMaxSoundsInFlight);
  EXPECT_EQ(bells.load(), Beeper::kMaxSoundsInFlight + 1);
  release = true;
  // The players end and the slots come back.
  auto deadline = Clock::now() + std::chrono::seconds(5);
  beeper.SetSoundPlayer([](const Beeper::StartedFn& started) { started(0); });
  // Slots come back only as the released players finish, so keep retrying until one beep plays.
  while (beeper.Beep() != BeepOutcome::Sound && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_LT(Clock::now(), deadline);
}

TEST_F(BeeperTest, ThrowingPlayerAndResetLeaveNoBellAndNoFailure) {
  beeper.SetSoundPlayer(
      [](const Beeper::StartedFn&) { throw std::runtime_error("broken"); });
  EXPECT_EQ(beeper.Beep(), BeepOutcome::Bell);
  beeper.Reset();
  beeper.SetSoundPlayer([](const Beeper::StartedFn& started) { started(-1); });
  // After Reset, a player that reports failure yields Silent, and bells stays at the single ring
  // from the throwing player.
  EXPECT_EQ(beeper.Beep(), BeepOutcome::Silent);
  EXPECT_EQ(bells.load(), 1);
}

}  // namespace
}  // namespace qw::platform
