// Writing whole files so that readers never see half of one.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

using qw::platform::ReplaceFileContent;
using qw::test::ReadFile;
using qw::test::TempDir;
using qw::test::WriteFile;

size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(folder)) (void)e, ++n;
  return n;
}

TEST(ReplaceFileContent, ReplacesKeepingTheModeAndFollowsALink) {
  TempDir dir;
  const std::string file = dir / "a.cfg";
  ASSERT_TRUE(ReplaceFileContent(file, "one", 3, true));
  EXPECT_EQ(ReadFile(file), "one");
  chmod(file.c_str(), 0640);
  ASSERT_TRUE(ReplaceFileContent(file, "second", 6, false));
  EXPECT_EQ(ReadFile(file), "second");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  ASSERT_EQ(symlink(file.c_str(), (dir / "link.cfg").c_str()), 0);
  ASSERT_TRUE(ReplaceFileContent(dir / "link.cfg", "third", 5, false));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.cfg"));
  EXPECT_EQ(ReadFile(file), "third");
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

TEST(ReplaceFileContent, AFailureLeavesNothingBehind) {
  TempDir dir;
  EXPECT_FALSE(ReplaceFileContent(dir / "missing/a.cfg", "x", 1, false));
  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(ReplaceFileContent(dir / "folder", "x", 1, false));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(ReplaceFileContent("", "x", 1, false));
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

}  // namespace
