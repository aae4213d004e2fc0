// The installer's signature check against real Ed25519 keys: what exactly is
// signed, and that any change to the installer, its version or the signature
// is refused.
#include "platform/signature.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "support/temp_dir.h"

namespace qw::platform {
namespace {

using test::TempDir;
using test::WriteFile;

// SHA-512 of "abc", from the published test vectors.
const std::string kAbcSha512 =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
    "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";

class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(m_public, m_secret);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, m_public, sizeof m_public);
    m_publicHex = hex;
    if (const char* old = getenv(kPublisherKeyVariable)) m_oldKey = old;
    setenv(kPublisherKeyVariable, m_publicHex.c_str(), 1);
  }
  void TearDown() override {
    if (m_oldKey)
      setenv(kPublisherKeyVariable, m_oldKey->c_str(), 1);
    else
      unsetenv(kPublisherKeyVariable);
  }

  // The detached signature of `text`, as the publisher would make it.
  std::string SignText(const std::string& text) {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr,
                         reinterpret_cast<const unsigned char*>(text.data()),
                         text.size(), m_secret);
    return std::string(reinterpret_cast<char*>(signature), sizeof signature);
  }
  std::string SignInstaller(const std::string& content,
                            const std::string& version) {
    return SignText(InstallerSignedText(version, Sha512Hex(content)));
  }

  // Writes the installer and its signature; answers the check for `version`.
  bool Check(const std::string& content, const std::string& signature,
             const std::string& version, std::string& error) {
    WriteFile(m_dir / "setup.exe", content);
    WriteFile(m_dir / "setup.exe.sig", signature);
    return VerifyInstallerSignature(m_dir / "setup.exe",
                                    m_dir / "setup.exe.sig", version, error);
  }

  TempDir m_dir;
  unsigned char m_public[crypto_sign_PUBLICKEYBYTES];
  unsigned char m_secret[crypto_sign_SECRETKEYBYTES];
  std::string m_publicHex;
  std::optional<std::string> m_oldKey;
};

TEST_F(SignatureTest, SignedTextHasTheDocumentedForm) {
  EXPECT_EQ(Sha512Hex("abc"), kAbcSha512);
  EXPECT_EQ(
      InstallerSignedText("1.2.0.0", kAbcSha512),
      "Quellwatch installer\nversion=1.2.0.0\nsha512=" + kAbcSha512 + "\n");
  // A signature made from the text written out by hand verifies.
  std::string error;
  EXPECT_TRUE(Check("abc",
                    SignText("Quellwatch installer\nversion=1.2.0.0\nsha512=" +
                             kAbcSha512 + "\n"),
                    "1.2.0.0", error))
      << error;
}

TEST_F(SignatureTest, SignedInstallerVerifiesWhateverItsSize) {
  // Empty, small, and larger than any read block (with a change at its end).
  std::string large(300 * 1024 + 17, 'x');
  large.back() = 'y';
  for (const std::string& content :
       {std::string(), std::string("#!/bin/sh\necho installing\n"), large}) {
    SCOPED_TRACE(content.size());
    std::string error;
    EXPECT_TRUE(
        Check(content, SignInstaller(content, "1.2.0.0"), "1.2.0.0", error))
        << error;
  }
  std::string changedAtTheEnd = large;
  changedAtTheEnd.back() = 'z';
  std::string error;
  EXPECT_FALSE(Check(changedAtTheEnd, SignInstaller(large, "1.2.0.0"),
                     "1.2.0.0", error));
}

struct RefusedCase {
  const char* label;
  std::string content;    // the installer on disk
  std::string signature;  // its signature file
  std::string version;    // the version the site announced
  const char* why;        // part of the error
};

TEST_F(SignatureTest, AnyChangeIsRefused) {
  const std::string content = "#!/bin/sh\necho installing\n";
  const std::string digest = Sha512Hex(content);
  std::string tampered = content;
  tampered[3] ^= 1;
  std::string flipped = SignInstaller(content, "1.2.0.0");
  flipped[10] ^= 0x40;
  std::string upperDigest = digest;
  for (char& c : upperDigest) c = static_cast<char>(toupper(c));
  const std::string prefix = "Quellwatch installer\nversion=1.2.0.0\nsha512=";

  const RefusedCase cases[] = {
      {"installer changed", tampered, SignInstaller(content, "1.2.0.0"),
       "1.2.0.0", "does not verify"},
      {"signed for an older version", content,
       SignInstaller(content, "1.0.0.0"), "1.2.0.0", "does not verify"},
      {"version with a trailing space", content,
       SignInstaller(content, "1.2.0.0 "), "1.2.0.0", "does not verify"},
      {"version shortened", content, SignInstaller(content, "1.2.0"), "1.2.0.0",
       "does not verify"},
      {"signature of the bare content", content, SignText(content), "1.2.0.0",
       "does not verify"},
      {"upper-case digest", content, SignText(prefix + upperDigest + "\n"),
       "1.2.0.0", "does not verify"},
      {"no final line feed", content, SignText(prefix + digest), "1.2.0.0",
       "does not verify"},
      {"signature changed", content, flipped, "1.2.0.0", "does not verify"},
      {"signature with a line feed added", content,
       SignInstaller(content, "1.2.0.0") + "\n", "1.2.0.0", "64 bytes"},
      {"signature cut short", content,
       SignInstaller(content, "1.2.0.0").substr(0, 63), "1.2.0.0", "64 bytes"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    EXPECT_FALSE(Check(c.content, c.signature, c.version, error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

TEST_F(SignatureTest, MissingOrIrregularFilesFail) {
  namespace fs = std::filesystem;
  const std::string content = "x";
  std::string error;
  WriteFile(m_dir / "setup.exe", content);
  EXPECT_FALSE(VerifyInstallerSignature(m_dir / "setup.exe",
                                        m_dir / "setup.exe.sig", "1", error));
  EXPECT_NE(error.find("setup.exe.sig"), std::string::npos) << error;

  WriteFile(m_dir / "other.sig", SignInstaller(content, "1"));
  EXPECT_FALSE(VerifyInstallerSignature(m_dir / "missing.exe",
                                        m_dir / "other.sig", "1", error));
  EXPECT_NE(error.find("missing.exe"), std::string::npos) << error;

  // A link to a signed installer is not taken, nor is a folder.
  ASSERT_EQ(
      symlink((m_dir / "setup.exe").c_str(), (m_dir / "link.exe").c_str()), 0);
  EXPECT_FALSE(VerifyInstallerSignature(m_dir / "link.exe", m_dir / "other.sig",
                                        "1", error));
  fs::create_directory(m_dir / "folder.exe");
  EXPECT_FALSE(VerifyInstallerSignature(m_dir / "folder.exe",
                                        m_dir / "other.sig", "1", error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_TRUE(VerifyInstallerSignature(m_dir / "setup.exe", m_dir / "other.sig",
                                       "1", error))
      << error;
}

TEST_F(SignatureTest, KeyComesFromTheEnvironmentAtEachCheck) {
  const std::string content = "payload";
  std::string error;
  EXPECT_TRUE(Check(content, SignInstaller(content, "2"), "2", error)) << error;

  // Upper-case digits are the same key.
  std::string upper = m_publicHex;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  setenv(kPublisherKeyVariable, upper.c_str(), 1);
  EXPECT_TRUE(Check(content, SignInstaller(content, "2"), "2", error)) << error;

  // Another key: the signature no longer verifies.
  unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES];
  unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(otherPublic, otherSecret);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, otherPublic, sizeof otherPublic);
  setenv(kPublisherKeyVariable, hex, 1);
  EXPECT_FALSE(Check(content, SignInstaller(content, "2"), "2", error));

  // Without the variable the built-in publisher key applies, which did not
  // make this signature.
  unsetenv(kPublisherKeyVariable);
  EXPECT_FALSE(Check(content, SignInstaller(content, "2"), "2", error));
  EXPECT_NE(error.find("does not verify"), std::string::npos) << error;
}

TEST_F(SignatureTest, MalformedKeyFailsEveryCheck) {
  const std::string content = "payload";
  for (const std::string& bad :
       {m_publicHex.substr(0, 63), m_publicHex + "0",
        m_publicHex.substr(0, 62) + "zz", std::string(""),
        " " + m_publicHex.substr(1)}) {
    SCOPED_TRACE(bad);
    setenv(kPublisherKeyVariable, bad.c_str(), 1);
    std::string error;
    EXPECT_FALSE(Check(content, SignInstaller(content, "2"), "2", error));
    EXPECT_NE(error.find(kPublisherKeyVariable), std::string::npos) << error;
  }
}

TEST(PublisherKey, BuiltInKeyIsWellFormed) {
  std::array<unsigned char, 32> key{};
  EXPECT_TRUE(DecodePublicKey(kPublisherPublicKey, key));
  // Not all zero: a real key.
  bool anySet = false;
  for (unsigned char b : key) anySet |= b != 0;
  EXPECT_TRUE(anySet);
}

}  // namespace
}  // namespace qw::platform
