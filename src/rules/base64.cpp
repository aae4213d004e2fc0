/*
 * Wraps libsodium's Base64 routines in the original variant, which pads with '='.
 */
#include "rules/base64.h"

#include <sodium.h>

namespace qw::rules {

std::string Base64Encode(std::string_view data) {
  // The reported length counts a terminating zero, so for 3 input bytes it is 5, and 4 characters
  // are kept.
  const size_t size =
      sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(size, '\0');
  sodium_bin2base64(text.data(), text.size(),
                    reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(size - 1);  // the terminating zero
  return text;
}

bool Base64Decode(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  // Each 4 characters decode to at most 3 bytes; the true length, shorter with padding, comes back
  // in `length`.
  std::string bytes(text.size() / 4 * 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()),
                        bytes.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return false;
  bytes.resize(length);
  out = std::move(bytes);
  return true;
}

}  // namespace qw::rules
