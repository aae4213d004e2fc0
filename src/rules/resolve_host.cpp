#include "rules/resolve_host.h"

#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace qw::rules {
namespace {

// Shared between the caller and the lookup thread, which may outlive it.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool ok = false;
  std::vector<ResolvedAddress> addresses;
};

void RunLookup(const std::shared_ptr<Lookup>& lookup, const std::string& host,
               const std::string& service) {
  std::vector<ResolvedAddress> found;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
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
  std::lock_guard lock(lookup->mutex);
  lookup->ok = !found.empty();
  lookup->addresses = std::move(found);
  lookup->finished = true;
  lookup->done.notify_all();
}

}  // namespace

bool ResolveHost(const std::string& host, int port,
                 std::chrono::milliseconds limit,
                 std::vector<ResolvedAddress>& addresses) {
  addresses.clear();
  std::string name = host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  std::string service = std::to_string(port);

  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, name, service] {
    RunLookup(lookup, name, service);
  }).detach();

  std::unique_lock lock(lookup->mutex);
  if (!lookup->done.wait_for(lock, limit, [&] { return lookup->finished; }))
    return false;
  if (!lookup->ok) return false;
  addresses = std::move(lookup->addresses);
  return true;
}

}  // namespace qw::rules
