// The installer's signature check against real Ed25519 keys.
#include "platform/signature.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <optional>

#include "support/temp_dir.h"

namespace qw::platform {
namespace {

using test::TempDir;
using test::WriteFile;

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

  std::string Sign(const std::string& content) {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr,
                         reinterpret_cast<const unsigned char*>(content.data()),
                         content.size(), m_secret);
    return std::string(reinterpret_cast<char*>(signature), sizeof signature);
  }

  // Writes the file and its signature; answers the check.
  bool Check(const std::string& content, const std::string& signature,
             std::string& error) {
    WriteFile(m_dir / "setup.exe", content);
    WriteFile(m_dir / "setup.exe.sig", signature);
    return VerifyFileSignature(m_dir / "setup.exe", m_dir / "setup.exe.sig",
                               error);
  }

  TempDir m_dir;
  unsigned char m_public[crypto_sign_PUBLICKEYBYTES];
  unsigned char m_secret[crypto_sign_SECRETKEYBYTES];
  std::string m_publicHex;
  std::optional<std::string> m_oldKey;
};

TEST_F(SignatureTest, SignedFileVerifiesAndAnyChangeFails) {
  const std::string content = "#!/bin/sh\necho installing\n";
  std::string error;
  EXPECT_TRUE(Check(content, Sign(content), error)) << error;
  EXPECT_TRUE(Check("", Sign(""), error)) << error;

  std::string changedFile = content;
  changedFile[3] ^= 1;
  EXPECT_FALSE(Check(changedFile, Sign(content), error));
  EXPECT_NE(error.find("does not verify"), std::string::npos) << error;

  std::string changedSignature = Sign(content);
  changedSignature[10] ^= 0x40;
  EXPECT_FALSE(Check(content, changedSignature, error));

  // Only the raw 64 bytes count: no hex text, nothing added.
  EXPECT_FALSE(Check(content, Sign(content) + "\n", error));
  EXPECT_NE(error.find("64 bytes"), std::string::npos) << error;
  EXPECT_FALSE(Check(content, Sign(content).substr(0, 63), error));
}

TEST_F(SignatureTest, MissingFilesFail) {
  std::string error;
  WriteFile(m_dir / "setup.exe", "x");
  EXPECT_FALSE(
      VerifyFileSignature(m_dir / "setup.exe", m_dir / "setup.exe.sig", error));
  EXPECT_NE(error.find("setup.exe.sig"), std::string::npos) << error;
  WriteFile(m_dir / "other.sig", Sign("x"));
  EXPECT_FALSE(
      VerifyFileSignature(m_dir / "missing.exe", m_dir / "other.sig", error));
  EXPECT_NE(error.find("missing.exe"), std::string::npos) << error;
}

TEST_F(SignatureTest, KeyComesFromTheEnvironmentAtEachCheck) {
  const std::string content = "payload";
  std::string error;
  EXPECT_TRUE(Check(content, Sign(content), error)) << error;

  // Upper-case digits are the same key.
  std::string upper = m_publicHex;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  setenv(kPublisherKeyVariable, upper.c_str(), 1);
  EXPECT_TRUE(Check(content, Sign(content), error)) << error;

  // Another key: the signature no longer verifies.
  unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES];
  unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(otherPublic, otherSecret);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, otherPublic, sizeof otherPublic);
  setenv(kPublisherKeyVariable, hex, 1);
  EXPECT_FALSE(Check(content, Sign(content), error));

  // Without the variable the built-in publisher key applies, which did not
  // make this signature.
  unsetenv(kPublisherKeyVariable);
  EXPECT_FALSE(Check(content, Sign(content), error));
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
    EXPECT_FALSE(Check(content, Sign(content), error));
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
