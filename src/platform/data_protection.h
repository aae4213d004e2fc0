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
  // folder of 0700) the first time. A text this object has sealed or opened
  // before gets the same stored form again, so that saving unchanged
  // settings writes the same file. False with `error` set when no key can
  // be had; `stored` is then untouched.
  bool Protect(const std::string& plain, std::string& stored,
               std::string& error);
  // The plain text of a stored value. A value without the prefix is plain
  // and comes back unchanged. False when a protected value cannot be opened
  // (no key, another user's key, damaged): `plain` is then empty.
  bool Unprotect(const std::string& stored, std::string& plain) const;

  const std::string& KeyFile() const { return m_keyFile; }

 private:
  bool ReadKey(unsigned char* key, std::string& error) const;
  bool CreateKey(unsigned char* key, std::string& error);

  std::string m_keyFile;
  // Plain text -> its stored form, of every value sealed or opened.
  mutable std::map<std::string, std::string> m_known;
  // The key once read; wiped with the object.
  mutable unsigned char m_key[32];
  mutable bool m_haveKey = false;
};

}  // namespace qw::platform
