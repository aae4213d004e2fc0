// Per-user protection of stored passwords.
#include "platform/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

using qw::platform::DataProtection;
using qw::test::TempDir;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(DataProtection, SealsAndOpensWithAKeyFileOfTheUsersOwn) {
  TempDir dir;
  DataProtection protection(dir / "conf/quellwatch/secret.key");
  const std::string secret = "pa\x01ss w\xC3\xB6rd\xFF;<>&\"'";
  std::string stored, error;
  ASSERT_TRUE(protection.Protect(secret, stored, error)) << error;
  EXPECT_TRUE(DataProtection::IsProtected(stored));
  EXPECT_EQ(stored.find("pa"), std::string::npos);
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
  EXPECT_EQ(again, stored);
  DataProtection reader(dir / "conf/quellwatch/secret.key");
  ASSERT_TRUE(reader.Unprotect(stored, plain));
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
  for (std::string value : {"", "hunter2", "qwprotected:v0:abc",
                            "QWPROTECTED:v1:abc", " qwprotected:v1:x"}) {
    std::string plain = "junk";
    EXPECT_TRUE(protection.Unprotect(value, plain)) << value;
    EXPECT_EQ(plain, value);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "secret.key"));
}

TEST(DataProtection, AValueOfAnotherKeyOrDamagedCannotBeOpened) {
  TempDir dir;
  DataProtection mine(dir / "mine.key"), theirs(dir / "theirs.key");
  std::string stored, error;
  ASSERT_TRUE(theirs.Protect("their secret", stored, error));
  std::string own;
  ASSERT_TRUE(mine.Protect("x", own, error));  // mine has a key too

  std::string plain = "junk";
  EXPECT_FALSE(mine.Unprotect(stored, plain));
  EXPECT_EQ(plain, "");

  const std::string prefix = DataProtection::kPrefix;
  std::string flipped = stored;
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
  chmod((dir / "secret.key").c_str(), 0644);
  DataProtection later(dir / "secret.key");
  std::string plain;
  EXPECT_FALSE(later.Unprotect(stored, plain));
  std::string other;
  EXPECT_FALSE(later.Protect("y", other, error));
  EXPECT_NE(error.find("secret.key"), std::string::npos);
  EXPECT_TRUE(other.empty());
}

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
