#pragma once
// Ed25519 detached signatures of files: the installer carries one made with
// the publisher's secret key, and is only trusted when it verifies against
// the publisher's public key.
#include <array>
#include <string>

namespace qw::platform {

// The publisher's public key, 32 bytes as 64 hexadecimal digits.
inline constexpr char kPublisherPublicKey[] =
    "03104753d9e0dd516a740088431ff52f1dfc9774f49c1d1cae6420122164a342";

// Replaces the built-in key when set (64 hexadecimal digits). Read at every
// check; a value that is not a key makes every check fail.
inline constexpr char kPublisherKeyVariable[] = "QUELLWATCH_PUBLISHER_KEY";

// Size of a detached signature file: the 64 raw signature bytes.
inline constexpr size_t kSignatureBytes = 64;

// Decodes 64 hexadecimal digits (either case) into a key; false for anything
// else.
bool DecodePublicKey(const std::string& hex,
                     std::array<unsigned char, 32>& key);

// The key in force now: the environment's override if set, else the
// built-in one. False (with `error` set) when the override is malformed.
bool PublisherKey(std::array<unsigned char, 32>& key, std::string& error);

// True when `signatureFile` holds exactly the 64-byte Ed25519 signature of
// the whole content of `file` under the publisher's key. On false, `error`
// says why in one line.
bool VerifyFileSignature(const std::string& file,
                         const std::string& signatureFile, std::string& error);

}  // namespace qw::platform
