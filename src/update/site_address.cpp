#include "update/site_address.h"

#include <strings.h>

#include <cstdlib>

namespace qw::update {

namespace {

bool IsWebAddress(const char* text) {
  return strncasecmp(text, "http://", 7) == 0 ||
         strncasecmp(text, "https://", 8) == 0;
}

}  // namespace

std::string SiteAddress() {
  const char* configured = std::getenv(kSiteVariable);
  std::string site =
      configured && IsWebAddress(configured) ? configured : kProductSite;
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site;
}

std::string PageAddress(const std::string& page) {
  return SiteAddress() + "/" + page;
}

std::string UpdateAddress() { return SiteAddress() + "/download"; }

std::string VersionFileAddress() { return UpdateAddress() + "/version.xml"; }

std::string ArchiveAddress() { return UpdateAddress() + "/setup.zip"; }

}  // namespace qw::update
