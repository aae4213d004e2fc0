/*
 * Reads the mechanism names out of the keyword lines of an EHLO reply, upper-cased, and picks the
 * one to use by a fixed preference, whatever order the server lists them in.
 */
#include "rules/smtp_auth_mechanisms.h"

#include <algorithm>
#include <sstream>

namespace qw::rules {
namespace {

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

}  // namespace

std::vector<std::string> CollectAuthMechanisms(
    const std::vector<std::string>& ehloLines) {
  std::vector<std::string> mechanisms;
  // Index 0 is skipped because it holds the server's own greeting text. Example: "auth=LOGIN
  // plain" gives LOGIN then PLAIN, and a bare "AUTH=" adds nothing itself but still takes the
  // words after it.
  for (size_t i = 1; i < ehloLines.size(); ++i) {
    std::istringstream words(ehloLines[i]);
    std::string keyword;
    if (!(words >> keyword)) continue;
    keyword = UpperAscii(keyword);
    if (keyword.rfind("AUTH=", 0) == 0) {
      if (keyword.size() > 5) mechanisms.push_back(keyword.substr(5));
    } else if (keyword != "AUTH") {
      continue;
    }
    std::string name;
    while (words >> name) mechanisms.push_back(UpperAscii(name));
  }
  return mechanisms;
}

SmtpAuthMechanism ChooseAuthMechanism(
    const std::vector<std::string>& mechanisms) {
  auto offered = [&](const char* name) {
    return std::find(mechanisms.begin(), mechanisms.end(), name) !=
           mechanisms.end();
  };
  if (offered("CRAM-MD5")) return SmtpAuthMechanism::CramMd5;
  if (offered("LOGIN")) return SmtpAuthMechanism::Login;
  return SmtpAuthMechanism::None;
}

}  // namespace qw::rules
