/*
 * Seals and opens stored secrets with libsodium's secretbox under a per-user key kept in a file.
 * Protect and Unprotect call ReadKey for every value; ReadKey checks the folder with CheckFolder
 * and the file itself before reading its 32 bytes. Protect falls back to CreateKey only when the
 * file alone is missing. Remember keeps the last key read and empties m_known, the cache from
 * plain text to stored form, when the key changes, so a text sealed again under the same key gives
 * the same stored form.
 */
#include "platform/data_protection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/errno_text.h"
#include "platform/fd_io.h"
#include "platform/file_replace.h"
#include "platform/known_folders.h"
#include "platform/unique_fd.h"

namespace qw::platform {

namespace {

constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;
static_assert(kKeySize == 32);

// Wipes a key when it goes out of scope.
struct KeyBuffer {
  unsigned char bytes[kKeySize];
  ~KeyBuffer() { sodium_memzero(bytes, sizeof bytes); }
};

// "0644" for a file mode.
std::string ModeText(mode_t mode) {
  char text[8];
  // Only the permission bits, as four octal digits: mode 0100644 gives "0644".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Creates every missing folder of `folder` with mode 0700.
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return true;
  struct stat st {};
  // An existing path counts only if it is a folder. Otherwise each missing parent is made first,
  // from the top down.
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 &&
      !MakeFolders(folder.substr(0, slash)))
    return false;
  // EEXIST is accepted so that a folder made between the stat and the mkdir is not a failure.
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

DataProtection::DataProtection() : DataProtection(DefaultKeyFile()) {}

DataProtection::DataProtection(std::string keyFile)
    : m_keyFile(std::move(keyFile)) {
  // Idempotent; below 0 only without a random source, which randombytes
  // then reports itself.
  if (sodium_init() < 0) return;
}

DataProtection::~DataProtection() { sodium_memzero(m_key, sizeof m_key); }

std::string DataProtection::DefaultKeyFile() {
  std::string config = ConfigFolder();
  // For a configuration folder of /home/u/.config this gives
  // /home/u/.config/quellwatch/secret.key.
  return config.empty() ? std::string() : config + "/quellwatch/secret.key";
}

bool DataProtection::IsProtected(const std::string& stored) {
  // rfind from position 0 only tests whether stored starts with kPrefix.
  return stored.rfind(kPrefix, 0) == 0;
}

std::string DataProtection::KeyFolder() const {
  size_t slash = m_keyFile.find_last_of('/');
  // A key file with no slash lies in the current folder, and one directly under the root, such as
  // /k, gives "/".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : m_keyFile.substr(0, slash);
}

bool DataProtection::CheckFolder(std::string& error) const {
  const std::string folder = KeyFolder();
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;  // made safe when the key is made
    error = ErrnoText(m_keyFile + ": its folder cannot be examined", errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = m_keyFile + ": its folder " + folder + " is not a folder";
    return false;
  }
  // Whoever can write the folder can put a key of their own in place.
  if ((st.st_mode & 022) != 0) {
    error = m_keyFile + ": others can write its folder " + folder + " (mode " +
            ModeText(st.st_mode) + ")";
    return false;
  }
  // A folder owned by root is accepted, but the check above still refuses it when group or others
  // can write it.
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    error = m_keyFile + ": its folder " + folder +
            " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return false;
  }
  return true;
}

void DataProtection::Remember(const unsigned char* key) const {
  // Stored forms made with another key would not open with this one.
  if (!m_haveKey || sodium_memcmp(m_key, key, kKeySize) != 0) m_known.clear();
  std::memcpy(m_key, key, kKeySize);
  m_haveKey = true;
}

bool DataProtection::ReadKey(unsigned char* key, std::string& error) const {
  // errno is set on every failure so that Protect can tell a missing key file (ENOENT) from any
  // other case. EINVAL here keeps Protect from trying to create a key.
  if (m_keyFile.empty()) {
    error = "no configuration folder for the key file";
    errno = EINVAL;
    return false;
  }
  if (!CheckFolder(error)) {
    // EPERM, not ENOENT, so that an unsafe folder never leads Protect to create a key in it.
    errno = EPERM;
    return false;
  }
  // Non-blocking, so that a named pipe in its place cannot hold the
  // program; it is refused below as not a regular file.
  UniqueFd file(open(m_keyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC |
                                            O_NONBLOCK | O_NOCTTY));
  const int fd = file.get();
  if (fd < 0) {
    int saved = errno;
    // With O_NOFOLLOW a symbolic link fails with ELOOP, so only a truly missing file leaves errno
    // at ENOENT.
    if (saved == ENOENT)
      error = m_keyFile + ": the key file is missing";
    else if (saved == ELOOP)
      error = m_keyFile + ": the key file is a symbolic link";
    else
      error = ErrnoText(m_keyFile, saved);
    errno = saved;
    return false;
  }
  std::string problem;
  struct stat st {};
  // The checks run in order and only the first failure is reported. A file of any size other than
  // exactly 32 bytes is refused before anything is read.
  if (fstat(fd, &st) != 0) {
    problem = ErrnoText(m_keyFile, errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = m_keyFile + ": the key file is not a regular file";
  } else if (st.st_uid != geteuid()) {
    problem = m_keyFile + ": the key file belongs to another user (uid " +
              std::to_string(st.st_uid) + ")";
  } else if ((st.st_mode & 077) != 0) {
    problem = m_keyFile + ": others can read the key file (mode " +
              ModeText(st.st_mode) + ")";
  } else if (st.st_size != static_cast<off_t>(kKeySize)) {
    problem = m_keyFile + ": the key file is damaged (" +
              std::to_string(st.st_size) + " bytes, not " +
              std::to_string(kKeySize) + ")";
  }
  size_t got = 0;
  // Reads until all 32 bytes are in. A short read continues the loop, and an end of file before
  // that means the file shrank after fstat.
  while (problem.empty() && got < kKeySize) {
    const ssize_t n =
        RetryInterrupted([&] { return read(fd, key + got, kKeySize - got); });
    if (n < 0)
      problem = ErrnoText(m_keyFile, errno);
    else if (n == 0)
      problem = m_keyFile + ": the key file is damaged (shorter than its size)";
    else
      got += static_cast<size_t>(n);
  }
  file.reset();
  if (!problem.empty()) {
    error = problem;
    // A partly read key is wiped. EPERM marks every such refusal as something other than a missing
    // file.
    sodium_memzero(key, kKeySize);
    errno = EPERM;
    return false;
  }
  Remember(key);
  return true;
}

bool DataProtection::CreateKey(unsigned char* key, std::string& error) {
  // Unlike KeyFolder, a name with no slash, or directly under the root, gives an empty folder
  // here, which MakeFolders accepts as already there.
  size_t slash = m_keyFile.find_last_of('/');
  std::string folder =
      slash == std::string::npos ? std::string() : m_keyFile.substr(0, slash);
  if (!MakeFolders(folder)) {
    error = ErrnoText(folder, errno);
    return false;
  }
  if (!CheckFolder(error)) return false;
  // The key is written in full under a name of its own and then linked to
  // its place, so no reader ever sees half a key and two writers cannot
  // both win.
  std::string temp = m_keyFile + ".XXXXXX";
  // mkostemp replaces the six X in temp, so temp afterwards names the real file that the unlink
  // calls below remove.
  UniqueFd file(mkostemp(temp.data(), O_CLOEXEC));  // 0600, O_EXCL
  const int fd = file.get();
  if (fd < 0) {
    error = ErrnoText(temp, errno);
    return false;
  }
  randombytes_buf(key, kKeySize);
  // fsync puts the bytes on disk before link makes the name visible. errno is saved at once
  // because closing and unlinking may change it.
  bool written =
      fchmod(fd, 0600) == 0 && WriteAll(fd, key, kKeySize) && fsync(fd) == 0;
  int writeError = errno;
  file.reset();
  if (!written) {
    unlink(temp.c_str());
    error = ErrnoText(temp, writeError);
    return false;
  }
  // link fails with EEXIST instead of replacing a key file that is already there. The temporary
  // name is removed in either case.
  int linked = link(temp.c_str(), m_keyFile.c_str());
  int linkError = errno;
  unlink(temp.c_str());
  if (linked == 0) {
    Remember(key);
    return true;
  }
  if (linkError == EEXIST) return ReadKey(key, error);  // another one won
  error = ErrnoText(m_keyFile, linkError);
  return false;
}

bool DataProtection::Protect(const std::string& plain, std::string& stored,
                             std::string& error) {
  KeyBuffer key;
  if (!ReadKey(key.bytes, error)) {
    // Only a missing key file (ENOENT from ReadKey) leads to a new key. An unsafe or damaged one
    // is reported as it is.
    if (errno != ENOENT || !CreateKey(key.bytes, error)) return false;
    error.clear();
  }
  // The cache is looked up after ReadKey, which empties it when the file's key differs from the
  // remembered one. A stored form made under an old key is therefore never handed out.
  if (auto known = m_known.find(plain); known != m_known.end()) {
    stored = known->second;
    return true;
  }
  // The layout is the nonce followed by the MAC and ciphertext that crypto_secretbox_easy writes
  // after it. A 10-byte secret takes 24 + 16 + 10 = 50 bytes.
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES +
                                    crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, key.bytes);
  // sodium_base64_encoded_len counts the terminating zero, so text.data() can be appended as a C
  // string.
  std::vector<char> text(
      sodium_base64_encoded_len(sealed.size(), sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  stored = std::string(kPrefix) + text.data();
  m_known[plain] = stored;
  return true;
}

bool DataProtection::Unprotect(const std::string& stored, std::string& plain,
                               std::string& error) const {
  // plain is emptied first, so it is empty on every failure.
  plain.clear();
  if (!IsProtected(stored)) {
    plain = stored;
    return true;
  }
  const char* text = stored.c_str() + std::strlen(kPrefix);
  size_t textSize = stored.size() - std::strlen(kPrefix);
  // Room for the decoded bytes: each 4 characters give at most 3 bytes, plus 3 spare.
  std::vector<unsigned char> sealed(textSize / 4 * 3 + 3);
  size_t sealedSize = 0;
  // Text that is not valid base64, or too short to hold a nonce and a MAC, is refused before the
  // key file is read.
  if (sodium_base642bin(sealed.data(), sealed.size(), text, textSize, nullptr,
                        &sealedSize, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      sealedSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    error = m_keyFile + ": a sealed value is damaged";
    return false;
  }
  KeyBuffer key;
  if (!ReadKey(key.bytes, error)) return false;
  size_t plainSize =
      sealedSize - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
  std::vector<unsigned char> opened(plainSize + 1);
  // Opening fails when the MAC does not match, which happens both for a different key and for
  // altered bytes.
  if (crypto_secretbox_open_easy(opened.data(),
                                 sealed.data() + crypto_secretbox_NONCEBYTES,
                                 sealedSize - crypto_secretbox_NONCEBYTES,
                                 sealed.data(), key.bytes) != 0) {
    error = m_keyFile +
            ": a sealed value does not open with this key (sealed with "
            "another key, or damaged)";
    return false;
  }
  plain.assign(reinterpret_cast<const char*>(opened.data()), plainSize);
  // The opened copy is wiped once plain holds the text.
  sodium_memzero(opened.data(), opened.size());
  // Caching the pair lets a later Protect of the same text return exactly this stored form.
  m_known[plain] = stored;
  return true;
}

}  // namespace qw::platform
