#pragma once
// Addresses on the product's web site: the update files and the pages the
// Help menu opens.
#include <string>

namespace qw::update {

// The product site's base address.
inline constexpr char kProductSite[] = "https://www.quellwatch.example";
// Replaces the base address when set to an http:// or https:// address
// (read at every call; a value of any other kind is ignored).
inline constexpr char kSiteVariable[] = "QUELLWATCH_SITE";

// The pages of the Help menu.
inline constexpr char kOnlineHelpPage[] = "Online_Help.html";
inline constexpr char kReleaseNotesPage[] = "news.htm";
inline constexpr char kProductWebPage[] = "home.htm";

// The base address in force, without a trailing "/".
std::string SiteAddress();
// SiteAddress() + "/" + page.
std::string PageAddress(const std::string& page);
// SiteAddress() + "/download".
std::string UpdateAddress();
// UpdateAddress() + "/version.xml".
std::string VersionFileAddress();
// UpdateAddress() + "/setup.zip".
std::string ArchiveAddress();

}  // namespace qw::update
