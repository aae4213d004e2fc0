// A build that names its own update site: that site is asked unless
// QUELLWATCH_SITE names another. The address functions are compiled here
// with the site a distributor would give the build.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "update/site_address.h"
#include "update/update_peers.h"

namespace qw::update {
namespace {

using test::ScopedEnv;

TEST(BuiltInSite, UsedUnlessTheEnvironmentNamesASite) {
  EXPECT_EQ(BuiltInSite(), "https://updates.example.org");
  struct Case {
    std::optional<std::string> variable;
    std::string site;
  };
  const Case cases[] = {
      {std::nullopt, "https://updates.example.org"},
      {"not a site", "https://updates.example.org"},
      {"http://127.0.0.1:8000", "http://127.0.0.1:8000"},
  };
  for (const Case& c : cases) {
    ScopedEnv site(kSiteVariable, c.variable);
    EXPECT_TRUE(HasUpdateSite());
    EXPECT_EQ(SiteAddress(), c.site);
    EXPECT_EQ(VersionFileAddress(), c.site + "/download/version.xml");
  }
}

}  // namespace
}  // namespace qw::update
