/*
 * Gives each action kind its word; any value outside the three cases yields an empty string.
 */
#include "rules/action.h"

namespace qw::rules {

const char* ActionKindWord(ActionKind kind) {
  switch (kind) {
    case ActionKind::Email:
      return "Email";
    case ActionKind::Beep:
      return "Beep";
    case ActionKind::Command:
      return "Command";
  }
  return "";
}

}  // namespace qw::rules
