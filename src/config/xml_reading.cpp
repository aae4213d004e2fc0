/*
 * Reads decimal numbers the way atoi does, but clamped to the 32-bit range, and loads whole
 * configuration files as text or as a tinyxml2 document. DecimalReader moves through three stages
 * (blanks, digits, done) one byte at a time, and ReadDecimal drives it over a C string.
 * ReadXmlFile opens the file without blocking, accepts only a regular file within the size cap,
 * and reads it whole. LoadXmlFile parses only text that ReadXmlFile reports as kLoaded.
 */
#include "config/xml_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/fd_io.h"
#include "platform/unique_fd.h"

namespace qw::config {

int32_t ReadDecimal(const char* text) {
  DecimalReader reader;
  if (text)
    while (*text && reader.Feed(*text)) ++text;
  return reader.Value();
}

bool DecimalReader::Feed(char c) {
  const bool digit = c >= '0' && c <= '9';
  switch (m_stage) {
    case Stage::kBlanks:
      if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
      m_stage = Stage::kDigits;
      if (c == '+' || c == '-') {
        m_negative = c == '-';
        return true;
      }
      break;
    case Stage::kDigits:
      break;
    case Stage::kDone:
      return false;
  }
  if (!digit) {
    m_stage = Stage::kDone;
    return false;
  }
  // The bound on the magnitude depends on the sign: it is 2147483648 for a negative number, so
  // "-2147483648" reads exactly, while "2147483648" becomes 2147483647.
  const int64_t limit =
      m_negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                 : std::numeric_limits<int32_t>::max();
  // Before this line m_value is at most 2147483648, so the product fits easily in int64_t.
  m_value = m_value * 10 + (c - '0');
  if (m_value > limit) m_value = limit;  // stays saturated however long
  return true;
}

XmlFileResult ReadXmlFile(const std::string& path, std::string& text,
                          size_t maxSize) {
  text.clear();
  // Non-blocking, so that a named pipe in place of the file cannot hold
  // the program; it is refused below as not a regular file.
  platform::UniqueFd file(
      open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  const int fd = file.get();
  // Only a file that does not exist is kMissing; every other failure to open, such as a permission
  // error, is kUnreadable.
  if (fd < 0)
    return errno == ENOENT ? XmlFileResult::kMissing
                           : XmlFileResult::kUnreadable;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > maxSize) {
    return XmlFileResult::kUnreadable;
  }
  // The buffer is sized from fstat, so a file that grows meanwhile is cut at its earlier size.
  text.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = platform::RetryInterrupted(
        [&] { return read(fd, text.data() + got, text.size() - got); });
    if (n <= 0) break;  // the file shrank meanwhile: take what was read
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return text.empty() ? XmlFileResult::kEmpty : XmlFileResult::kLoaded;
}

XmlFileResult LoadXmlFile(const std::string& path,
                          tinyxml2::XMLDocument& document, size_t maxSize) {
  std::string text;
  XmlFileResult read = ReadXmlFile(path, text, maxSize);
  if (read != XmlFileResult::kLoaded) return read;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    return XmlFileResult::kNotWellFormed;
  return XmlFileResult::kLoaded;
}

}  // namespace qw::config
