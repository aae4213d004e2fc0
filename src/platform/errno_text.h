#pragma once
// The words for a system error number, for messages.
#include <string>

namespace qw::platform {

// "No such file or directory" and the like.
std::string ErrnoText(int error);
// "<what>: <the words for error>".
std::string ErrnoText(const std::string& what, int error);

}  // namespace qw::platform
