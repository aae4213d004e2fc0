#include "config/xml_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace qw::config {

int32_t ReadDecimal(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  const int64_t limit =
      negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
               : std::numeric_limits<int32_t>::max();
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > limit) value = limit;  // stays saturated however long
  }
  return static_cast<int32_t>(negative ? -value : value);
}

XmlFileResult LoadXmlFile(const std::string& path,
                          tinyxml2::XMLDocument& document, size_t maxSize) {
  // Non-blocking, so that a named pipe in place of the file cannot hold
  // the program; it is refused below as not a regular file.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return errno == ENOENT ? XmlFileResult::kMissing
                           : XmlFileResult::kUnreadable;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > maxSize) {
    close(fd);
    return XmlFileResult::kUnreadable;
  }
  std::string text;
  text.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank meanwhile: parse what was read
    got += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(got);
  if (text.empty()) return XmlFileResult::kEmpty;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    return XmlFileResult::kNotWellFormed;
  return XmlFileResult::kLoaded;
}

}  // namespace qw::config
