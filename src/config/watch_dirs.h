#pragma once
// The watched folders in their text form (`WatchDirs`: paths joined with
// ";") and as a list.
#include <string>
#include <vector>

namespace qw::config {

// Every non-empty piece of `text` between ";" in its normal form (absolute,
// no trailing "/"; see platform::NormalPath), each folder once, in order.
std::vector<std::string> SplitWatchDirs(const std::string& text);

// The folders joined with ";", without one at the end.
std::string JoinWatchDirs(const std::vector<std::string>& folders);

}  // namespace qw::config
