// The one form of a folder path: the same folder typed in different ways
// must come out as the same text.
#include "platform/normal_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace qw::platform {
namespace {

// HOME for one test.
class ScopedHome {
 public:
  explicit ScopedHome(const char* home) {
    if (const char* old = std::getenv("HOME")) m_old = old;
    setenv("HOME", home, 1);
  }
  ~ScopedHome() {
    if (m_old)
      setenv("HOME", m_old->c_str(), 1);
    else
      unsetenv("HOME");
  }

 private:
  std::optional<std::string> m_old;
};

TEST(NormalPath, OneFormForEveryWayOfWritingAFolder) {
  ScopedHome home("/home/ann/");
  const struct {
    const char* typed;
    const char* base;
    const char* normal;
  } cases[] = {
      {"/data", "", "/data"},
      {"/data/", "", "/data"},
      {"/data///", "", "/data"},
      {"//data//sub/./", "", "/data/sub"},
      {"/./data/.", "", "/data"},
      {"/", "", "/"},
      {"///", "", "/"},
      {"/.", "", "/"},
      {"data", "/srv", "/srv/data"},
      {"data/", "/srv/", "/srv/data"},
      {"./data", "/srv", "/srv/data"},
      {".", "/srv", "/srv"},
      {"~", "/srv", "/home/ann"},
      {"~/", "/srv", "/home/ann"},
      {"~/docs/", "/srv", "/home/ann/docs"},
      // Only a leading "~" alone or before "/" is the home folder.
      {"~ann/x", "/srv", "/srv/~ann/x"},
      {"a~/b", "/srv", "/srv/a~/b"},
      // ".." and links are kept as written: the text cannot know them.
      {"/data/../etc/", "", "/data/../etc"},
      {"../up", "/srv/x", "/srv/x/../up"},
      // Any byte but "/" is part of a name.
      {"/d\xff\xfe/ a /", "", "/d\xff\xfe/ a "},
      {"", "/srv", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NormalPath(c.typed, c.base), c.normal)
        << "'" << c.typed << "' in '" << c.base << "'";
}

TEST(NormalPath, RelativeToTheCurrentFolderWithoutABase) {
  char buffer[4096];
  ASSERT_TRUE(getcwd(buffer, sizeof buffer));
  const std::string current = buffer;
  EXPECT_EQ(NormalPath("sub/"),
            (current == "/" ? std::string() : current) + "/sub");
}

TEST(NormalPath, ListKeepsTheFirstOfEachFolderInOrder) {
  EXPECT_EQ(NormalPaths({"/b/", "", "/a", "/b", "a", "/a/./", "/B"}, "/"),
            (std::vector<std::string>{"/b", "/a", "/B"}));
}

}  // namespace
}  // namespace qw::platform
