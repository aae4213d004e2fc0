/*
 * Downloads one http or https address into a local file with libcurl. HttpGetToFile sets up
 * libcurl once per process, applies the proxy through SetProxy, then sets the limits and hands
 * each received block to WriteBody. WriteBody opens the file through Sink only when the first
 * bytes arrive, and stops the transfer once the total would pass maxBytes. Afterwards the libcurl
 * code or the HTTP status becomes one line of text, the file is closed, and on failure it may be
 * removed.
 */
#include "update/http_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/data_protection.h"
#include "platform/errno_text.h"
#include "platform/fd_io.h"

namespace qw::update {

namespace {

// call_once runs curl_global_init a single time, however many downloads call this and from however
// many threads.
void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The local file, opened when the first bytes arrive.
struct Sink {
  std::string path;
  int fd = -1;
  int64_t written = 0;
  int64_t maxBytes = 0;
  // Set when a block would pass maxBytes, so the error names the size instead of the write error
  // libcurl reports.
  bool tooLarge = false;
  // Holds the first errno from open, write or close; Close does not overwrite one already set.
  int writeErrno = 0;

  // Opening lazily means a transfer that ends with no body creates no file. A second call returns
  // true without reopening. O_NOFOLLOW makes the open fail when the path is a symbolic link.
  bool Open() {
    if (fd >= 0) return true;
    fd = open(path.c_str(),
              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) writeErrno = errno;
    return fd >= 0;
  }
  bool Close() {
    if (fd < 0) return true;
    bool ok = close(fd) == 0;
    if (!ok && !writeErrno) writeErrno = errno;
    fd = -1;
    return ok;
  }
};

// Returning anything other than length makes libcurl abort with CURLE_WRITE_ERROR. Example: with
// maxBytes 65536 and 60000 already written, an 8000-byte block gives 68000 > 65536, so tooLarge is
// set and none of that block is written.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  const size_t length = size * count;
  if (sink->written + static_cast<int64_t>(length) > sink->maxBytes) {
    sink->tooLarge = true;
    return 0;
  }
  if (!sink->Open()) return 0;
  if (!platform::WriteAll(sink->fd, data, length)) {
    sink->writeErrno = errno;
    return 0;
  }
  sink->written += static_cast<int64_t>(length);
  return length;
}

// The proxy host as an address for libcurl: a bare IPv6 address gets its
// brackets, a host without a scheme is an HTTP proxy.
std::string ProxyAddress(const std::string& host) {
  if (host.find("://") != std::string::npos) return host;
  size_t colons = 0;
  for (char c : host) colons += c == ':';
  if (colons >= 2 && host.front() != '[') return "http://[" + host + "]";
  return "http://" + host;
}

// Sets the proxy options; false with `error` when the settings cannot work.
bool SetProxy(CURL* curl, const config::AdvancedSettings& settings,
              std::string& error) {
  switch (settings.ProxyType) {
    case 2: {
      if (settings.ProxyServer.empty()) {
        error = "no proxy server is set";
        return false;
      }
      if (settings.ProxyServer.size() > kMaxProxyHost) {
        error = "the proxy server name is longer than 260 characters";
        return false;
      }
      // A negative ProxyPort falls back to 80. A port of 0 is kept and then refused below.
      long port = settings.ProxyPort < 0
                      ? kDefaultProxyPort
                      : static_cast<long>(settings.ProxyPort);
      if (port < 1 || port > 65535) {
        error = "the proxy port " + std::to_string(port) + " is not valid";
        return false;
      }
      curl_easy_setopt(curl, CURLOPT_PROXY,
                       ProxyAddress(settings.ProxyServer).c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYTYPE,
                       static_cast<long>(CURLPROXY_HTTP));
      curl_easy_setopt(curl, CURLOPT_PROXYPORT, port);
      // Every request goes through this proxy: no bypass list applies.
      curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
      // A password still sealed (its key could not be used) is never sent.
      if (platform::DataProtection::IsProtected(settings.ProxyPassword)) {
        error = "the proxy password is sealed with a key that cannot be used";
        return false;
      }
      // Basic authorisation is set when either credential is given; an empty one is left unset.
      if (!settings.ProxyUserName.empty() || !settings.ProxyPassword.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
        if (!settings.ProxyUserName.empty())
          curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME,
                           settings.ProxyUserName.c_str());
        if (!settings.ProxyPassword.empty())
          curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD,
                           settings.ProxyPassword.c_str());
      }
      return true;
    }
    case 0:
      // libcurl reads http_proxy, https_proxy, all_proxy and no_proxy from
      // the environment when no proxy is set here.
      return true;
    default:
      // Direct, and any unknown choice: no proxy, environment ignored.
      curl_easy_setopt(curl, CURLOPT_PROXY, "");
      return true;
  }
}

// The size check comes first because a block refused by WriteBody also ends as CURLE_WRITE_ERROR.
// CURLE_FILESIZE_EXCEEDED comes from the CURLOPT_MAXFILESIZE_LARGE limit. The error-buffer text,
// when libcurl filled it, is added in parentheses.
std::string CurlFailure(CURLcode code, const char* detail, const Sink& sink,
                        const DownloadLimits& limits) {
  if (sink.tooLarge)
    return "the answer is larger than " + std::to_string(limits.maxBytes) +
           " bytes";
  if (code == CURLE_WRITE_ERROR && sink.writeErrno)
    return platform::ErrnoText("cannot write " + sink.path, sink.writeErrno);
  if (code == CURLE_FILESIZE_EXCEEDED)
    return "the answer is larger than " + std::to_string(limits.maxBytes) +
           " bytes";
  std::string text = curl_easy_strerror(code);
  if (detail && *detail) text += std::string(" (") + detail + ")";
  return text;
}

}  // namespace

DownloadLimits VersionFileLimits() {
  DownloadLimits limits;
  limits.totalTimeoutSeconds = 20;
  limits.lowSpeedBytesPerSecond = 1;
  limits.lowSpeedSeconds = 15;
  limits.maxBytes = 64 * 1024;
  return limits;
}

DownloadLimits ArchiveLimits() {
  DownloadLimits limits;
  limits.totalTimeoutSeconds = 300;
  limits.lowSpeedBytesPerSecond = 1024;
  limits.lowSpeedSeconds = 30;
  limits.maxBytes = int64_t{512} << 20;
  return limits;
}

bool HttpGetToFile(const std::string& url, const std::string& localFile,
                   const config::AdvancedSettings& proxy,
                   const DownloadLimits& limits, bool removeOnFailure,
                   std::string* error) {
  InitialiseCurlOnce();
  std::string why;
  Sink sink;
  sink.path = localFile;
  sink.maxBytes = limits.maxBytes;
  bool ok = false;

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                             curl_easy_cleanup);
  CURL* curl = handle.get();
  if (!curl) {
    why = "the HTTP client cannot be created";
  } else if (SetProxy(curl, proxy, why)) {
    // libcurl writes into this buffer during the transfer. It stays in scope until CurlFailure
    // reads it.
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION,
                     static_cast<long>(CURL_HTTP_VERSION_1_0));
    // The same protocol list for redirects keeps a redirect from leading to any scheme other than
    // http or https.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An HTTP status of 400 or above ends the transfer as a libcurl error.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT,
                     limits.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT,
                     limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    // libcurl enforces the limit as well, and WriteBody still counts the bytes of answers that
    // announce no length.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quellwatch/" QW_VERSION);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
      why = CurlFailure(code, detail, sink, limits);
    } else if (status < 200 || status > 299) {
      why = "the server answered " + std::to_string(status);
    } else if (!sink.Open()) {
      // A complete empty answer still makes the (empty) file.
      why = platform::ErrnoText("cannot create " + localFile, sink.writeErrno);
    } else {
      ok = true;
    }
  }
  handle.reset();
  // A failed close turns a success into a failure. After an earlier failure, the first reason is
  // kept.
  if (!sink.Close() && ok) {
    ok = false;
    why = platform::ErrnoText("cannot write " + localFile, sink.writeErrno);
  }
  if (!ok) {
    if (removeOnFailure) unlink(localFile.c_str());
    if (error) *error = why;
  }
  return ok;
}

}  // namespace qw::update
