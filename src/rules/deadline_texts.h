#pragma once
// What an action logs when the stop deadline cut it short.

namespace qw::rules {

inline constexpr char kCommandEndedAtDeadline[] =
    "CommandAction:The command was ended at the stop deadline!";
inline constexpr char kMailAbandonedAtDeadline[] =
    "EmailAction:The mail was abandoned at the stop deadline!";

}  // namespace qw::rules
