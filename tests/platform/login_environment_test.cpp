/*
 * Checks that LoginEnvironment builds a login's variables: HOME, USER, LOGNAME and SHELL come from
 * the account, and PATH from a default that includes the sbin folders only for user id 0. An empty
 * shell becomes /bin/sh, while an empty home stays empty. The session's entries come after: a
 * later value of a name replaces the earlier one in its place, and entries with no name or no "="
 * are dropped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/logon.h"

namespace qw::platform {
namespace {

using Strings = std::vector<std::string>;

TEST(LoginEnvironment, DefaultsFromTheAccountThenTheSessionsVariables) {
  LocalAccount ann{"ann", 1001, 1001, "/home/ann", "/bin/bash"};
  LocalAccount root{"root", 0, 0, "/root", "/bin/bash"};
  LocalAccount bare{"svc", 998, 998, "", ""};
  const std::string annDefaults[] = {"HOME=/home/ann", "USER=ann",
                                     "LOGNAME=ann", "SHELL=/bin/bash",
                                     "PATH=/usr/local/bin:/usr/bin:/bin"};
  struct Case {
    const char* what;
    LocalAccount account;
    Strings session, expected;
  } cases[] = {
      {"ordinary account", ann, {}, Strings(annDefaults, annDefaults + 5)},
      {"superuser",
       root,
       {},
       {"HOME=/root", "USER=root", "LOGNAME=root", "SHELL=/bin/bash",
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}},
      {"no home, no shell",
       bare,
       {},
       {"HOME=", "USER=svc", "LOGNAME=svc", "SHELL=/bin/sh",
        "PATH=/usr/local/bin:/usr/bin:/bin"}},
      {"the session's own PATH and variables win; nameless entries are left",
       ann,
       {"PATH=/opt/site/bin:/usr/bin", "LANG=C.UTF-8", "=x", "NOEQUALS",
        "LANG=de_DE.UTF-8", "HOMEDIR=/x"},
       {"HOME=/home/ann", "USER=ann", "LOGNAME=ann", "SHELL=/bin/bash",
        "PATH=/opt/site/bin:/usr/bin", "LANG=de_DE.UTF-8", "HOMEDIR=/x"}},
  };
  // Each case compares the whole list, so both order and content count.
  for (const Case& c : cases)
    EXPECT_EQ(LoginEnvironment(c.account, c.session), c.expected) << c.what;
}

}  // namespace
}  // namespace qw::platform
