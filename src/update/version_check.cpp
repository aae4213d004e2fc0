#include "update/version_check.h"

#include <ini.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

namespace qw::update {

namespace {

struct Lookup {
  bool found = false;
  std::string value;
};

int OnEntry(void* user, const char* section, const char* name,
            const char* value) {
  Lookup* lookup = static_cast<Lookup*>(user);
  if (!lookup->found && strcasecmp(section, "Quellwatch") == 0 &&
      strcasecmp(name, "Version") == 0) {
    lookup->found = true;
    lookup->value = value;
  }
  return 1;  // go on: a malformed line later on does not matter
}

}  // namespace

std::string ReadVersionFile(const std::string& path) {
  Lookup lookup;
  // A file that cannot be opened answers -1; parse errors on some lines
  // still leave the entries that were read.
  if (ini_parse(path.c_str(), OnEntry, &lookup) == -1 || !lookup.found)
    return kNoVersion;
  std::string value = lookup.value;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  if (value.size() > kMaxVersionLength) value.resize(kMaxVersionLength);
  return value;
}

std::string TakeNewestVersion(const std::string& path) {
  std::string version = ReadVersionFile(path);
  unlink(path.c_str());
  return version;
}

bool IsNewerVersion(const std::string& newest, const std::string& running) {
  // std::string compares as unsigned char through char_traits<char>.
  return std::strcmp(newest.c_str(), running.c_str()) > 0;
}

}  // namespace qw::update
