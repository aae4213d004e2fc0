#include "update/site_address.h"

#include <strings.h>

#include <cstdlib>

// The distributor's site, set by the build; none by default.
#ifndef QW_UPDATE_SITE
#define QW_UPDATE_SITE ""
#endif

namespace qw::update {

namespace {

// The site `text` names without its trailing "/"; empty unless it is an
// http:// or https:// address with a host part.
std::string SiteFrom(const char* text) {
  if (!text) return {};
  size_t scheme = strncasecmp(text, "http://", 7) == 0    ? 7
                  : strncasecmp(text, "https://", 8) == 0 ? 8
                                                          : 0;
  if (scheme == 0) return {};
  std::string site = text;
  while (site.size() > scheme && site.back() == '/') site.pop_back();
  return site.size() > scheme && site[scheme] != '/' ? site : std::string();
}

// `base` + `tail`, or empty when there is no site.
std::string OnSite(const std::string& base, const std::string& tail) {
  return base.empty() ? std::string() : base + tail;
}

}  // namespace

std::string BuiltInSite() { return SiteFrom(QW_UPDATE_SITE); }

std::string SiteAddress() {
  std::string configured = SiteFrom(std::getenv(kSiteVariable));
  return configured.empty() ? BuiltInSite() : configured;
}

bool HasUpdateSite() { return !SiteAddress().empty(); }

std::string PageAddress(const std::string& page) {
  return OnSite(SiteAddress(), "/" + page);
}

std::string UpdateAddress() { return OnSite(SiteAddress(), "/download"); }

std::string VersionFileAddress() {
  return OnSite(UpdateAddress(), "/version.xml");
}

std::string ArchiveAddress() { return OnSite(UpdateAddress(), "/setup.zip"); }

}  // namespace qw::update
