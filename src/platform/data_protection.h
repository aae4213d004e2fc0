#pragma once
// Per-user protection of stored secrets (passwords in the configuration
// file). A protected value is sealed with a key that only the current user
// can read; it is told apart from a plain value by its prefix.
#include <map>
#include <string>

namespace qw::platform {

class DataProtection {
 public:
  // The text every protected value starts with; plain values never do.
  static constexpr const char* kPrefix = "qwprotected:v1:";

  // The key file in the user's configuration folder.
  DataProtection();
  // A key file of one's own choosing (tests, other accounts).
  explicit DataProtection(std::string keyFile);
  ~DataProtection();
  DataProtection(const DataProtection&) = delete;
  DataProtection& operator=(const DataProtection&) = delete;

  // The default key file: ConfigFolder() + "/quellwatch/secret.key"; empty
  // when the user has no configuration folder.
  static std::string DefaultKeyFile();
  static bool IsProtected(const std::string& stored);

  // Seals `plain` into its stored form. Creates the key file (0600, in a
  // folder of 0700) when there is none. A text this object has sealed or
  // opened before gets the same stored form again, so that saving unchanged
  // settings writes the same file. False with `error` set when no key can
  // be had; `stored` is then untouched.
  //
  // The key is used only when it is safe: a regular file of 32 bytes that
  // belongs to this user and that nobody else can read, in a folder that
  // belongs to this user (or to root) and that nobody else can write. Any
  // other key file is refused, never replaced. The key file is read for
  // every value, so a key mended while the program runs is used at once.
  bool Protect(const std::string& plain, std::string& stored,
               std::string& error);
  // The plain text of a stored value. A value without the prefix is plain
  // and comes back unchanged. False when a protected value cannot be opened:
  // `plain` is then empty and `error` names the key file and the reason
  // (missing, readable by others, another owner, damaged, a folder others
  // can write, or a value sealed with another key or damaged).
  bool Unprotect(const std::string& stored, std::string& plain,
                 std::string& error) const;
  bool Unprotect(const std::string& stored, std::string& plain) const {
    std::string error;
    return Unprotect(stored, plain, error);
  }

 private:
  // False with `error` set, and errno ENOENT when only the key file is
  // missing (its folder being safe or missing too).
  bool ReadKey(unsigned char* key, std::string& error) const;
  std::string KeyFolder() const;
  // False with `error` set when the key's folder is unsafe.
  bool CheckFolder(std::string& error) const;
  // Keeps `key` as the one in use; forgets the stored forms of another.
  void Remember(const unsigned char* key) const;
  bool CreateKey(unsigned char* key, std::string& error);

  std::string m_keyFile;
  // Plain text -> its stored form, of every value sealed or opened with
  // the key in use.
  mutable std::map<std::string, std::string> m_known;
  // The key last read (the file is read again for every value, so that a
  // key mended or replaced while the program runs is the one used); wiped
  // with the object.
  mutable unsigned char m_key[32];
  mutable bool m_haveKey = false;
};

}  // namespace qw::platform
