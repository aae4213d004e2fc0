#pragma once
// Name resolution with a time limit, for the mail client.
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

namespace qw::rules {

struct ResolvedAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = AF_UNSPEC;
};

// The IPv4 and IPv6 stream addresses of `host` (a name or a numeric
// address, IPv6 also in brackets) with `port`, in the resolver's order.
// False when the name is not resolved within `limit` or not at all. A lookup
// that outlives the limit finishes on its own thread and is discarded.
bool ResolveHost(const std::string& host, int port,
                 std::chrono::milliseconds limit,
                 std::vector<ResolvedAddress>& addresses);

}  // namespace qw::rules
