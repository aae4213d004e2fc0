#pragma once
// Ed25519 signatures of installers: the publisher signs, with its secret key,
// a short text that names the installer's version and the SHA-512 digest of
// its whole content; the installer is only trusted when that signature
// verifies against the publisher's public key.
#include <array>
#include <string>
#include <string_view>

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

// The SHA-512 digest of `bytes` as 128 lower-case hexadecimal digits.
std::string Sha512Hex(std::string_view bytes);

// The text the publisher signs for an installer:
//   "Quellwatch installer\nversion=" + version + "\nsha512=" + sha512Hex + "\n"
// `version` is the version text the site announces, byte for byte;
// `sha512Hex` is Sha512Hex() of the whole installer.
std::string InstallerSignedText(std::string_view version,
                                std::string_view sha512Hex);

// True when `signatureFile` holds exactly the 64-byte Ed25519 signature,
// under the publisher's key, of InstallerSignedText(version, digest) where
// digest is the SHA-512 of `installer` (a regular file, not reached through
// a symbolic link, read once from one open descriptor). On false, `error`
// says why in one line.
bool VerifyInstallerSignature(const std::string& installer,
                              const std::string& signatureFile,
                              const std::string& version, std::string& error);

}  // namespace qw::platform
