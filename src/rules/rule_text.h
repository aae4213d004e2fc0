#pragma once
// The texts a rule compares and writes.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/file_change.h"

namespace qw::rules {

// The file name and extension of a path, as the rules see them: the last
// component, split at its last dot into name and extension (each cut to 255
// bytes) and joined again.
std::string FileNameText(const std::string& path);

// A file time as a local calendar date "%m/%d/%Y"; empty when it cannot be
// formatted.
std::string RuleDateText(int64_t secondsSince1970);

// The text of `object` for the change; nothing for an unknown object code.
std::optional<std::string> ObjectText(int32_t object,
                                      const engine::CFileChange& change);

// Unsigned byte order: negative, 0 or positive; a prefix sorts first.
int CompareBytes(const std::string& a, const std::string& b);

// The body of a notification mail: seven lines, each ending in a line feed.
std::string NotificationBody(const std::string& date, const std::string& time,
                             const engine::CFileChange& change);

}  // namespace qw::rules
