#include "platform/beep.h"

#include <canberra.h>

#include <atomic>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "platform/trace.h"

namespace qw::platform {

struct Beeper::Shared {
  std::mutex mutex;
  SoundPlayer player;  // empty: PlayWarningSound
  std::shared_ptr<BellHook> bell;
  std::atomic<int> inFlight{0};
};

namespace {

// One sound attempt: the worker reports the start, Beep() waits for it.
struct Attempt {
  std::mutex mutex;
  std::condition_variable ready;
  bool done = false;
  int result = -1;

  void Report(int value) {
    {
      std::lock_guard lock(mutex);
      if (done) return;
      done = true;
      result = value;
    }
    ready.notify_all();
  }
};

// Waits for libcanberra's word that a sound has ended.
struct Finish {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
};

void OnSoundFinished(ca_context*, uint32_t, int, void* userdata) {
  auto* finish = static_cast<Finish*>(userdata);
  {
    std::lock_guard lock(finish->mutex);
    finish->done = true;
  }
  finish->ended.notify_all();
}

constexpr std::chrono::seconds kLongestSound{5};

}  // namespace

void PlayWarningSound(const Beeper::StartedFn& started) {
  // The sound libraries below share global state that is not safe to open
  // and close from two threads at once: one thread at a time sets up or
  // tears down; sounds still play side by side.
  static std::mutex setupMutex;
  std::unique_lock setup(setupMutex);
  ca_context* context = nullptr;
  int result = ca_context_create(&context);
  if (result < 0) {
    setup.unlock();
    started(result);
    return;
  }
  ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Quellwatch",
                          CA_PROP_APPLICATION_ID, "quellwatch", nullptr);
  ca_proplist* props = nullptr;
  result = ca_proplist_create(&props);
  Finish finish;
  if (result >= 0) {
    ca_proplist_sets(props, CA_PROP_EVENT_ID, "dialog-warning");
    ca_proplist_sets(props, CA_PROP_EVENT_DESCRIPTION, "Warning");
    result = ca_context_play_full(context, 1, props, OnSoundFinished, &finish);
    ca_proplist_destroy(props);
  }
  setup.unlock();
  started(result);
  if (result >= 0) {
    std::unique_lock lock(finish.mutex);
    finish.ended.wait_for(lock, kLongestSound, [&] { return finish.done; });
  }
  // Cancels what still plays; a pending callback is answered here, while
  // `finish` still exists.
  setup.lock();
  ca_context_destroy(context);
}

Beeper::Beeper() : m_shared(std::make_shared<Shared>()) {}

Beeper::~Beeper() = default;

BeepOutcome Beeper::Beep() {
  SoundPlayer player;
  std::shared_ptr<BellHook> bell;
  {
    std::lock_guard lock(m_shared->mutex);
    player = m_shared->player;
    bell = m_shared->bell;
  }
  if (!player) player = PlayWarningSound;

  bool sounded = false;
  if (m_shared->inFlight.fetch_add(1) < kMaxSoundsInFlight) {
    auto attempt = std::make_shared<Attempt>();
    try {
      std::thread([shared = m_shared, attempt, player] {
        try {
          player([&](int result) { attempt->Report(result); });
        } catch (...) {
          Trace("beep", "the sound player failed: " + CurrentExceptionText());
        }
        attempt->Report(-1);  // no effect when the player reported
        shared->inFlight.fetch_sub(1);
      }).detach();
      std::unique_lock lock(attempt->mutex);
      attempt->ready.wait_for(lock, kSoundWait, [&] { return attempt->done; });
      sounded = attempt->done && attempt->result >= 0;
    } catch (const std::system_error& e) {
      m_shared->inFlight.fetch_sub(1);  // the thread could not be made
      Trace("beep", std::string("no thread for the sound: ") + e.what());
    }
  } else {
    m_shared->inFlight.fetch_sub(1);
  }
  if (sounded) return BeepOutcome::Sound;
  if (bell && *bell) {
    try {
      (*bell)();
    } catch (...) {
      Trace("beep", "the display bell failed: " + CurrentExceptionText());
    }
    return BeepOutcome::Bell;
  }
  return BeepOutcome::Silent;
}

void Beeper::SetBellHook(BellHook hook) {
  auto next = hook ? std::make_shared<BellHook>(std::move(hook))
                   : std::shared_ptr<BellHook>();
  std::lock_guard lock(m_shared->mutex);
  m_shared->bell = std::move(next);
}

void Beeper::SetSoundPlayer(SoundPlayer player) {
  std::lock_guard lock(m_shared->mutex);
  m_shared->player = std::move(player);
}

void Beeper::Reset() {
  std::lock_guard lock(m_shared->mutex);
  m_shared->player = nullptr;
  m_shared->bell.reset();
}

Beeper& DefaultBeeper() {
  static Beeper beeper;
  return beeper;
}

}  // namespace qw::platform
