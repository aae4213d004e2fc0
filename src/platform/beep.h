#pragma once
// The warning beep: the desktop's "dialog-warning" sound through libcanberra,
// else the display bell that the window layer installs.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace qw::platform {

// How a beep was given.
enum class BeepOutcome { Sound, Bell, Silent };

class Beeper {
 public:
  // Plays one sound on a worker thread of its own: calls `started` once with
  // 0 as soon as the sound has started or a negative error when it cannot,
  // then may go on (and block) until the sound has ended.
  using StartedFn = std::function<void(int)>;
  using SoundPlayer = std::function<void(const StartedFn& started)>;
  // Rings the display bell; called on the beeping thread.
  using BellHook = std::function<void()>;

  // Longest time Beep() waits for the sound system to answer.
  static constexpr std::chrono::milliseconds kSoundWait{500};
  // Most sounds still being started or played at one time; a beep beyond
  // that rings the bell instead.
  static constexpr int kMaxSoundsInFlight = 4;

  Beeper();
  ~Beeper();
  Beeper(const Beeper&) = delete;
  Beeper& operator=(const Beeper&) = delete;

  // Gives the sound, else rings the bell; never fails, never blocks longer
  // than kSoundWait.
  BeepOutcome Beep();

  // An empty function removes the hook.
  void SetBellHook(BellHook hook);
  // Replaces the sound player (libcanberra by default); an empty function
  // restores the default.
  void SetSoundPlayer(SoundPlayer player);
  // Back to libcanberra and no bell hook.
  void Reset();

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};

// Plays "dialog-warning" with a fresh libcanberra context, reports the
// result of starting it, and keeps the context until the sound has ended (at
// most a few seconds). The default sound player.
void PlayWarningSound(const Beeper::StartedFn& started);

// The beeper the actions use; the window layer installs its bell hook here.
Beeper& DefaultBeeper();

}  // namespace qw::platform
