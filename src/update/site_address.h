#pragma once
// Addresses on the update site: the update files and the pages the Help menu
// opens. No site is built in: it comes from the environment or from the
// build (a distributor's choice), and without one there is nothing to ask.
#include <string>

namespace qw::update {

// Names the site when set to an http:// or https:// address (read at every
// call; a value of any other kind is ignored). It takes precedence over the
// site chosen at build time.
inline constexpr char kSiteVariable[] = "QUELLWATCH_SITE";

// The message-log line of an update check that had no site to ask.
inline constexpr char kNoSiteLog[] =
    "Quellwatch:No update site is configured; the update check is skipped.";
// What Check For Updates tells the user when there is no site.
inline constexpr char kNoSiteMessage[] =
    "No update site is configured, so Quellwatch cannot check for updates. "
    "Set QUELLWATCH_SITE to the address of an update site to use one.";

// The pages of the Help menu.
inline constexpr char kOnlineHelpPage[] = "Online_Help.html";
inline constexpr char kReleaseNotesPage[] = "news.htm";
inline constexpr char kProductWebPage[] = "home.htm";

// The site chosen at build time (-DQW_UPDATE_SITE=...), without a trailing
// "/"; empty when the build chose none.
std::string BuiltInSite();
// The base address in force: QUELLWATCH_SITE, else BuiltInSite(), without a
// trailing "/"; empty when there is no site.
std::string SiteAddress();
// True when SiteAddress() names a site.
bool HasUpdateSite();
// SiteAddress() + "/" + page; empty when there is no site.
std::string PageAddress(const std::string& page);
// SiteAddress() + "/download"; empty when there is no site.
std::string UpdateAddress();
// UpdateAddress() + "/version.xml"; empty when there is no site.
std::string VersionFileAddress();
// UpdateAddress() + "/setup.zip"; empty when there is no site.
std::string ArchiveAddress();

}  // namespace qw::update
