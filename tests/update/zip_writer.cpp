/*
 * Builds zip archives for tests on top of minizip's zip API. The constructor opens the archive,
 * each Add call writes one complete entry with open, write and close, and Close finishes the
 * central directory. Every library result is folded into m_ok with &=, so a single failure stays
 * recorded until Close returns it. AddClaiming deflates the content itself and hands minizip raw
 * bytes, so the header can state an uncompressed size that differs from the real one.
 */
#include "update/zip_writer.h"

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <vector>

namespace qw::test {

namespace {

// The date fields pass into tm_zip unchanged, so ZipEntryOptions has to use the same conventions
// as minizip's tm_zip.
zip_fileinfo Info(const ZipEntryOptions& options) {
  zip_fileinfo info{};
  info.tmz_date.tm_year = options.year;
  info.tmz_date.tm_mon = options.month;
  info.tmz_date.tm_mday = options.day;
  info.tmz_date.tm_hour = options.hour;
  info.tmz_date.tm_min = options.minute;
  info.tmz_date.tm_sec = options.second;
  info.external_fa = options.externalAttributes;
  return info;
}

}  // namespace

// m_ok may read m_zip here because m_zip is declared first; when zipOpen64 fails, m_zip is null
// and every later Add returns early.
ZipWriter::ZipWriter(const std::string& path)
    : m_zip(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)),
      m_ok(m_zip != nullptr) {}

ZipWriter::~ZipWriter() { Close(); }

ZipWriter& ZipWriter::Add(const std::string& name, const std::string& content,
                          const ZipEntryOptions& options) {
  // After Close, m_zip is null, so further entries are ignored and m_ok keeps its value.
  if (!m_zip) return *this;
  zip_fileinfo info = Info(options);
  // Method 0 stores the bytes uncompressed.
  int method = options.deflate ? Z_DEFLATED : 0;
  // raw is 0, so minizip compresses the data itself; the final 0 turns zip64 off, and
  // versionMadeBy lets the caller pick the host system.
  m_ok &= zipOpenNewFileInZip4_64(m_zip, name.c_str(), &info, nullptr, 0,
                                  nullptr, 0, nullptr, method,
                                  Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS,
                                  DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                  options.versionMadeBy, 0, 0) == ZIP_OK;
  m_ok &= zipWriteInFileInZip(m_zip, content.data(),
                              static_cast<unsigned>(content.size())) == ZIP_OK;
  // The entry is closed even after an earlier failure; the &= keeps m_ok false.
  m_ok &= zipCloseFileInZip(m_zip) == ZIP_OK;
  return *this;
}

ZipWriter& ZipWriter::AddSymlink(const std::string& name,
                                 const std::string& target) {
  ZipEntryOptions options;
  // Unix entries keep the file mode in the upper 16 bits of the external attributes; the entry's
  // content is the link target.
  options.externalAttributes = static_cast<unsigned long>(S_IFLNK | 0777) << 16;
  options.deflate = false;
  return Add(name, target, options);
}

ZipWriter& ZipWriter::AddClaiming(const std::string& name,
                                  const std::string& content,
                                  uint64_t claimedSize) {
  if (!m_zip) return *this;
  // Raw deflate data of the real content.
  z_stream stream{};
  // The negative window size gives headerless raw deflate, which is the form zip entries hold.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS,
               DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY);
  // deflateBound is large enough for a single Z_FINISH call to finish, which is why Z_STREAM_END
  // is the only success.
  std::vector<unsigned char> packed(deflateBound(&stream, content.size()));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  m_ok &= deflate(&stream, Z_FINISH) == Z_STREAM_END;
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  // The checksum covers the real uncompressed content, so only the size is false.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                    static_cast<uInt>(content.size()));

  zip_fileinfo info = Info(ZipEntryOptions{});
  // raw is 1, so minizip writes the packed bytes as given while the header still names Z_DEFLATED.
  m_ok &= zipOpenNewFileInZip4_64(
              m_zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
              Z_DEFLATED, Z_BEST_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL,
              Z_DEFAULT_STRATEGY, nullptr, 0, (3u << 8) | 20, 0, 0) == ZIP_OK;
  m_ok &= zipWriteInFileInZip(m_zip, packed.data(),
                              static_cast<unsigned>(packed.size())) == ZIP_OK;
  // The raw close records claimedSize and crc instead of counting them; the compressed size comes
  // from the bytes written.
  m_ok &= zipCloseFileInZipRaw64(m_zip, claimedSize, crc) == ZIP_OK;
  return *this;
}

// Close can be called repeatedly: once m_zip is null, later calls, including the one from the
// destructor, just return m_ok.
bool ZipWriter::Close() {
  if (m_zip) {
    m_ok &= zipClose(m_zip, nullptr) == ZIP_OK;
    m_zip = nullptr;
  }
  return m_ok;
}

}  // namespace qw::test
