#pragma once
// The product site's pages opened from the Help menu.
#include <string>

namespace qw::app {

// The product site's base address, without a trailing "/"; the
// environment variable QUELLWATCH_SITE replaces it when it holds an
// http:// or https:// address.
std::string SiteBaseAddress();
// SiteBaseAddress() + "/" + page.
std::string SitePageAddress(const std::string& page);

}  // namespace qw::app
