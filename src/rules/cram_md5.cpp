/*
 * Builds the CRAM-MD5 reply: decodes the challenge, takes its HMAC-MD5 keyed with the password
 * through OpenSSL, and Base64-encodes the account name followed by the hex digest.
 */
#include "rules/cram_md5.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "rules/base64.h"

namespace qw::rules {

bool CramMd5Answer(std::string_view challengeBase64, const std::string& account,
                   const std::string& password, std::string& answer) {
  answer.clear();
  std::string challenge;
  if (!Base64Decode(challengeBase64, challenge)) return false;

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (!HMAC(EVP_md5(), password.data(), int(password.size()),
            reinterpret_cast<const unsigned char*>(challenge.data()),
            challenge.size(), digest, &digestLength))
    return false;

  static constexpr char kHex[] = "0123456789abcdef";
  std::string line = account;
  line += ' ';
  for (unsigned int i = 0; i < digestLength; ++i) {
    // Each digest byte gives two digits, high half first, so MD5's 16 bytes become 32 characters.
    line += kHex[digest[i] >> 4];
    line += kHex[digest[i] & 15];
  }
  answer = Base64Encode(line);
  return true;
}

}  // namespace qw::rules
