#pragma once
// The client's answer to a CRAM-MD5 challenge (RFC 2195).
#include <string>
#include <string_view>

namespace qw::rules {

// The answer line to send: Base64 of the account name, a space and the
// lower-case hexadecimal HMAC-MD5 of the challenge keyed with the password.
// `challengeBase64` is the text the server sent after "334 ". False when the
// challenge is not valid Base64 or the digest cannot be made.
bool CramMd5Answer(std::string_view challengeBase64, const std::string& account,
                   const std::string& password, std::string& answer);

}  // namespace qw::rules
