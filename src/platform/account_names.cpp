/*
 * Keeps uid-to-name answers, found and not found alike, in a map under one mutex. Before each
 * look-up, Refresh empties the map in two cases. One is when the database file's inode,
 * modification time or size differ from the stamp, checked at most once per checkEvery. The other
 * is when the table is older than keepFor.
 */
#include "platform/account_names.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file_info.h"

namespace qw::platform {

AccountNameCache::AccountNameCache(std::string database,
                                   std::chrono::milliseconds checkEvery,
                                   std::chrono::milliseconds keepFor)
    : m_database(std::move(database)),
      m_checkEvery(checkEvery),
      m_keepFor(keepFor) {}

bool AccountNameCache::Name(uint32_t uid, std::string& name, int& error) {
  std::lock_guard lock(m_mutex);
  const Clock::time_point now = Clock::now();
  Refresh(now);
  auto it = m_answers.find(uid);
  if (it == m_answers.end()) {
    Answer answer{};
    answer.found = AccountName(uid, answer.name, answer.error);
    // m_filled marks when the current table got its first entry, so keepFor counts from there.
    if (m_answers.empty()) m_filled = now;
    it = m_answers.emplace(uid, std::move(answer)).first;
  }
  if (!it->second.found) {
    error = it->second.error;
    return false;
  }
  name = it->second.name;
  return true;
}

void AccountNameCache::Clear() {
  std::lock_guard lock(m_mutex);
  m_answers.clear();
  m_checked = {};
}

void AccountNameCache::Refresh(Clock::time_point now) {
  if (m_checked != Clock::time_point{} && now - m_checked < m_checkEvery)
    return;
  m_checked = now;
  Stamp stamp;
  struct stat st {};
  // When stat fails the stamp stays default, so a file that is still missing compares equal to the
  // stamp and leaves the table alone.
  if (stat(m_database.c_str(), &st) == 0)
    stamp = {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size};
  if (stamp != m_stamp || now - m_filled >= m_keepFor) {
    m_answers.clear();
    m_stamp = stamp;
  }
}

AccountNameCache& SharedAccountNames() {
  static AccountNameCache cache;
  return cache;
}

}  // namespace qw::platform
