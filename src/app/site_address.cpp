/*
 * Builds the addresses of the site's pages from a base address that an environment variable may
 * replace; a built-in base is used otherwise.
 */
#include "app/site_address.h"

#include <cstdlib>

namespace qw::app {

namespace {

constexpr char kProductSite[] = "https://www.quellwatch.example";

}  // namespace

std::string SiteBaseAddress() {
  const char* value = std::getenv("QUELLWATCH_SITE");
  std::string site = value ? value : "";
  // rfind from position 0 can only match at the start, so this is a prefix test; an unset or empty
  // variable fails it as well.
  if (site.rfind("http://", 0) != 0 && site.rfind("https://", 0) != 0)
    site = kProductSite;
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site;
}

std::string SitePageAddress(const std::string& page) {
  return SiteBaseAddress() + "/" + page;
}

}  // namespace qw::app
