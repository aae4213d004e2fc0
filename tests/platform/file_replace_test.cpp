// Writing whole files so that readers never see half of one.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/logon.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace {

using qw::platform::ReplaceFileContent;
using qw::test::ReadFile;
using qw::test::TempDir;
using qw::test::WriteFile;

// Counts every entry of the folder, links and subfolders included; the tests compare it with an
// exact number to show that no temporary or stray file stayed behind.
size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(folder)) (void)e, ++n;
  return n;
}

// Sorting makes the result independent of directory order, so tests can pick entries by position
// and compare it with a sorted expected list.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Saves `path` in a child process that the file size limit kills half-way
// through writing, as any killed save: its temporary file stays behind. The
// child's process id, no longer in use once it is reaped.
pid_t KilledSave(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    // With the default action restored, going over the size limit kills the child with SIGXFSZ
    // instead of only making the write fail.
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit none {
      0, 0
    }, small{4096, 4096};
    // A core size of zero keeps the kill from leaving a core file next to the saved one.
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &small);
    // 1 << 16 is 65536 bytes, sixteen times the 4096-byte limit, so the write crosses the limit
    // and the child dies before the replace can finish.
    std::string data(1 << 16, 'x');
    ReplaceFileContent(path, data.data(), data.size(), false);
    // Reached only if the save returns; _exit skips the exit handlers the child copied from the
    // parent.
    _exit(0);
  }
  int status = 0;
  // Reaping here frees the process id, so the id in the leftover's name belongs to no running
  // process when later saves look at it.
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
  return pid;
}

TEST(ReplaceFileContent, ReplacesKeepingTheModeAndFollowsALink) {
  TempDir dir;
  const std::string file = dir / "a.cfg";
  // The first save creates the file, since nothing exists yet at that path.
  ASSERT_TRUE(ReplaceFileContent(file, "one", 3, true));
  EXPECT_EQ(ReadFile(file), "one");
  chmod(file.c_str(), 0640);
  ASSERT_TRUE(ReplaceFileContent(file, "second", 6, false));
  EXPECT_EQ(ReadFile(file), "second");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The 0640 mode set between the saves must survive the second one; the 07777 mask drops the
  // file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  ASSERT_EQ(symlink(file.c_str(), (dir / "link.cfg").c_str()), 0);
  ASSERT_TRUE(ReplaceFileContent(dir / "link.cfg", "third", 5, false));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.cfg"));
  EXPECT_EQ(ReadFile(file), "third");
  // Two entries, the file and the link, show that the save wrote through the link and left no
  // temporary beside either.
  EXPECT_EQ(EntriesIn(dir.path()), 2u);

  // A link to a missing file makes the file it names.
  ASSERT_EQ(symlink("made.cfg", (dir / "new.cfg").c_str()), 0);
  ASSERT_TRUE(ReplaceFileContent(dir / "new.cfg", "fourth", 6, false));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "new.cfg"));
  EXPECT_EQ(ReadFile(dir / "made.cfg"), "fourth");
  // Four entries: a.cfg, link.cfg, new.cfg and the newly made made.cfg.
  EXPECT_EQ(EntriesIn(dir.path()), 4u);

  // A relative path starts from the working folder.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  bool saved = ReplaceFileContent("./new.cfg", "fifth", 5, false);
  // The old working folder is restored before any assertion, so a failing assertion cannot leave
  // later tests running inside the removed temporary folder.
  std::filesystem::current_path(before);
  ASSERT_TRUE(saved);
  EXPECT_EQ(ReadFile(dir / "made.cfg"), "fifth");
  EXPECT_EQ(EntriesIn(dir.path()), 4u);
}

TEST(ReplaceFileContent, AFailureLeavesNothingBehind) {
  TempDir dir;
  // A missing parent folder, a folder as the target (errno EISDIR) and an empty path all fail.
  EXPECT_FALSE(ReplaceFileContent(dir / "missing/a.cfg", "x", 1, false));
  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(ReplaceFileContent(dir / "folder", "x", 1, false));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(ReplaceFileContent("", "x", 1, false));
  // The only entry is the folder made above, so none of the failed tries left a temporary.
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(ReplaceFileContent, ASaveRemovesOnlyDeadTemporariesOfTheSameFile) {
  TempDir dir;
  const std::string file = dir / "a.cfg";
  WriteFile(file, "old");
  WriteFile(dir / "b.cfg", "b");
  const std::string dead = std::to_string(KilledSave(file));
  // b.cfg's leftover is a dead temporary of another file, which a save of a.cfg must keep.
  KilledSave(dir / "b.cfg");
  const std::vector<std::string> before = NamesIn(dir.path());
  // Sorted, the four entries are a.cfg, its leftover, b.cfg and its leftover, because a name sorts
  // before every longer name it begins; hence indexes 1 and 3.
  ASSERT_EQ(before.size(), 4u);
  const std::string leftover = before[1], otherLeftover = before[3];
  // rfind(prefix, 0) == 0 is a starts-with test: the leftover name begins with "a.cfg.tmp", the
  // dead process id and "-".
  ASSERT_EQ(leftover.rfind("a.cfg.tmp" + dead + "-", 0), 0u) << leftover;
  ASSERT_EQ(otherLeftover.rfind("b.cfg.tmp", 0), 0u) << otherLeftover;

  // The child waits in pause() so that its process id stays alive during the save below.
  pid_t sleeper = fork();
  if (sleeper == 0) {
    pause();
    _exit(0);
  }
  const std::string live = std::to_string(sleeper);
  const std::string self = std::to_string(getpid());
  // Files that must stay: temporaries of savers still at work (another
  // process, or another thread of ours), names of another shape or of
  // another file, and entries that are no regular files.
  const std::vector<std::string> kept = {
      "a.cfg.tmp" + live + "-0-1700000000",
      "a.cfg.tmp" + self + "-999-1700000000",
      "a.cfg.tmp" + dead + "-x-1700000000",
      "a.cfg.tmp" + dead + "--1700000000",
      "a.cfg.tmp" + dead + "-1-1700000000.old",
      "a.cfg.tmp-1-1700000000",
      "xa.cfg.tmp" + dead + "-1-1700000000",
      "a.cfg.tmp" + dead + "-2-1700000000.tmp" + dead + "-3-1",
  };
  for (const std::string& name : kept) WriteFile(dir / name, "keep");
  // A folder and a link with the full shape of a dead temporary must stay, and so must the file
  // the link points to.
  const std::string folder = "a.cfg.tmp" + dead + "-4-1700000000";
  const std::string link = "a.cfg.tmp" + dead + "-5-1700000000";
  std::filesystem::create_directory(dir / folder);
  WriteFile(dir / "linked", "keep");
  ASSERT_EQ(symlink((dir / "linked").c_str(), (dir / link).c_str()), 0);
  // This regular file matches a.cfg, carries the dead process id and has the full shape, so the
  // save is expected to remove it.
  WriteFile(dir / ("a.cfg.tmp" + dead + "-6-1700000000"), "dead");

  EXPECT_TRUE(ReplaceFileContent(file, "new", 3, false));
  // The sleeper is killed only after the save, so its id was live for the whole save.
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);

  EXPECT_EQ(ReadFile(file), "new");
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(),
                  {"a.cfg", "b.cfg", otherLeftover, folder, link, "linked"});
  std::sort(expected.begin(), expected.end());
  // The expected list leaves out the killed save's leftover and the "-6-" file, the only two
  // entries the save removed.
  EXPECT_EQ(NamesIn(dir.path()), expected);
  // The link's target is unchanged, so cleaning removed nothing through the link.
  EXPECT_EQ(ReadFile(dir / "linked"), "keep");
}

// A real account made for the test and removed afterwards: the other user
// who plants links. Root runs the saves, as a nightly --report would.
class PlantedLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Changing the owner of folders and links and adding an account both need root.
    if (geteuid() != 0)
      GTEST_SKIP() << "planting links of another user needs root";
    std::random_device random;
    // The process id and a random number together make a clash with an existing account name
    // unlikely.
    user = "qwl" + std::to_string(getpid() % 100000) + "x" +
           std::to_string(random() % 100000);
    ASSERT_EQ(Shell("useradd -M -s /usr/sbin/nologin " + user), 0);
    // Set only after useradd succeeded, so TearDown deletes only an account this fixture made.
    created = true;
    auto account = qw::platform::FindLocalAccount(user);
    ASSERT_TRUE(account);
    other = account->uid;
  }
  void TearDown() override {
    if (created) Shell("userdel " + user);
  }
  static int Shell(const std::string& line) {
    // Output is thrown away; only the exit code is used.
    return qw::platform::RunShellLine(line + " >/dev/null 2>&1", "/").exitCode;
  }

  // A folder with exactly this mode and owner.
  static void Folder(const std::string& path, mode_t mode, uid_t owner) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
    // mkdir's mode is cut by the umask, so the exact mode, sticky bit included, is set by chmod as
    // the last step.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  // A symbolic link `link` -> `target` that belongs to `owner`.
  static void Link(const std::string& target, const std::string& link,
                   uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    // lchown changes the owner of the link itself, not of its target; a group of -1 leaves the
    // group unchanged.
    ASSERT_EQ(lchown(link.c_str(), owner, static_cast<gid_t>(-1)), 0);
  }
  // A file only root may read and write.
  static void RootFile(const std::string& path) {
    WriteFile(path, "root's own");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  }

  // The exact text expected in the reason argument, naming the refused link as the save saw it.
  std::string Refusal(const std::string& link) const {
    return "refusing to follow the symbolic link " + link +
           ": it belongs to another user and sits in a shared folder";
  }

  std::string user;
  bool created = false;
  uid_t other = 0;
  // The effective user, which is root whenever SetUp did not skip.
  const uid_t self = geteuid();
};

TEST_F(PlantedLinkTest, ALinkOfAnotherUserInASharedFolderIsNotFollowed) {
  TempDir dir;
  const std::string shared = dir / "shared";
  // A root-owned folder with mode 01777, sticky and writable by all, holding a link of the other
  // user to a root file.
  Folder(shared, 01777, 0);
  RootFile(dir / "passwd");
  Link(dir / "passwd", shared + "/nightly.rpt", other);

  std::string reason;
  // Cleared first, so an EACCES afterwards can only come from this save.
  errno = 0;
  EXPECT_FALSE(
      ReplaceFileContent(shared + "/nightly.rpt", "report", 6, true, &reason));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(reason, Refusal(shared + "/nightly.rpt"));
  EXPECT_EQ(ReadFile(dir / "passwd"), "root's own");
  EXPECT_TRUE(std::filesystem::is_symlink(shared + "/nightly.rpt"));
  EXPECT_EQ(EntriesIn(shared), 1u);
  // The temporary folder holds only shared and passwd.
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
  // Without a place for the reason the save fails the same way.
  EXPECT_FALSE(ReplaceFileContent(shared + "/nightly.rpt", "report", 6, false));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(ReadFile(dir / "passwd"), "root's own");
  EXPECT_EQ(EntriesIn(shared), 1u);
}

// A chain of links, each named "link" in a folder of its own, the last one
// leading to a root file.
TEST_F(PlantedLinkTest, EveryHopOfAChainIsChecked) {
  enum Owner { kSelf, kOther };
  struct Hop {
    mode_t folderMode;
    Owner folderOwner, linkOwner;
  };
  struct Case {
    const char* what;
    std::vector<Hop> hops;
    // In the cases a hop is refused only when its folder is sticky and writable by all and the
    // link belongs neither to us nor to the folder's owner; the first such hop is the one named.
    int refusedAt;  // the hop refused, -1 when the chain is followed
  } cases[] = {
      {"own link in a shared folder", {{01777, kSelf, kSelf}}, -1},
      {"other's link, folder not sticky", {{0777, kSelf, kOther}}, -1},
      {"other's link, sticky folder not world-writable",
       {{01775, kSelf, kOther}},
       -1},
      {"other's link in other's own shared folder",
       {{01777, kOther, kOther}},
       -1},
      {"own link in other's shared folder", {{01777, kOther, kSelf}}, -1},
      {"other's link in a shared folder", {{01777, kSelf, kOther}}, 0},
      {"private own link, then other's in a shared folder",
       {{0755, kSelf, kSelf}, {01777, kSelf, kOther}},
       1},
      {"other's link in a shared folder, then an own one",
       {{01777, kSelf, kOther}, {0700, kSelf, kSelf}},
       0},
      {"own link in a shared folder, then other's in a private one",
       {{01777, kSelf, kSelf}, {0700, kSelf, kOther}},
       -1},
      {"three hops, the last planted",
       {{0700, kSelf, kSelf}, {01777, kOther, kOther}, {01777, kSelf, kOther}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string target = dir / "root.cfg";
    RootFile(target);
    std::vector<std::string> links;
    // Folders h0, h1 and so on are all made first, so each link can then point at the next hop's
    // link path.
    for (size_t i = 0; i < c.hops.size(); ++i) {
      const std::string folder = dir / ("h" + std::to_string(i));
      Folder(folder, c.hops[i].folderMode,
             c.hops[i].folderOwner == kSelf ? self : other);
      links.push_back(folder + "/link");
    }
    // Link i points at link i+1 and the last at the root file, all by absolute path.
    for (size_t i = 0; i < links.size(); ++i)
      Link(i + 1 < links.size() ? links[i + 1] : target, links[i],
           c.hops[i].linkOwner == kSelf ? self : other);

    std::string reason;
    errno = 0;
    bool saved = ReplaceFileContent(links[0], "new", 3, false, &reason);
    if (c.refusedAt < 0) {
      EXPECT_TRUE(saved) << reason;
      EXPECT_EQ(ReadFile(target), "new");
      struct stat st {};
      ASSERT_EQ(stat(target.c_str(), &st), 0);
      // A followed chain replaces the target's content and keeps its 0600 mode.
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    } else {
      EXPECT_FALSE(saved);
      EXPECT_EQ(errno, EACCES);
      EXPECT_EQ(reason, Refusal(links[c.refusedAt]));
      EXPECT_EQ(ReadFile(target), "root's own");
    }
    for (const std::string& link : links) {
      EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
      // Each hop's folder holds just its link, so no temporary was left in any of them.
      EXPECT_EQ(EntriesIn(std::filesystem::path(link).parent_path()), 1u);
    }
    // root.cfg plus one folder per hop.
    EXPECT_EQ(EntriesIn(dir.path()), 1 + links.size());
  }
}

TEST_F(PlantedLinkTest, RelativeAndFolderLinksAreCheckedToo) {
  TempDir dir;
  const std::string shared = dir / "shared";
  Folder(shared, 01777, 0);
  std::filesystem::create_directory(dir / "private");
  RootFile(dir / "private/root.cfg");

  // A relative link: its hop is named as the folder it sits in sees it.
  Link("../private/root.cfg", shared + "/rel.cfg", other);
  std::string reason;
  EXPECT_FALSE(ReplaceFileContent(shared + "/rel.cfg", "x", 1, false, &reason));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(reason, Refusal(shared + "/rel.cfg"));

  // A planted link on the way to the file, not at its end.
  Link(dir / "private", shared + "/folder", other);
  EXPECT_FALSE(
      ReplaceFileContent(shared + "/folder/root.cfg", "x", 1, false, &reason));
  EXPECT_EQ(errno, EACCES);
  // The hop named is the folder link, written as it appears in the path the save was given.
  EXPECT_EQ(reason, Refusal(shared + "/folder"));
  EXPECT_EQ(ReadFile(dir / "private/root.cfg"), "root's own");
  EXPECT_EQ(EntriesIn(dir / "private"), 1u);
  // shared holds only the two planted links, so neither refusal left a temporary.
  EXPECT_EQ(EntriesIn(shared), 2u);

  // The same links of our own are followed.
  Link("../private/root.cfg", shared + "/ownrel.cfg", self);
  Link(dir / "private", shared + "/ownfolder", self);
  // Links of our own, relative or to a folder, lead to the same file and are followed.
  EXPECT_TRUE(ReplaceFileContent(shared + "/ownrel.cfg", "1", 1, false));
  EXPECT_EQ(ReadFile(dir / "private/root.cfg"), "1");
  EXPECT_TRUE(
      ReplaceFileContent(shared + "/ownfolder/root.cfg", "2", 1, false));
  EXPECT_EQ(ReadFile(dir / "private/root.cfg"), "2");
  EXPECT_EQ(EntriesIn(dir / "private"), 1u);
}

TEST_F(PlantedLinkTest, ADeadTemporaryOfAnotherUserIsKept) {
  TempDir dir;
  const std::string shared = dir / "shared";
  Folder(shared, 01777, 0);
  RootFile(shared + "/nightly.rpt");
  // Run as root, the killed save leaves a root-owned temporary in the shared folder.
  const std::string dead = std::to_string(KilledSave(shared + "/nightly.rpt"));
  // The planted name has the dead save's process id and the temporary shape, but its owner is the
  // other user.
  const std::string planted = shared + "/nightly.rpt.tmp" + dead + "-9-1";
  WriteFile(planted, "theirs");
  ASSERT_EQ(chown(planted.c_str(), other, static_cast<gid_t>(-1)), 0);
  // The report, root's leftover and the planted file.
  ASSERT_EQ(EntriesIn(shared), 3u);
  EXPECT_TRUE(ReplaceFileContent(shared + "/nightly.rpt", "new", 3, false));
  EXPECT_EQ(ReadFile(planted), "theirs");
  // Two remain: root's own dead leftover was removed, the other user's planted one was kept.
  EXPECT_EQ(EntriesIn(shared), 2u);
}

TEST(ReplaceFileContent, ALoopOfLinksFailsCleanly) {
  TempDir dir;
  ASSERT_EQ(symlink("b.cfg", (dir / "a.cfg").c_str()), 0);
  ASSERT_EQ(symlink("a.cfg", (dir / "b.cfg").c_str()), 0);
  std::string reason;
  EXPECT_FALSE(ReplaceFileContent(dir / "a.cfg", "x", 1, false, &reason));
  // Two links naming each other make the path unresolvable, and errno is ELOOP.
  EXPECT_EQ(errno, ELOOP);
  EXPECT_NE(reason.find(dir / "a.cfg"), std::string::npos) << reason;
  // Both links remain and nothing was added.
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

}  // namespace
