#include "rules/smtp_client.h"

namespace qw::rules {

// Stands in for the mail client until it is merged: nothing is sent.
bool SendNotificationMail(const std::string&, int32_t, const std::string&,
                          const std::string&, const std::string&,
                          const std::string&, const std::string&,
                          const std::string&, const SmtpTimeouts&) {
  return false;
}

}  // namespace qw::rules
