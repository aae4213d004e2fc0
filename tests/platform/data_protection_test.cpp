// Per-user protection of stored passwords.
#include "platform/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

using qw::platform::DataProtection;
using qw::test::TempDir;

// Masks off the file type but keeps the special bits, so 0600 can be compared directly; a failed
// stat is a test failure, and the result is then 0 because st starts zeroed.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(DataProtection, SealsAndOpensWithAKeyFileOfTheUsersOwn) {
  TempDir dir;
  // Neither folder on the key path exists yet, so the first Protect has to create them as well as
  // the key.
  DataProtection protection(dir / "conf/quellwatch/secret.key");
  // The secret holds bytes outside printable ASCII, a blank, quotes and markup characters, so the
  // round trip is checked on arbitrary bytes.
  const std::string secret = "pa\x01ss w\xC3\xB6rd\xFF;<>&\"'";
  std::string stored, error;
  ASSERT_TRUE(protection.Protect(secret, stored, error)) << error;
  EXPECT_TRUE(DataProtection::IsProtected(stored));
  // No piece of the password shows ("pa" alone turns up in random Base64
  // now and then; a blank never does).
  EXPECT_EQ(stored.find(secret), std::string::npos);
  EXPECT_EQ(stored.find("ss w"), std::string::npos);
  // Only printable Base64 after the prefix: safe in any attribute.
  for (char c : stored.substr(std::strlen(DataProtection::kPrefix)))
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '+' ||
                c == '/' || c == '=')
        << c;
  std::string plain;
  ASSERT_TRUE(protection.Unprotect(stored, plain));
  EXPECT_EQ(plain, secret);

  // Unchanged settings are saved unchanged: a text sealed or opened before
  // keeps its stored form ...
  std::string again;
  ASSERT_TRUE(protection.Protect(secret, again, error));
  // The same object gives back the stored form it made earlier for this secret instead of sealing
  // it again.
  EXPECT_EQ(again, stored);
  DataProtection reader(dir / "conf/quellwatch/secret.key");
  ASSERT_TRUE(reader.Unprotect(stored, plain));
  // A second object that has only opened the value also reproduces its stored form when sealing
  // the same secret.
  ASSERT_TRUE(reader.Protect(secret, again, error));
  EXPECT_EQ(again, stored);
  // ... while a fresh sealing takes a fresh nonce.
  DataProtection fresh(dir / "conf/quellwatch/secret.key");
  ASSERT_TRUE(fresh.Protect(secret, again, error));
  EXPECT_NE(again, stored);
  ASSERT_TRUE(fresh.Unprotect(again, plain));
  EXPECT_EQ(plain, secret);

  EXPECT_EQ(ModeOf(dir / "conf/quellwatch/secret.key"), 0600u);
  EXPECT_EQ(ModeOf(dir / "conf/quellwatch"), 0700u);
  // The key file holds exactly 32 bytes; the damaged case further down expects this size.
  EXPECT_EQ(std::filesystem::file_size(dir / "conf/quellwatch/secret.key"),
            32u);
  // Nothing but the key is left in the folder.
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir / "conf/quellwatch"))
    (void)e, ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(DataProtection, PlainValuesComeBackAsTheyAre) {
  TempDir dir;
  DataProtection protection(dir / "secret.key");  // never created
  // None of these carries the exact, case-sensitive prefix: empty, a plain word, another version
  // tag, upper case, and a leading blank. Each comes back unchanged, and Unprotect reports
  // success.
  for (std::string value : {"", "hunter2", "qwprotected:v0:abc",
                            "QWPROTECTED:v1:abc", " qwprotected:v1:x"}) {
    // plain starts as junk to show that Unprotect overwrites it.
    std::string plain = "junk";
    EXPECT_TRUE(protection.Unprotect(value, plain)) << value;
    EXPECT_EQ(plain, value);
  }
  // Opening plain values never creates the key file.
  EXPECT_FALSE(std::filesystem::exists(dir / "secret.key"));
}

TEST(DataProtection, AValueOfAnotherKeyOrDamagedCannotBeOpened) {
  TempDir dir;
  DataProtection mine(dir / "mine.key"), theirs(dir / "theirs.key");
  std::string stored, error;
  ASSERT_TRUE(theirs.Protect("their secret", stored, error));
  std::string own;
  // mine makes its own key first, so the failure below comes from a different key rather than a
  // missing one.
  ASSERT_TRUE(mine.Protect("x", own, error));  // mine has a key too

  std::string plain = "junk";
  EXPECT_FALSE(mine.Unprotect(stored, plain));
  // A failed open empties the output instead of leaving its old contents.
  EXPECT_EQ(plain, "");

  const std::string prefix = DataProtection::kPrefix;
  std::string flipped = stored;
  // Swapping one Base64 character 40 places past the prefix changes the sealed bytes while the
  // text stays valid Base64.
  flipped[prefix.size() + 40] = flipped[prefix.size() + 40] == 'A' ? 'B' : 'A';
  for (const std::string& bad :
       {flipped, stored.substr(0, stored.size() - 8), prefix, prefix + "%%%%",
        prefix + "AAAA", std::string(stored) + "!"}) {
    plain = "junk";
    EXPECT_FALSE(theirs.Unprotect(bad, plain)) << bad;
    EXPECT_EQ(plain, "");
  }
  // Without any key file a protected value cannot be opened either, and no
  // key is made up for it.
  DataProtection none(dir / "none.key");
  EXPECT_FALSE(none.Unprotect(stored, plain));
  EXPECT_FALSE(std::filesystem::exists(dir / "none.key"));
}

TEST(DataProtection, AKeyFileOthersCouldReadIsRefused) {
  TempDir dir;
  DataProtection protection(dir / "secret.key");
  std::string stored, error;
  ASSERT_TRUE(protection.Protect("x", stored, error));
  // The mode is widened after the key exists. A new object then refuses both to open and to seal
  // with it, and names the file in its error.
  chmod((dir / "secret.key").c_str(), 0644);
  DataProtection later(dir / "secret.key");
  std::string plain;
  EXPECT_FALSE(later.Unprotect(stored, plain));
  std::string other;
  EXPECT_FALSE(later.Protect("y", other, error));
  EXPECT_NE(error.find("secret.key"), std::string::npos);
  EXPECT_TRUE(other.empty());
}

// Eight threads, each with its own object, race to create one key in a folder that does not exist
// yet. Every stored value must open with the single key left, so no thread may end up sealing with
// a key that another thread then replaces.
TEST(DataProtection, ProcessesCreatingTheKeyAtOnceAgreeOnOne) {
  TempDir dir;
  const std::string key = dir / "k/secret.key";
  std::vector<std::string> stored(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < stored.size(); ++i)
    threads.emplace_back([&, i] {
      DataProtection protection(key);
      std::string error;
      EXPECT_TRUE(protection.Protect("s" + std::to_string(i), stored[i], error))
          << error;
    });
  for (auto& t : threads) t.join();
  DataProtection reader(key);
  for (size_t i = 0; i < stored.size(); ++i) {
    std::string plain;
    EXPECT_TRUE(reader.Unprotect(stored[i], plain));
    EXPECT_EQ(plain, "s" + std::to_string(i));
  }
}

}  // namespace

// Each way a key becomes unusable: the value stays unopened with a reason
// that names the key file, nothing seals with such a key, and the key is
// never replaced. Mended, the same objects open the value again.
TEST(DataProtection, AnUnusableKeyIsNamedWithItsReasonAndNeverReplaced) {
  // spoil makes the key unusable, mend restores the same bytes, owner and modes, and reason is
  // text that must appear in the error.
  struct Case {
    const char* name;
    std::function<void(const std::string&key, const std::string&folder)> spoil,
        mend;
    std::string reason;
    bool sealsAnew;  // a missing key is made anew for new values
  } cases[] = {
      {"missing",
       [](auto& key, auto&) { rename(key.c_str(), (key + ".away").c_str()); },
       [](auto& key, auto&) { rename((key + ".away").c_str(), key.c_str()); },
       "the key file is missing", true},
      {"readable by others", [](auto& key, auto&) { chmod(key.c_str(), 0644); },
       [](auto& key, auto&) { chmod(key.c_str(), 0600); },
       "others can read the key file (mode 0644)", false},
      {"another owner",
       [](auto& key, auto&) { ASSERT_EQ(lchown(key.c_str(), 65534, -1), 0); },
       [](auto& key, auto&) {
         // Back to the effective user, who owns the key again.
         ASSERT_EQ(lchown(key.c_str(), geteuid(), -1), 0);
       },
       "the key file belongs to another user (uid 65534)", false},
      {"damaged",
       [](auto& key, auto&) {
         // The copy keeps the original bytes for mend, and cutting the file to 20 bytes gives the
         // size quoted in the reason.
         std::filesystem::copy_file(key, key + ".copy");
         std::filesystem::resize_file(key, 20);
       },
       [](auto& key, auto&) { rename((key + ".copy").c_str(), key.c_str()); },
       "the key file is damaged (20 bytes, not 32)", false},
      {"a symbolic link",
       [](auto& key, auto&) {
         // The real key moves to another name and the key path becomes a link to it, so the bytes
         // are intact but reached through a link.
         rename(key.c_str(), (key + ".real").c_str());
         ASSERT_EQ(symlink((key + ".real").c_str(), key.c_str()), 0);
       },
       [](auto& key, auto&) {
         // unlink removes only the link, not the file it points to.
         unlink(key.c_str());
         rename((key + ".real").c_str(), key.c_str());
       },
       "the key file is a symbolic link", false},
      {"a folder others can write",
       [](auto&, auto& folder) { chmod(folder.c_str(), 0777); },
       [](auto&, auto& folder) { chmod(folder.c_str(), 0700); },
       "others can write its folder", false},
      {"a folder of another user",
       [](auto&, auto& folder) {
         // The folder, not the key file, is given to another owner.
         ASSERT_EQ(chown(folder.c_str(), 65534, -1), 0);
       },
       [](auto&, auto& folder) {
         ASSERT_EQ(chown(folder.c_str(), geteuid(), -1), 0);
       },
       "belongs to another user (uid 65534)", false},
  };
  // Two cases need chown, so the whole table runs only as root.
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir / "keys", key = folder + "/secret.key";
    std::string stored, error;
    {
      // first is scoped so that only a newly constructed object, with nothing remembered, meets
      // the spoiled key.
      DataProtection first(key);
      ASSERT_TRUE(first.Protect("secret", stored, error)) << error;
    }
    // Saved so that, after mending, the key file can be shown never to have been rewritten.
    const std::string keyBytes = qw::test::ReadFile(key);
    c.spoil(key, folder);

    DataProtection later(key);
    std::string plain = "junk";
    error.clear();
    // This overload also fills error, which must name the key path and the case's reason.
    EXPECT_FALSE(later.Unprotect(stored, plain, error));
    EXPECT_EQ(plain, "");
    EXPECT_NE(error.find(key), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;

    std::string other;
    error.clear();
    // Only a missing key lets Protect succeed, by making a new key. In every other case sealing is
    // refused with the same reason.
    EXPECT_EQ(later.Protect("new", other, error), c.sealsAnew) << error;
    if (!c.sealsAnew) {
      EXPECT_TRUE(other.empty());
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    } else {
      EXPECT_TRUE(DataProtection::IsProtected(other));
      std::filesystem::remove(key);  // the new key, before the old returns
    }
    c.mend(key, folder);
    EXPECT_EQ(qw::test::ReadFile(key), keyBytes);  // never replaced
    // The object that just failed now opens the value, so an earlier failure is not kept.
    ASSERT_TRUE(later.Unprotect(stored, plain, error)) << error;
    EXPECT_EQ(plain, "secret");
  }
}
