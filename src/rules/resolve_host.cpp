/*
 * Resolves a host with a bounded wait. getaddrinfo runs on a detached thread that stores its
 * result in a shared Lookup and then signals an eventfd. Meanwhile the caller polls that eventfd
 * together with the cancellation's descriptor until the deadline. Because the thread holds its own
 * shared_ptr, a caller that gives up returns at once, and the Lookup with its eventfd is released
 * by whichever side finishes last.
 */
#include "rules/resolve_host.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace qw::rules {
namespace {

using Clock = std::chrono::steady_clock;

// Shared between the caller and the lookup thread, which may outlive it.
// The thread makes `doneFd` readable when it has finished.
struct Lookup {
  std::mutex mutex;
  int doneFd = -1;
  bool finished = false;
  bool ok = false;
  std::vector<ResolvedAddress> addresses;

  ~Lookup() {
    if (doneFd >= 0) close(doneFd);
  }
};

void RunLookup(const std::shared_ptr<Lookup>& lookup, const std::string& host,
               const std::string& service) {
  std::vector<ResolvedAddress> found;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // The service is the decimal port text, so no service-name lookup takes place.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc == 0) {
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
      if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
      if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
      ResolvedAddress entry;
      std::memcpy(&entry.address, ai->ai_addr, ai->ai_addrlen);
      entry.length = ai->ai_addrlen;
      entry.family = ai->ai_family;
      found.push_back(entry);
    }
    freeaddrinfo(list);
  }
  // The results are published under the mutex before the eventfd is written, so a caller woken by
  // it finds finished set.
  std::lock_guard lock(lookup->mutex);
  lookup->ok = !found.empty();
  lookup->addresses = std::move(found);
  lookup->finished = true;
  const uint64_t one = 1;
  // If this write fails, the caller waits out its limit and answers NotFound.
  ssize_t ignored = write(lookup->doneFd, &one, sizeof one);
  (void)ignored;
}

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  // Clamped to 0..2^30 ms, so a passed deadline gives a zero timeout and a distant one fits poll's
  // int.
  return int(std::clamp<long long>(left.count(), 0, 1 << 30));
}

}  // namespace

HostLookup ResolveHost(const std::string& host, int port,
                       std::chrono::milliseconds limit,
                       std::vector<ResolvedAddress>& addresses,
                       const platform::Cancellation* cancel) {
  addresses.clear();
  if (platform::IsCancelled(cancel)) return HostLookup::Abandoned;
  std::string name = host;
  // "[::1]" becomes "::1" for getaddrinfo.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  // An embedded zero would cut the name short at c_str().
  if (name.empty() || name.find('\0') != std::string::npos)
    return HostLookup::NotFound;
  std::string service = std::to_string(port);

  auto lookup = std::make_shared<Lookup>();
  lookup->doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (lookup->doneFd < 0) return HostLookup::NotFound;
  std::thread([lookup, name, service] {
    RunLookup(lookup, name, service);
  }).detach();

  // The lookup itself cannot be interrupted; only the wait for it ends.
  const auto deadline = Clock::now() + limit;
  // poll ignores an entry with a negative descriptor, so without a cancellation only the eventfd
  // is watched.
  const int cancelFd = cancel ? cancel->Fd() : -1;
  for (;;) {
    pollfd entries[2] = {{lookup->doneFd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
    int rc = poll(entries, 2, RemainingMs(deadline));
    // After a signal, poll restarts with only the time still left to the deadline.
    if (rc < 0 && errno == EINTR) continue;
    if (rc > 0 && entries[0].revents) break;
    if (rc > 0 && entries[1].revents) return HostLookup::Abandoned;
    if (rc <= 0) return HostLookup::NotFound;  // the limit, or no wait
  }
  std::lock_guard lock(lookup->mutex);
  if (!lookup->finished || !lookup->ok) return HostLookup::NotFound;
  addresses = std::move(lookup->addresses);
  return HostLookup::Found;
}

}  // namespace qw::rules
