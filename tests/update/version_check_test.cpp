// Reading the newest version from the version file and comparing versions.
#include "update/version_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace qw::update {
namespace {

using test::TempDir;
using test::WriteFile;

struct FileCase {
  const char* label;
  std::string content;
  std::string expected;
};

TEST(VersionFile, ReadsTheVersionOfTheQuellwatchSection) {
  // The explicit length 11 keeps every byte after the leading zero byte, where the plain C-string
  // constructor would stop at it.
  const std::string binary("\x00\xff\x13[\x01]=\n\x80\x90\xfe", 11);
  const FileCase cases[] = {
      {"plain", "[Quellwatch]\nVersion=1.2.0.0\n", "1.2.0.0"},
      {"CRLF and spaces", "[Quellwatch]\r\n  Version = 1.2.0.0  \r\n",
       "1.2.0.0"},
      {"names in any case", "[QUELLWATCH]\nversion=2.0.0.0\n", "2.0.0.0"},
      {"first of two", "[Quellwatch]\nVersion=1.3\nVersion=1.4\n", "1.3"},
      {"quoted", "[Quellwatch]\nVersion=\"1.5.0.0\"\n", "1.5.0.0"},
      {"other sections around",
       "[Other]\nVersion=9.9\n[Quellwatch]\nName=x\nVersion=1.6\n[Last]\n",
       "1.6"},
      {"garbage lines ignored",
       "<?xml version=\"1.0\"?>\n[Quellwatch]\nnot a pair\nVersion=1.7\n",
       "1.7"},
      {"missing section", "[Other]\nVersion=1.2.0.0\n", "0.0.0.0"},
      {"missing key", "[Quellwatch]\nRelease=1.2.0.0\n", "0.0.0.0"},
      {"empty file", "", "0.0.0.0"},
      {"binary garbage", binary, "0.0.0.0"},
      {"empty value", "[Quellwatch]\nVersion=\n", ""},
  };
  // Every case rewrites the same version.xml in this directory, so each case sees only its own
  // content.
  TempDir dir;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(dir / "version.xml", c.content);
    EXPECT_EQ(ReadVersionFile(dir / "version.xml"), c.expected);
  }
  // A path that was never written behaves like a file without the entry.
  EXPECT_EQ(ReadVersionFile(dir / "missing.xml"), "0.0.0.0");
}

TEST(VersionFile, LongValuesAreCutAndLongFilesRead) {
  TempDir dir;
  // The value is cut (at most 254 characters), never taken from elsewhere.
  std::string value(300, '9');
  WriteFile(dir / "version.xml", "[Quellwatch]\nVersion=" + value + "\n");
  std::string read = ReadVersionFile(dir / "version.xml");
  // Only a non-empty prefix of the 300 nines is required, so any cut length up to
  // kMaxVersionLength passes.
  EXPECT_LE(read.size(), kMaxVersionLength);
  EXPECT_FALSE(read.empty());
  EXPECT_EQ(value.compare(0, read.size(), read), 0);

  // A large file of noise with the entry at its end.
  std::string noise;
  // The 200000 lines come to 3288890 bytes (2200000 for "junk line " and the newline, plus 1088890
  // digits), so the entry sits far past the start of the file.
  for (int i = 0; i < 200000; ++i)
    noise += "junk line " + std::to_string(i) + "\n";
  WriteFile(dir / "version.xml", noise + "[Quellwatch]\nVersion=3.0\n");
  EXPECT_EQ(ReadVersionFile(dir / "version.xml"), "3.0");
}

TEST(VersionFile, TakingTheVersionDeletesTheFile) {
  TempDir dir;
  WriteFile(dir / "version.xml", "[Quellwatch]\nVersion=1.2.0.0\n");
  EXPECT_EQ(TakeNewestVersion(dir / "version.xml"), "1.2.0.0");
  // access with F_OK returns nonzero when the path is absent, so this checks that
  // TakeNewestVersion removed the file after reading it.
  EXPECT_NE(access((dir / "version.xml").c_str(), F_OK), 0);
}

struct CompareCase {
  const char* newest;
  const char* running;
  bool newer;
};

// A version is newer only when its text sorts strictly after the running one; equal strings give
// false, and a longer string with an equal prefix sorts after.
TEST(VersionCompare, ComparesTextByteByByte) {
  const CompareCase cases[] = {
      {"1.2.0.0", "1.1.0.0", true},
      {"1.1.0.0", "1.1.0.0", false},
      {"1.0.9.9", "1.1.0.0", false},
      {"0.0.0.0", "1.1.0.0", false},
      // Text order, not numbers: "1.10" sorts after "1.1" but before "1.9".
      {"1.10.0.0", "1.9.0.0", false},
      {"1.10.0.0", "1.1.0.0", true},
      {"1.1.0.0.1", "1.1.0.0", true},
      {"1.1.0.0", "", true},
      {"", "1.1.0.0", false},
      // Bytes count as unsigned: a high byte sorts after every ASCII one.
      {"1.1.0.\xc3", "1.1.0.9", true},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(std::string(c.newest) + " vs " + c.running);
    EXPECT_EQ(IsNewerVersion(c.newest, c.running), c.newer);
  }
}

TEST(VersionCompare, RunningVersionIsTheBuiltOne) {
  EXPECT_STREQ(kRunningVersion, "1.1.0.0");
}

}  // namespace
}  // namespace qw::update
