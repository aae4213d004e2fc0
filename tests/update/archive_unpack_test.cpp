// Unpacking real zip archives: layout, times, and every way an archive could
// reach outside the program folder or blow up.
#include "update/archive_unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "support/temp_dir.h"
#include "update/zip_writer.h"

namespace qw::update {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using test::ZipWriter;

// Uses lstat rather than stat, so a symbolic link counts as present without being followed, even
// when its target is missing or lies outside.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Names of everything below `folder`, sorted.
std::vector<std::string> Tree(const std::string& folder) {
  std::vector<std::string> names;
  // Paths are relative to folder, for example share/icons/app.svg. The iterator's order is
  // unspecified, so the names are sorted before tests compare them.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fresh TempDir holding target, outside and setup.zip. m_log collects what
// UnpackArchive reports, and LastLog gives its newest text, or an empty string when nothing was
// logged.
class UnpackTest : public ::testing::Test {
 protected:
  // target/ is the program folder; outside/ is its neighbour that no entry
  // may reach.
  void SetUp() override {
    fs::create_directory(m_dir / "target");
    fs::create_directory(m_dir / "outside");
  }
  std::string Target() const { return m_dir / "target"; }
  std::string Zip() const { return m_dir / "setup.zip"; }
  // Passing no limits uses UnpackLimits' own defaults; the bomb test passes tighter ones.
  bool Unpack(const UnpackLimits& limits = {}) {
    return UnpackArchive(Zip(), Target(), m_log, limits);
  }
  std::string LastLog() const {
    auto entries = m_log.Entries();
    return entries.empty() ? std::string() : entries.back().text;
  }

  TempDir m_dir;
  engine::CMessageLog m_log;
};

TEST_F(UnpackTest, UnpacksFilesAndFoldersWithTheirTimes) {
  test::ZipEntryOptions dated;
  dated.year = 2019;
  dated.month = 10;  // November
  dated.day = 3;
  dated.hour = 7;
  dated.minute = 5;
  dated.second = 42;
  std::string big(200000, '\0');
  // Multiplying i by 7 and truncating to char gives a repeating pattern that includes zero bytes,
  // so any byte lost or altered while inflating shows up in the comparison below.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ZipWriter zip(Zip());
  // The entries cover a folder entry with a trailing slash, a backslash-separated name that must
  // become nested folders, a 200000-byte binary file that deflate must round-trip, an empty file,
  // and, below, one stored without compression.
  zip.Add("docs/", "")
      .Add("setup.exe", "#!/bin/sh\n", dated)
      .Add("bin/tool", big)
      .Add("share\\icons\\app.svg", "<svg/>")
      .Add("empty.txt", "");
  test::ZipEntryOptions stored;
  stored.deflate = false;
  zip.Add("stored.txt", "kept as is", stored);
  ASSERT_TRUE(zip.Close());

  ASSERT_TRUE(Unpack()) << LastLog();
  EXPECT_EQ(Tree(Target()),
            (std::vector<std::string>{"bin", "bin/tool", "docs", "empty.txt",
                                      "setup.exe", "share", "share/icons",
                                      "share/icons/app.svg", "stored.txt"}));
  EXPECT_EQ(ReadFile(Target() + "/bin/tool"), big);
  EXPECT_EQ(ReadFile(Target() + "/share/icons/app.svg"), "<svg/>");
  EXPECT_EQ(ReadFile(Target() + "/stored.txt"), "kept as is");
  EXPECT_TRUE(fs::is_directory(Target() + "/docs"));

  // Zip times carry no zone, so the expected value is local time built with mktime. tm_isdst -1
  // lets mktime decide on daylight saving, and tm_mon 10 matches dated.month, since both count
  // months from zero.
  struct tm local {};
  local.tm_year = 2019 - 1900;
  local.tm_mon = 10;
  local.tm_mday = 3;
  local.tm_hour = 7;
  local.tm_min = 5;
  local.tm_sec = 42;
  local.tm_isdst = -1;
  struct stat st {};
  ASSERT_EQ(stat((Target() + "/setup.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, mktime(&local));
  // The access time is expected to equal the stored modification time as well.
  EXPECT_EQ(st.st_atime, mktime(&local));
  // A clean unpack writes nothing to the log.
  EXPECT_TRUE(m_log.Entries().empty());
}

TEST_F(UnpackTest, ReplacesExistingFilesWithoutTouchingTheirOtherLinks) {
  WriteFile(Target() + "/readme.txt", "old");
  // The hard link outside shares readme.txt's inode. outside/hard keeps "old" only if the new
  // content goes into a fresh file that replaces the name, rather than being written into the
  // shared inode.
  ASSERT_EQ(link((Target() + "/readme.txt").c_str(),
                 (m_dir / "outside/hard").c_str()),
            0);
  ZipWriter zip(Zip());
  zip.Add("readme.txt", "new");
  ASSERT_TRUE(zip.Close());
  ASSERT_TRUE(Unpack()) << LastLog();
  EXPECT_EQ(ReadFile(Target() + "/readme.txt"), "new");
  EXPECT_EQ(ReadFile(m_dir / "outside/hard"), "old");
  // No temporary file is left behind.
  EXPECT_EQ(Tree(Target()), std::vector<std::string>{"readme.txt"});
}

TEST_F(UnpackTest, NamesAreKeptByteForByte) {
  // The name holds bytes above 0x7f that are not valid UTF-8. The file must appear under exactly
  // these bytes, with no re-encoding.
  const std::string name = "caf\xe9/na\xefve \x80.txt";
  ZipWriter zip(Zip());
  zip.Add(name, "bytes");
  ASSERT_TRUE(zip.Close());
  ASSERT_TRUE(Unpack()) << LastLog();
  EXPECT_EQ(ReadFile(Target() + "/" + name), "bytes");
}

TEST_F(UnpackTest, ArchiveWithoutEntriesSucceedsAndWritesNothing) {
  ZipWriter zip(Zip());
  ASSERT_TRUE(zip.Close());
  EXPECT_TRUE(Unpack()) << LastLog();
  EXPECT_TRUE(Tree(Target()).empty());
}

TEST_F(UnpackTest, MissingEmptyAndTruncatedArchivesFail) {
  // Nothing has written setup.zip yet, so this first case is a missing archive.
  EXPECT_FALSE(Unpack());
  EXPECT_NE(LastLog().find("Cannot open the archive"), std::string::npos);

  WriteFile(Zip(), "");
  EXPECT_FALSE(Unpack());

  // The text starts with a local-header signature but is not a valid archive.
  WriteFile(Zip(), "PK\x03\x04 this is not really a zip archive");
  EXPECT_FALSE(Unpack());

  ZipWriter zip(Zip());
  zip.Add("a.txt", std::string(50000, 'a')).Add("b.txt", "b");
  ASSERT_TRUE(zip.Close());
  std::string whole = ReadFile(Zip());
  // Halving the file drops the central directory stored at a zip's end. Nothing may be written,
  // not even a.txt, whose data is still intact.
  WriteFile(Zip(), whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(Unpack());
  EXPECT_TRUE(Tree(Target()).empty());
}

TEST_F(UnpackTest, DamagedDataFailsAndLeavesNoPartialFile) {
  std::string content;
  for (int i = 0; i < 20000; ++i) content += std::to_string(i * 31 % 977);
  ZipWriter zip(Zip());
  zip.Add("first.txt", "fine").Add("second.txt", content);
  ASSERT_TRUE(zip.Close());
  std::string bytes = ReadFile(Zip());
  // Spoil the compressed data of the second entry in the middle.
  size_t second = bytes.find("second.txt");
  ASSERT_NE(second, std::string::npos);
  // find returns the local header's copy of the name, which comes before the entry's data; the
  // central directory copy comes later. XOR with 0x5a on 60 bytes, starting 200 bytes past the
  // name, spoils bytes of the deflated stream rather than the header.
  for (size_t i = second + 200; i < second + 260; ++i) bytes[i] ^= 0x5a;
  WriteFile(Zip(), bytes);

  EXPECT_FALSE(Unpack());
  EXPECT_NE(LastLog().find("damaged"), std::string::npos) << LastLog();
  // What came before stays; the damaged entry is not left half written.
  EXPECT_EQ(Tree(Target()), std::vector<std::string>{"first.txt"});
}

// label feeds SCOPED_TRACE, name is the entry name written into the archive, and why is text the
// log line must contain.
struct NameCase {
  const char* label;
  std::string name;
  const char* why;
};

TEST_F(UnpackTest, EntriesReachingOutsideRefuseTheWholeArchive) {
  // Each bad name sits between two good entries, and neither good.txt nor later.txt may appear.
  // Names are therefore judged for the whole archive before anything is written. The cases cover
  // ".." in every position, absolute paths in both separator styles, drive letters with and
  // without a separator, a 300-character name and a trailing "." component.
  const NameCase cases[] = {
      {"parent, slash", "../outside/evil", "\"..\""},
      {"parent, backslash", "..\\outside\\evil", "\"..\""},
      {"parent, deeper", "sub/../../outside/evil", "\"..\""},
      {"parent, whole name", "sub/..", "\"..\""},
      {"absolute", m_dir / "outside/evil", "absolute"},
      {"absolute, backslash", "\\outside\\evil", "absolute"},
      {"drive", "C:\\outside\\evil", "drive"},
      {"drive, relative", "c:evil", "drive"},
      {"too long", std::string(300, 'n'), "longer than 255"},
      {"dot leaf", "sub/.", "invalid name"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    {
      ZipWriter zip(Zip());
      zip.Add("good.txt", "good").Add(c.name, "evil").Add("later.txt", "x");
      ASSERT_TRUE(zip.Close());
    }
    // Each refused archive must add exactly one log line.
    size_t logged = m_log.Count();
    EXPECT_FALSE(Unpack());
    ASSERT_EQ(m_log.Count(), logged + 1);
    EXPECT_NE(LastLog().find(c.why), std::string::npos) << LastLog();
    // rfind with position 0 is a starts-with test: the line must begin with the CheckforUpdates:
    // prefix.
    EXPECT_EQ(LastLog().rfind("CheckforUpdates:", 0), 0u) << LastLog();
    // Nothing at all is written, inside or outside.
    EXPECT_TRUE(Tree(Target()).empty());
    EXPECT_TRUE(Tree(m_dir / "outside").empty());
  }
}

TEST_F(UnpackTest, SymbolicLinkEntriesAreRefused) {
  ZipWriter zip(Zip());
  // A link to the outside, then an entry that would be written through it.
  zip.AddSymlink("link", m_dir / "outside").Add("link/evil", "evil");
  ASSERT_TRUE(zip.Close());
  // Refusing the link entry itself also keeps the following entry from being written through it
  // into outside.
  EXPECT_FALSE(Unpack());
  EXPECT_NE(LastLog().find("symbolic link"), std::string::npos) << LastLog();
  EXPECT_FALSE(Exists(Target() + "/link"));
  EXPECT_TRUE(Tree(m_dir / "outside").empty());

  // The same link made on MS-DOS is just a small file.
  ZipWriter dos(Zip());
  test::ZipEntryOptions options;
  // A zero high byte in version-made-by marks an MS-DOS host, so the Unix file type in the
  // external attributes carries no meaning and the entry unpacks as a regular file holding its
  // text.
  options.versionMadeBy = 20;
  // Unix mode bits sit in the upper 16 bits of the external attributes, hence the shift.
  options.externalAttributes = static_cast<unsigned long>(S_IFLNK | 0777) << 16;
  dos.Add("link", "target text", options);
  ASSERT_TRUE(dos.Close());
  EXPECT_TRUE(Unpack()) << LastLog();
  EXPECT_EQ(ReadFile(Target() + "/link"), "target text");
}

TEST_F(UnpackTest, LinksAlreadyOnDiskAreNotWrittenThrough) {
  // lib points at outside and setup.exe points at outside/keep.txt. Writing either lib/evil or
  // setup.exe would follow a link that is already on disk.
  ASSERT_EQ(symlink((m_dir / "outside").c_str(), (Target() + "/lib").c_str()),
            0);
  WriteFile(m_dir / "outside/keep.txt", "keep");
  ASSERT_EQ(symlink((m_dir / "outside/keep.txt").c_str(),
                    (Target() + "/setup.exe").c_str()),
            0);

  const NameCase cases[] = {
      {"folder link", "lib/evil", "lib"},
      {"folder link, backslash", "lib\\sub\\evil", "lib"},
      {"file link", "setup.exe", "setup.exe"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    {
      ZipWriter zip(Zip());
      // Unlike the name checks above, a link found on disk stops the unpack only when its entry is
      // reached, so first.txt is already written by then.
      zip.Add("first.txt", "first").Add(c.name, "evil");
      ASSERT_TRUE(zip.Close());
    }
    EXPECT_FALSE(Unpack());
    EXPECT_NE(LastLog().find("through the symbolic link"), std::string::npos)
        << LastLog();
    EXPECT_NE(LastLog().find(c.why), std::string::npos) << LastLog();
    EXPECT_EQ(Tree(m_dir / "outside"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(ReadFile(m_dir / "outside/keep.txt"), "keep");
  }
  // Entries before the refused one were unpacked.
  EXPECT_EQ(ReadFile(Target() + "/first.txt"), "first");
}

TEST_F(UnpackTest, LogLinesShowNamesWithoutControlCharacters) {
  ZipWriter zip(Zip());
  // The name is refused for its "..", and it also carries a newline that would otherwise start a
  // second, forged log line.
  zip.Add("../evil\nCheckforUpdates:forged line", "x");
  ASSERT_TRUE(zip.Close());
  EXPECT_FALSE(Unpack());
  ASSERT_EQ(m_log.Count(), 1u);
  EXPECT_EQ(LastLog().find('\n'), std::string::npos);
  // The newline is shown as '?', which keeps the whole name on the one log line.
  EXPECT_NE(LastLog().find("../evil?CheckforUpdates:forged line"),
            std::string::npos)
      << LastLog();
}

TEST_F(UnpackTest, ArchiveBombsStopAtTheLimits) {
  UnpackLimits limits;
  // Limits are 1 MiB per entry, 3 MiB in total and 20 entries. 1 << 20 is 1048576 and 3 << 20 is
  // 3145728, the figures the log lines quote.
  limits.maxEntryBytes = 1 << 20;
  limits.maxTotalBytes = 3 << 20;
  limits.maxEntries = 20;
  const std::string zeros(2 << 20, '\0');  // a few kilobytes packed
  const std::string mega(1 << 20, 'z');

  struct BombCase {
    const char* label;
    std::function<void(ZipWriter&)> build;
    const char* why;
  };
  // The claims case holds five bytes of content, so only the size declared inside the archive can
  // go past the 1 MiB limit there.
  const BombCase cases[] = {
      {"one entry too big", [&](ZipWriter& z) { z.Add("bomb", zeros); },
       "larger than 1048576"},
      {"all entries together too big",
       [&](ZipWriter& z) {
         // Each 1 MiB part only reaches the per-entry limit, which "larger than" does not refuse,
         // but four of them make 4 MiB in total, past 3 MiB.
         for (int i = 0; i < 4; ++i) z.Add("part" + std::to_string(i), mega);
       },
       "more than 3145728"},
      {"too many entries",
       [&](ZipWriter& z) {
         // 21 empty entries is one over maxEntries while holding no bytes at all.
         for (int i = 0; i < 21; ++i) z.Add("n" + std::to_string(i), "");
       },
       "more than 20 entries"},
      {"claims a large size",
       [&](ZipWriter& z) { z.AddClaiming("claim", "small", 5u << 20); },
       "larger than 1048576"},
  };
  for (const BombCase& c : cases) {
    SCOPED_TRACE(c.label);
    {
      ZipWriter zip(Zip());
      c.build(zip);
      ASSERT_TRUE(zip.Close());
    }
    EXPECT_FALSE(Unpack(limits));
    EXPECT_NE(LastLog().find(c.why), std::string::npos) << LastLog();
    // In every case nothing stays in target.
    EXPECT_TRUE(Tree(Target()).empty());
  }
}

TEST_F(UnpackTest, EntryLyingAboutItsSizeFails) {
  // It claims 100 bytes but expands to two megabytes: reading stops at the
  // claimed size and the checksum then gives it away.
  ZipWriter zip(Zip());
  // 2 << 20 is 2097152 bytes of data under a declared size of 100.
  zip.AddClaiming("liar", std::string(2 << 20, 'q'), 100);
  ASSERT_TRUE(zip.Close());
  EXPECT_FALSE(Unpack());
  EXPECT_NE(LastLog().find("checksum"), std::string::npos) << LastLog();
  EXPECT_TRUE(Tree(Target()).empty());
}

TEST_F(UnpackTest, TargetFolderIsCreated) {
  ZipWriter zip(Zip());
  zip.Add("a.txt", "a");
  ASSERT_TRUE(zip.Close());
  const std::string fresh = m_dir / "fresh";
  // UnpackArchive is called directly with a folder that does not exist yet.
  EXPECT_TRUE(UnpackArchive(Zip(), fresh, m_log));
  EXPECT_EQ(ReadFile(fresh + "/a.txt"), "a");
}

}  // namespace
}  // namespace qw::update
