#pragma once
// Which authentication a server offers in its EHLO reply, and which of
// those the mail client uses.
#include <string>
#include <vector>

namespace qw::rules {

enum class SmtpAuthMechanism { None, CramMd5, Login };

// The mechanism names (upper case) listed on the "AUTH" lines (also the old
// "AUTH=" form) of the EHLO reply text lines; the first line, which names
// the server, is not a keyword line.
std::vector<std::string> CollectAuthMechanisms(
    const std::vector<std::string>& ehloLines);

// CRAM-MD5 if offered, else LOGIN if offered, else None. PLAIN and every
// other mechanism are never chosen.
SmtpAuthMechanism ChooseAuthMechanism(
    const std::vector<std::string>& mechanisms);

}  // namespace qw::rules
