/*
 * Checks how a raw notification (a header with an action number and a name length, then the name's
 * bytes) becomes a stored change. The decoder filters the action through the monitor mask, joins
 * the name to the watched folder, and reads size, attributes, times, extension and owner from
 * disk. The fixture wires a mask, a pool and a log into one DecodeContext, so each test feeds
 * entries through DecodeNotification and reads back what the pool kept. The FileFacts tests call
 * the gathering step directly, including the owner lookup through the account-name cache.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/decode_notification.h"
#include "platform/account_names.h"
#include "support/temp_dir.h"

namespace qw::engine {
namespace {

using platform::FileNotifyInformation;
using platform::Relaxed;
using test::TempDir;
using test::WriteFile;

// Returns an empty string when the account database has no entry for the effective id.
std::string CurrentUser() {
  struct passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : "";
}

// One notification entry in a buffer of its own.
struct Entry {
  // Aligned so the header cast below is well formed. The name follows the header with no
  // terminator and FileNameLength holds its byte count, so header plus name must fit in 4096
  // bytes.
  alignas(8) unsigned char bytes[4096] = {};
  Entry(uint32_t action, const std::string& name) {
    auto* info = reinterpret_cast<FileNotifyInformation*>(bytes);
    info->Action = action;
    info->FileNameLength = static_cast<uint32_t>(name.size());
    std::memcpy(bytes + sizeof(FileNotifyInformation), name.data(),
                name.size());
  }
  const FileNotifyInformation& info() const {
    return *reinterpret_cast<const FileNotifyInformation*>(bytes);
  }
};

// removeDup is 0, so every decoded entry is stored. Assigning monitorMask later in a test changes
// what the next decode keeps.
struct DecodeFixture : ::testing::Test {
  TempDir dir;
  Relaxed<uint32_t> monitorMask{15};
  Relaxed<int32_t> removeDup{0};
  Relaxed<int32_t> capacity{1000};
  CFileChangePool pool{removeDup, capacity};
  CMessageLog log;
  DecodeContext context{monitorMask, pool, log};

  std::vector<CFileChange> Stored() {
    std::vector<CFileChange> out(pool.Count());
    for (size_t i = 0; i < out.size(); ++i) pool.At(i, out[i]);
    return out;
  }
};

TEST_F(DecodeFixture, MonitorMaskSelectsTheKindsRecorded) {
  WriteFile(dir / "f.txt", "x");
  struct Case {
    uint32_t mask;
    std::vector<int> recorded;  // of actions 1..5 and 0
  };
  // Each mask bit admits fixed action numbers: 1 admits 1, 2 admits 3, 4 admits both 4 and 5, and
  // 8 admits 2. Actions 0 and 6 are never recorded, and a bit outside these four, as in 0x100|1,
  // adds nothing.
  for (const Case& c : std::vector<Case>{{1, {1}},
                                         {2, {3}},
                                         {4, {4, 5}},
                                         {8, {2}},
                                         {15, {1, 2, 3, 4, 5}},
                                         {0, {}},
                                         {0x100 | 1, {1}}}) {
    SCOPED_TRACE(c.mask);
    pool.Clear();
    monitorMask = c.mask;
    for (uint32_t action : {0u, 1u, 2u, 3u, 4u, 5u, 6u})
      DecodeNotification(Entry(action, "f.txt").info(), dir.path(), context);
    std::vector<int> types;
    for (const auto& change : Stored()) types.push_back(ToInt(change.type));
    EXPECT_EQ(types, c.recorded);
  }
}

TEST_F(DecodeFixture, ExistingFileGetsItsFactsAndOwner) {
  std::filesystem::create_directories(dir / "sub");
  WriteFile(dir / "sub/report.final.txt", std::string(1234, 'x'));
  DecodeNotification(Entry(1, "sub/report.final.txt").info(), dir.path(),
                     context);
  ASSERT_EQ(pool.Count(), 1u);
  CFileChange c = Stored()[0];
  EXPECT_EQ(c.type, ChangeType::kCreated);
  EXPECT_EQ(c.path, dir.path() + "/sub/report.final.txt");
  EXPECT_EQ(c.size, 1234u);
  // A plain regular file is expected to carry 0x80, and only the last dot counts, so
  // report.final.txt gives .txt.
  EXPECT_EQ(c.attributes, 0x80u);
  EXPECT_EQ(c.extension, ".txt");
  EXPECT_EQ(c.owner, CurrentUser());
  struct stat st {};
  ASSERT_EQ(stat((dir / "sub/report.final.txt").c_str(), &st), 0);
  EXPECT_EQ(c.lastWriteTime, st.st_mtime);
  EXPECT_EQ(c.lastAccessTime, st.st_atime);
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(DecodeFixture, MissingFileIsRecordedWithZerosAndUnknown) {
  // The file never existed, so every fact is zero and the owner is the word Unknown, while the
  // extension still comes from the name. Decoding a missing file adds no log entry.
  DecodeNotification(Entry(2, "gone.tar.gz").info(), dir.path(), context);
  ASSERT_EQ(pool.Count(), 1u);
  CFileChange c = Stored()[0];
  EXPECT_EQ(c.type, ChangeType::kRemoved);
  EXPECT_EQ(c.size, 0u);
  EXPECT_EQ(c.attributes, 0u);
  EXPECT_EQ(c.creationTime, 0);
  EXPECT_EQ(c.lastAccessTime, 0);
  EXPECT_EQ(c.lastWriteTime, 0);
  EXPECT_EQ(c.owner, "Unknown");
  EXPECT_EQ(c.extension, ".gz");
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(DecodeFixture, SeparatorIsAddedEvenAfterATrailingOne) {
  WriteFile(dir / "a", "");
  // The folder already ends in a slash and another is joined regardless, giving dir//a, which the
  // file system still resolves.
  DecodeNotification(Entry(3, "a").info(), dir.path() + "/", context);
  EXPECT_EQ(Stored()[0].path, dir.path() + "//a");
  EXPECT_EQ(Stored()[0].size, 0u);
  EXPECT_NE(Stored()[0].owner, "Unknown");  // found through the double slash
}

TEST_F(DecodeFixture, NamesThatAreNotUtf8SurviveByteForByte) {
  // The name holds bytes that are not valid UTF-8 and a newline; the path and extension must come
  // back byte for byte.
  const std::string name = "bad\xff\xfe name\nwith newline.t\x80t";
  WriteFile(dir / name, "abc");
  DecodeNotification(Entry(1, name).info(), dir.path(), context);
  CFileChange c = Stored()[0];
  EXPECT_EQ(c.path, dir.path() + "/" + name);
  EXPECT_EQ(c.size, 3u);
  EXPECT_EQ(c.extension, ".t\x80t");
}

TEST_F(DecodeFixture, VeryLongPathsAreDecodedWhole) {
  std::string deep = dir.path();
  std::string relative;
  // Thirty levels of twenty letters plus file.dat come to about 640 bytes, and the joined path
  // must come back uncut.
  for (int i = 0; i < 30; ++i) {
    relative += (i ? "/" : "") + std::string(20, 'a' + i % 26);
  }
  std::filesystem::create_directories(deep + "/" + relative);
  relative += "/file.dat";
  WriteFile(deep + "/" + relative, "12345");
  ASSERT_GT(relative.size(), 600u);
  DecodeNotification(Entry(1, relative).info(), dir.path(), context);
  EXPECT_EQ(Stored()[0].path, dir.path() + "/" + relative);
  EXPECT_EQ(Stored()[0].size, 5u);
}

TEST(FileFacts, AttributesOfEveryKindOfEntry) {
  TempDir dir;
  WriteFile(dir / "plain", "x");
  WriteFile(dir / ".hidden", "x");
  WriteFile(dir / "readonly", "x");
  chmod((dir / "readonly").c_str(), 0444);
  std::filesystem::create_directory(dir / "folder.d");
  std::filesystem::create_symlink("plain", dir / "link");
  std::filesystem::create_symlink("nowhere", dir / "dangling");
  struct Case {
    std::string name;
    uint32_t attributes;
    std::string extension;
  };
  // Plain file 0x80, dot name 0x2, mode 0444 0x1, folder 0x10, and a link 0x400 whether or not its
  // target exists. A name that starts with a dot is its own extension.
  for (const Case& c : std::vector<Case>{{"plain", 0x80, ""},
                                         {".hidden", 0x2, ".hidden"},
                                         {"readonly", 0x1, ""},
                                         {"folder.d", 0x10, ".d"},
                                         {"link", 0x400, ""},
                                         {"dangling", 0x400, ""}}) {
    SCOPED_TRACE(c.name);
    CFileFacts facts;
    // Gather succeeds even for the dangling link, so it examines the link itself.
    ASSERT_TRUE(facts.Gather(dir / c.name));
    EXPECT_EQ(facts.attributes, c.attributes);
    EXPECT_EQ(facts.Extension(), c.extension);
    EXPECT_EQ(facts.path, dir / c.name);
  }
}

TEST(FileFacts, ExtensionOfPath) {
  struct Case {
    std::string path, extension;
  };
  // Only the last path component counts, so /a.d/b has no extension. A trailing dot gives '.', and
  // a 300-character extension is cut to 255 bytes counting the dot.
  for (const Case& c : std::vector<Case>{
           {"/a/b.txt", ".txt"},
           {"/a.d/b", ""},
           {"/a/b.", "."},
           {"/a/.profile", ".profile"},
           {"/a/x.tar.gz", ".gz"},
           {"noslash.c", ".c"},
           {"/a/b." + std::string(300, 'x'), "." + std::string(254, 'x')}}) {
    EXPECT_EQ(ExtensionOfPath(c.path), c.extension) << c.path;
  }
}

TEST(FileFacts, OwnerLookupFailuresGiveUnknownWithTheErrorNumber) {
  TempDir dir;
  CMessageLog log;
  {
    // Nothing gathered: there is no owner to name.
    CFileFacts facts(&log);
    // The failed lookup logs once; the second call returns the kept answer without logging again.
    EXPECT_FALSE(facts.Gather(dir / "vanished"));
    EXPECT_EQ(facts.LookupOwner(), "Unknown");
    EXPECT_EQ(facts.LookupOwner(), "Unknown");  // looked up once
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "CreateFile error = 2");
    // The owner is the one of the facts gathered: a file that goes
    // afterwards keeps it.
    WriteFile(dir / "vanishing", "x");
    // Its owner comes from facts gathered while the file existed, so removing the file later
    // neither yields Unknown nor logs.
    CFileFacts gathered(&log);
    ASSERT_TRUE(gathered.Gather(dir / "vanishing"));
    std::filesystem::remove(dir / "vanishing");
    EXPECT_NE(gathered.LookupOwner(), "Unknown");
    EXPECT_EQ(log.Count(), 1u);
  }
  if (geteuid() == 0) {
    // An owner that maps to no account.
    log.Clear();
    WriteFile(dir / "orphan", "x");
    // The test expects 54321 to map to no account, which gives Unknown and the same log text as a
    // missing file.
    ASSERT_EQ(chown((dir / "orphan").c_str(), 54321, 54321), 0);
    CFileFacts facts(&log);
    ASSERT_TRUE(facts.Gather(dir / "orphan"));
    EXPECT_EQ(facts.LookupOwner(), "Unknown");
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "CreateFile error = 2");
  }
}

TEST(FileFacts, MissingPathKeepsTheAskedPath) {
  CFileFacts facts;
  // A failed Gather still keeps the path asked for, so an extension can be derived from it.
  EXPECT_FALSE(facts.Gather("/no/such/file.txt"));
  EXPECT_EQ(facts.path, "/no/such/file.txt");
  EXPECT_EQ(facts.Extension(), ".txt");
}

// Account names are kept, and a change of the account database is seen:
// an id that had no account gets its name once one is made for it.
TEST(FileFacts, OwnerNamesFollowTheAccountDatabase) {
  if (geteuid() != 0) GTEST_SKIP() << "making an account needs root";
  TempDir dir;
  uid_t uid = 0;
  // Looks for an id with no account. 0 marks none found, and the search range never includes it.
  for (uid_t candidate = 61234; candidate < 61334 && !uid; ++candidate)
    if (!getpwuid(candidate)) uid = candidate;
  ASSERT_NE(uid, 0u);
  WriteFile(dir / "f", "x");
  ASSERT_EQ(chown((dir / "f").c_str(), uid, uid), 0);
  // The interval is zero, so a lookup made after the account is added is expected to find it
  // instead of repeating the earlier miss.
  platform::AccountNameCache names("/etc/passwd", std::chrono::milliseconds(0));
  std::string name;
  int error = 0;
  EXPECT_FALSE(names.Name(uid, name, error));
  EXPECT_EQ(error, ENOENT);

  const std::string user = "qwo" + std::to_string(getpid() % 100000);
  ASSERT_EQ(std::system(("useradd -M -N -u " + std::to_string(uid) + " " +
                         user + " >/dev/null 2>&1")
                            .c_str()),
            0);
  // Its destructor deletes the account, so an assertion that ends the test early still removes it.
  struct Remove {
    std::string user;
    ~Remove() { std::system(("userdel " + user + " >/dev/null 2>&1").c_str()); }
  } remove{user};
  ASSERT_TRUE(names.Name(uid, name, error));
  EXPECT_EQ(name, user);

  // The program's own cache answers the same once it has looked again.
  platform::SharedAccountNames().Clear();
  // The shared cache was cleared just before, so this lookup reads the account database again.
  CFileFacts facts;
  ASSERT_TRUE(facts.Gather(dir / "f"));
  EXPECT_EQ(facts.LookupOwner(), user);
}

// The size of what a folder or a link holds is not a size: 0, as the size
// bands and size rules expect.
TEST(FileFacts, FoldersAndLinksHaveSizeZero) {
  TempDir dir;
  WriteFile(dir / "file", "12345");
  std::filesystem::create_directory(dir / "folder");
  // The fifty entries and the 300-character link target show that the expected 0 is not the result
  // of an empty folder or a short target.
  for (int i = 0; i < 50; ++i)
    WriteFile(dir / ("folder/entry" + std::to_string(i)), "");
  std::filesystem::create_symlink("file", dir / "link");
  std::filesystem::create_symlink(std::string(300, 'x'), dir / "long-link");
  const struct {
    const char* name;
    uint64_t size;
  } cases[] = {{"file", 5}, {"folder", 0}, {"link", 0}, {"long-link", 0}};
  for (const auto& c : cases) {
    CFileFacts facts;
    ASSERT_TRUE(facts.Gather(dir / c.name)) << c.name;
    EXPECT_EQ(facts.size, c.size) << c.name;
  }
}

}  // namespace
}  // namespace qw::engine
