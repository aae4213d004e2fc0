#pragma once
// Writes zip archives entry by entry with full control over names, dates,
// attributes and even the sizes the archive claims.
#include <cstdint>
#include <string>

namespace qw::test {

struct ZipEntryOptions {
  // "Version made by": host system in the upper byte (0 MS-DOS, 3 Unix).
  unsigned long versionMadeBy = (3u << 8) | 20;
  unsigned long externalAttributes = 0100644ul << 16;
  // Date and time of the entry (full year, month 0-11).
  unsigned year = 2020, month = 4, day = 17, hour = 13, minute = 45,
           second = 30;
  bool deflate = true;
};

class ZipWriter {
 public:
  explicit ZipWriter(const std::string& path);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  bool ok() const { return m_ok; }
  ZipWriter& Add(const std::string& name, const std::string& content,
                 const ZipEntryOptions& options = {});
  // A symbolic link entry (Unix mode S_IFLNK) pointing at `target`.
  ZipWriter& AddSymlink(const std::string& name, const std::string& target);
  // A deflated entry whose header claims `claimedSize` uncompressed bytes
  // (and the right checksum of the real content).
  ZipWriter& AddClaiming(const std::string& name, const std::string& content,
                         uint64_t claimedSize);
  // Finishes the archive; answers ok().
  bool Close();

 private:
  void* m_zip;
  bool m_ok = true;
};

}  // namespace qw::test
