/*
 * Checks on fields the action editor reads from the user. An email pattern is matched against the
 * whole text, and an atoi-style reader saturates instead of overflowing.
 */
#include "dialogs/field_checks.h"

#include <boost/regex.hpp>
#include <cctype>
#include <limits>

namespace qw::dialogs {

bool IsEmailAddress(const std::string& text) {
  // A function-local static, so the pattern is compiled once on first use and shared by later
  // calls.
  static const boost::regex pattern(
      R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)");
  try {
    return boost::regex_match(text, pattern);
  } catch (const std::exception&) {
    // A text too complex for the matcher is no address we can use.
    return false;
  }
}

int32_t LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  // One past INT32_MAX, so "-2147483648" negates to exactly INT32_MIN.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i] - '0');
    // Capping on every digit keeps the int64 from overflowing. For example, "-99999999999" holds
    // at 2147483648 and returns INT32_MIN.
    if (value > kLimit) value = kLimit;
    ++i;
  }
  if (negative) value = -value;
  // Only the positive case can exceed the range: "3000000000" gives 2147483647.
  if (value > std::numeric_limits<int32_t>::max())
    value = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

}  // namespace qw::dialogs
