#pragma once
// HTTP/1.0 GET of an address into a local file, through the proxy that the
// settings choose, within fixed limits of time and size.
#include <cstdint>
#include <string>

#include "config/settings.h"

namespace qw::update {

// Bounds of one transfer. A transfer that breaks any of them fails.
struct DownloadLimits {
  long connectTimeoutSeconds = 5;
  long totalTimeoutSeconds = 60;
  // Slower than lowSpeedBytesPerSecond for lowSpeedSeconds in a row fails.
  long lowSpeedBytesPerSecond = 1;
  long lowSpeedSeconds = 20;
  int64_t maxBytes = int64_t{512} << 20;
  long maxRedirects = 5;
};

// The version file: 64 KiB, 20 seconds.
DownloadLimits VersionFileLimits();
// The installer archive: 512 MiB, 300 seconds, and at least 1 KiB/s over
// any 30 seconds.
DownloadLimits ArchiveLimits();

// The proxy port used when the settings give none (a negative ProxyPort).
inline constexpr long kDefaultProxyPort = 80;
// The longest proxy host name taken.
inline constexpr size_t kMaxProxyHost = 260;

// GETs `url` (http or https only) into `localFile` (created or replaced; a
// symbolic link there is not followed). The proxy comes from `proxy`:
// ProxyType 2 manual (ProxyServer, ProxyPort when 0 or more, Basic proxy
// authorisation with ProxyUserName/ProxyPassword when not empty; every
// request goes through it; a ProxyPassword that is still sealed fails
// before anything is sent), 1 direct (no proxy, whatever the environment
// says), 0 auto-detect (the http_proxy, https_proxy and no_proxy environment
// variables, the desktop's proxy setting), anything else: no proxy. Answers
// true only for a complete 2xx answer within the limits. On failure the local
// file is removed when `removeOnFailure`, else whatever was received stays;
// `error`, when given, gets one line saying why (never a credential).
bool HttpGetToFile(const std::string& url, const std::string& localFile,
                   const config::AdvancedSettings& proxy,
                   const DownloadLimits& limits, bool removeOnFailure,
                   std::string* error = nullptr);

}  // namespace qw::update
