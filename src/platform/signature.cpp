/*
 * Checks an installer against a detached Ed25519 signature with libsodium.
 * VerifyInstallerSignature initialises the library, takes the public key from the environment
 * override or the built-in hex text, reads the 64-byte signature file, hashes the installer in 64
 * KiB blocks, rebuilds the signed text from the version and the digest, and verifies it. Both
 * files are opened through one helper, which refuses symbolic links and anything other than a
 * regular file. Each step that fails ends the chain and leaves a one-line reason in `error`.
 */
#include "platform/signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/errno_text.h"
#include "platform/fd_io.h"
#include "platform/unique_fd.h"

namespace qw::platform {

namespace {

std::string Reason(const char* what, const std::string& path) {
  return ErrnoText(std::string(what) + " " + path, errno);
}

// The buffer holds two hex digits per digest byte plus the terminating zero that sodium_bin2hex
// writes: 129 characters for the 64-byte digest.
std::string DigestHex(const unsigned char (&digest)[crypto_hash_sha512_BYTES]) {
  char hex[2 * crypto_hash_sha512_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Opens a regular file without following a link; false (with `error` set)
// for anything else.
bool OpenRegularFile(const std::string& path, UniqueFd& fd, struct stat& st,
                     std::string& error) {
  // O_NONBLOCK keeps the open from hanging on a FIFO or device before fstat can refuse it, and
  // O_NOFOLLOW makes a symbolic link as the last path part fail the open.
  fd.reset(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    error = Reason("cannot open", path);
    return false;
  }
  // The type is taken from the open descriptor, so the file that is checked is the same file that
  // is read afterwards.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + " is not a regular file";
    return false;
  }
  return true;
}

// The SHA-512 of the whole regular file, read once from one descriptor.
bool FileSha512Hex(const std::string& path, std::string& hex,
                   std::string& error) {
  UniqueFd fd;
  struct stat st {};
  if (!OpenRegularFile(path, fd, st, error)) return false;
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  std::vector<unsigned char> block(64 * 1024);
  for (;;) {
    // The file is read to end of file, so the digest covers whatever the file holds at read time
    // rather than just st_size bytes.
    const ssize_t n = RetryInterrupted(
        [&] { return read(fd.get(), block.data(), block.size()); });
    if (n < 0) {
      error = Reason("cannot read", path);
      return false;
    }
    if (n == 0) break;
    crypto_hash_sha512_update(&state, block.data(), static_cast<size_t>(n));
  }
  unsigned char digest[crypto_hash_sha512_BYTES];
  crypto_hash_sha512_final(&state, digest);
  hex = DigestHex(digest);
  return true;
}

bool ReadSignature(const std::string& path,
                   unsigned char (&signature)[kSignatureBytes],
                   std::string& error) {
  UniqueFd fd;
  struct stat st {};
  if (!OpenRegularFile(path, fd, st, error)) return false;
  // The size is checked before any read, so a signature file that is too long or too short is
  // refused without its content being looked at.
  if (st.st_size != static_cast<off_t>(kSignatureBytes)) {
    error = "the signature file " + path + " is not 64 bytes long";
    return false;
  }
  size_t done = 0;
  while (done < kSignatureBytes) {
    const ssize_t n = RetryInterrupted([&] {
      return read(fd.get(), signature + done, kSignatureBytes - done);
    });
    // An end of file before 64 bytes, as when the file shrank after fstat, counts as a failure
    // just like a read error.
    if (n <= 0) {
      error = "cannot read the signature file " + path;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool DecodePublicKey(const std::string& hex,
                     std::array<unsigned char, 32>& key) {
  // Exactly 64 characters are required. The decode must then fill all 32 bytes and consume every
  // character; with no characters to ignore, a single non-hex digit anywhere fails.
  if (hex.size() != 2 * key.size()) return false;
  size_t length = 0;
  const char* end = nullptr;
  return sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr,
                        &length, &end) == 0 &&
         length == key.size() && end == hex.data() + hex.size();
}

bool PublisherKey(std::array<unsigned char, 32>& key, std::string& error) {
  // The variable is read again at each call. When it is set, a malformed value is an error; it
  // does not fall back to the built-in key.
  const char* configured = std::getenv(kPublisherKeyVariable);
  if (configured) {
    if (DecodePublicKey(configured, key)) return true;
    error = std::string(kPublisherKeyVariable) +
            " is not a public key of 64 hexadecimal digits";
    return false;
  }
  if (DecodePublicKey(kPublisherPublicKey, key)) return true;
  error = "the built-in publisher key is malformed";
  return false;
}

std::string Sha512Hex(std::string_view bytes) {
  // An empty string when the library cannot start; no real digest is empty.
  if (sodium_init() < 0) return {};
  unsigned char digest[crypto_hash_sha512_BYTES];
  crypto_hash_sha512(digest,
                     reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return DigestHex(digest);
}

std::string InstallerSignedText(std::string_view version,
                                std::string_view sha512Hex) {
  // The bytes must match the signed text exactly, so any change in the version text or in the case
  // of the digest makes verification fail. For example, version "2.1" gives
  // "…version=2.1\nsha512=" followed by 128 lower-case digits and "\n".
  std::string text = "Quellwatch installer\nversion=";
  text.append(version);
  text += "\nsha512=";
  text.append(sha512Hex);
  text += "\n";
  return text;
}

bool VerifyInstallerSignature(const std::string& installer,
                              const std::string& signatureFile,
                              const std::string& version, std::string& error) {
  // sodium_init may be called again and again; only a negative result means the library cannot be
  // used.
  if (sodium_init() < 0) {
    error = "the signature library cannot be initialised";
    return false;
  }
  std::array<unsigned char, 32> key{};
  if (!PublisherKey(key, error)) return false;
  unsigned char signature[kSignatureBytes];
  // The signature is read before the installer is hashed, so a malformed signature file fails
  // without the whole installer being read.
  if (!ReadSignature(signatureFile, signature, error)) return false;
  std::string digest;
  if (!FileSha512Hex(installer, digest, error)) return false;

  const std::string text = InstallerSignedText(version, digest);
  // This returns 0 only when the signature is valid for exactly these bytes under this key.
  if (crypto_sign_verify_detached(
          signature, reinterpret_cast<const unsigned char*>(text.data()),
          text.size(), key.data()) == 0)
    return true;
  error = "the signature of " + installer + " does not verify for version " +
          version;
  return false;
}

}  // namespace qw::platform
