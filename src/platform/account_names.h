#pragma once
// Account names of user ids, looked up once and kept until the account
// database changes, so that naming the owner of every recorded change costs
// a table look-up instead of a walk through the account database.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qw::platform {

class AccountNameCache {
 public:
  // `database` is the file whose change empties the cache; it is looked at
  // no more often than `checkEvery`. Every entry is also dropped after
  // `keepFor`, for accounts that come from elsewhere than that file.
  explicit AccountNameCache(
      std::string database = "/etc/passwd",
      std::chrono::milliseconds checkEvery = std::chrono::seconds(1),
      std::chrono::milliseconds keepFor = std::chrono::minutes(1));

  // The account name of `uid`. False when the id maps to no account;
  // `error` is then the look-up's error number (ENOENT when there is none).
  // Both answers are kept. Safe from any thread.
  bool Name(uint32_t uid, std::string& name, int& error);

  // Forgets every entry.
  void Clear();

 private:
  struct Answer {
    bool found;
    std::string name;
    int error;
  };
  using Clock = std::chrono::steady_clock;
  // Empties the table when the database changed or the entries are old.
  void Refresh(Clock::time_point now);

  const std::string m_database;
  const std::chrono::milliseconds m_checkEvery;
  const std::chrono::milliseconds m_keepFor;
  std::mutex m_mutex;
  std::unordered_map<uint32_t, Answer> m_answers;
  Clock::time_point m_checked{};
  Clock::time_point m_filled{};
  // What the database looked like when the table was started.
  struct Stamp {
    ino_t inode = 0;
    int64_t seconds = 0, nanoseconds = 0;
    off_t size = -1;
    bool operator==(const Stamp&) const = default;
  } m_stamp;
};

// The cache every owner look-up of the program uses.
AccountNameCache& SharedAccountNames();

}  // namespace qw::platform
