#pragma once
// Name resolution with a time limit, for the mail client.
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/cancellation.h"

namespace qw::rules {

struct ResolvedAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = AF_UNSPEC;
};

enum class HostLookup {
  Found,
  NotFound,   // not resolved, or not within the limit
  Abandoned,  // the cancellation was set first
};

// The IPv4 and IPv6 stream addresses of `host` (a name or a numeric
// address, IPv6 also in brackets) with `port`, in the resolver's order.
// The wait ends at `limit`, or at once when `cancel` is set (also when it is
// set already). A lookup that outlives the wait finishes on its own thread
// and is discarded.
HostLookup ResolveHost(const std::string& host, int port,
                       std::chrono::milliseconds limit,
                       std::vector<ResolvedAddress>& addresses,
                       const platform::Cancellation* cancel = nullptr);

}  // namespace qw::rules
