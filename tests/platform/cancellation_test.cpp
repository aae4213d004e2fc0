#include "platform/cancellation.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>

namespace qw::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool Readable(int fd, int timeoutMs) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, timeoutMs) == 1 && (entry.revents & POLLIN);
}

// Waiters on the descriptor wake when another thread cancels, and every
// later wait, by any number of waiters, sees it at once.
TEST(Cancellation, WakesWaitersAndStaysSet) {
  Cancellation cancel;
  EXPECT_FALSE(cancel.IsCancelled());
  EXPECT_FALSE(IsCancelled(&cancel));
  EXPECT_FALSE(IsCancelled(nullptr));
  EXPECT_FALSE(Readable(cancel.Fd(), 0));

  const auto start = Clock::now();
  std::thread other([&] {
    std::this_thread::sleep_for(100ms);
    cancel.Cancel();
  });
  EXPECT_TRUE(Readable(cancel.Fd(), 5000));
  other.join();
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_TRUE(cancel.IsCancelled());

  cancel.Cancel();
  for (int wait = 0; wait < 3; ++wait) EXPECT_TRUE(Readable(cancel.Fd(), 0));
  EXPECT_TRUE(IsCancelled(&cancel));

  // Each run has its own.
  Cancellation next;
  EXPECT_FALSE(next.IsCancelled());
  EXPECT_FALSE(Readable(next.Fd(), 0));
}

}  // namespace
}  // namespace qw::platform
