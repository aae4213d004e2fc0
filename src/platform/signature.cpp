#include "platform/signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qw::platform {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An open read-only descriptor, closed on every path.
class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

std::string Reason(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool ReadSignature(const std::string& path,
                   unsigned char (&signature)[kSignatureBytes],
                   std::string& error) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    error = Reason("cannot open", path);
    return false;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != static_cast<off_t>(kSignatureBytes)) {
    error = "the signature file " + path + " is not 64 bytes long";
    return false;
  }
  size_t done = 0;
  while (done < kSignatureBytes) {
    ssize_t n = read(fd.get(), signature + done, kSignatureBytes - done);
    if (n < 0 && errno == EINTR) continue;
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
  if (hex.size() != 2 * key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    int high = HexValue(hex[2 * i]);
    int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    key[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return true;
}

bool PublisherKey(std::array<unsigned char, 32>& key, std::string& error) {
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

bool VerifyFileSignature(const std::string& file,
                         const std::string& signatureFile, std::string& error) {
  if (sodium_init() < 0) {
    error = "the signature library cannot be initialised";
    return false;
  }
  std::array<unsigned char, 32> key{};
  if (!PublisherKey(key, error)) return false;
  unsigned char signature[kSignatureBytes];
  if (!ReadSignature(signatureFile, signature, error)) return false;

  Fd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    error = Reason("cannot open", file);
    return false;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = file + " is not a regular file";
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>("");
  void* mapped = MAP_FAILED;
  if (size > 0) {
    mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapped == MAP_FAILED) {
      error = Reason("cannot read", file);
      return false;
    }
    bytes = static_cast<const unsigned char*>(mapped);
  }
  const bool valid =
      crypto_sign_verify_detached(signature, bytes, size, key.data()) == 0;
  if (mapped != MAP_FAILED) munmap(mapped, size);
  if (!valid) error = "the signature of " + file + " does not verify";
  return valid;
}

}  // namespace qw::platform
