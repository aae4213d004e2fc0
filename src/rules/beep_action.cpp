#include "platform/beep.h"
#include "platform/trace.h"
#include "rules/action.h"

namespace qw::rules {

// The sound, else the display bell, else nothing: a beep never fails.
bool CBeepAction::Execute(engine::CMessageLog&, const platform::Cancellation*) {
  try {
    platform::DefaultBeeper().Beep();
  } catch (...) {
    platform::Trace("beep", "the beep of " + Name +
                                " failed: " + platform::CurrentExceptionText());
  }
  return true;
}

bool CBeepAction::Verify(engine::CMessageLog& log) {
  return Execute(log, nullptr);
}

}  // namespace qw::rules
