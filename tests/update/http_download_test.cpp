// Downloads from a real HTTP server, directly and through a real
// authenticating proxy, and against servers that misbehave.
#include "update/http_download.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "support/temp_dir.h"
#include "update/update_peers.h"

namespace qw::update {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScopedEnv;
using test::ScriptedServer;
using test::TempDir;
using test::WriteFile;

// Only presence is checked: F_OK asks for no permission.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Every proxy variable libcurl reads, unset for the test.
class CleanProxyEnvironment {
 public:
  CleanProxyEnvironment() {
    // Both lower- and upper-case forms of each name are cleared, so no proxy set on the machine
    // running the tests can divert requests.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
          "ALL_PROXY", "no_proxy", "NO_PROXY"})
      m_vars.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  }

 private:
  std::vector<std::unique_ptr<ScopedEnv>> m_vars;
};

// m_environment is declared first, so the proxy variables are cleared before the server starts and
// stay cleared for every Get.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(m_dir / "www");
    WriteFile(m_dir / "www/version.xml", "[Quellwatch]\nVersion=1.2.0.0\n");
    m_server =
        std::make_unique<test::HttpServer>(m_dir / "www", m_dir / "http.log");
    ASSERT_TRUE(m_server->ok());
  }

  // Builds settings for one proxy type. These tests use 0 to follow the environment, 1 for direct
  // connections, 2 for the manual proxy, and 7 as an unknown type that behaves like no proxy.
  static config::AdvancedSettings Proxy(int type,
                                        const std::string& server = "",
                                        int port = 80,
                                        const std::string& user = "",
                                        const std::string& password = "") {
    config::AdvancedSettings settings;
    settings.ProxyType = type;
    settings.ProxyServer = server;
    settings.ProxyPort = port;
    settings.ProxyUserName = user;
    settings.ProxyPassword = password;
    return settings;
  }

  // m_error is cleared first so each assertion sees only this call's reason. With removeOnFailure
  // true, a failed download is expected to leave no Local() file.
  bool Get(const std::string& url, const config::AdvancedSettings& settings,
           const DownloadLimits& limits = VersionFileLimits(),
           bool removeOnFailure = true) {
    m_error.clear();
    return HttpGetToFile(url, Local(), settings, limits, removeOnFailure,
                         &m_error);
  }
  std::string Local() const { return m_dir / "local.xml"; }
  std::string Url(const std::string& path = "/version.xml") const {
    return m_server->Base() + path;
  }

  CleanProxyEnvironment m_environment;
  TempDir m_dir;
  std::unique_ptr<test::HttpServer> m_server;
  std::string m_error;
};

TEST_F(DownloadTest, FetchesAFileWithHttp10) {
  // The server log must show the request made as HTTP/1.0 and answered with 200.
  ASSERT_TRUE(Get(Url(), Proxy(1))) << m_error;
  EXPECT_EQ(ReadFile(Local()), "[Quellwatch]\nVersion=1.2.0.0\n");
  EXPECT_NE(m_server->Log().find("\"GET /version.xml HTTP/1.0\" 200"),
            std::string::npos)
      << m_server->Log();

  // An existing file is replaced; an empty answer gives an empty file.
  WriteFile(m_dir / "www/empty", "");
  ASSERT_TRUE(Get(Url("/empty"), Proxy(1))) << m_error;
  EXPECT_TRUE(Exists(Local()));
  EXPECT_EQ(ReadFile(Local()), "");
}

TEST_F(DownloadTest, MissingFileFailsAndTheLocalFileGoesWhenAsked) {
  WriteFile(Local(), "old");
  EXPECT_FALSE(Get(Url("/missing.zip"), Proxy(1)));
  EXPECT_NE(m_error.find("404"), std::string::npos) << m_error;
  // The 404 fails the call, and because removeOnFailure is left true, the old local file is
  // removed as well.
  EXPECT_FALSE(Exists(Local()));

  // Kept when the caller says so, and the error page is not written into it.
  WriteFile(Local(), "old");
  EXPECT_FALSE(Get(Url("/missing.zip"), Proxy(1), VersionFileLimits(), false));
  EXPECT_EQ(ReadFile(Local()), "old");
}

TEST_F(DownloadTest, OversizedAnswersStopAtTheLimit) {
  // 10 MB behind a 64 KiB limit: python sends its length, so the transfer
  // stops before the body.
  WriteFile(m_dir / "www/big.xml", std::string(10 << 20, 'v'));
  // removeOnFailure is false here so whatever was written can be measured. VersionFileLimits gives
  // the 65536-byte limit that the reason quotes.
  EXPECT_FALSE(Get(Url("/big.xml"), Proxy(1), VersionFileLimits(), false));
  EXPECT_NE(m_error.find("larger than 65536"), std::string::npos) << m_error;
  if (Exists(Local())) {
    EXPECT_LE(fs::file_size(Local()), 64u * 1024);
  }

  // A stream without a length is cut where it passes the limit.
  ScriptedServer endless(ScriptedServer::Endless());
  ASSERT_TRUE(endless.ok());
  DownloadLimits limits = VersionFileLimits();
  // 1 << 20 is 1048576, the figure expected in the reason.
  limits.maxBytes = 1 << 20;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Get(endless.Base() + "/forever", Proxy(1), limits, false));
  // The endless stream never ends on its own. Finishing within 10 s shows that the byte limit
  // stopped it, not a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(m_error.find("larger than 1048576"), std::string::npos) << m_error;
  EXPECT_LE(fs::file_size(Local()), 1u << 20);
}

TEST_F(DownloadTest, SlowAndSilentServersRunIntoTheTimeLimits) {
  DownloadLimits limits = VersionFileLimits();
  // A maxBytes of 2^40 keeps the size limit out of the way, so only the time limits can end these
  // transfers.
  limits.maxBytes = int64_t{1} << 40;
  limits.lowSpeedBytesPerSecond = 1000;
  // Fewer than 1000 bytes a second for a full second counts as too slow, and three seconds is the
  // overall cap.
  limits.lowSpeedSeconds = 1;
  limits.totalTimeoutSeconds = 3;

  ScriptedServer trickle(ScriptedServer::Trickle());
  ASSERT_TRUE(trickle.ok());
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Get(trickle.Base() + "/slow", Proxy(1), limits));
  // Either the low-speed rule, after about a second, or the 3 s cap must end the trickle well
  // before 5 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(m_error.find("Timeout"), std::string::npos) << m_error;
  EXPECT_FALSE(Exists(Local()));

  // Endless at full speed: only the overall limit ends it.
  limits.lowSpeedBytesPerSecond = 1;
  limits.totalTimeoutSeconds = 1;
  ScriptedServer endless(ScriptedServer::Endless());
  ASSERT_TRUE(endless.ok());
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Get(endless.Base() + "/forever", Proxy(1), limits));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_FALSE(Exists(Local()));

  std::unique_ptr<ScriptedServer> silent;
  // The handler captures silent by reference and reads it only when a request arrives, by which
  // time the assignment is done. This lets Silent receive the server's own pointer.
  silent = std::make_unique<ScriptedServer>(
      [&](int socket, const std::string& request) {
        ScriptedServer::Silent(silent.get())(socket, request);
      });
  ASSERT_TRUE(silent->ok());
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Get(silent->Base() + "/nothing", Proxy(1), limits));
  // The silent server sends no bytes, so either the low-speed rule or the 1 s cap ends the wait
  // well before 4 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(DownloadTest, RedirectsAreBoundedAndStayOnHttp) {
  // Every answer redirects to /again on the same server, so only a bound on redirects ends the
  // chain.
  ScriptedServer loop(ScriptedServer::Redirect("/again"));
  ASSERT_TRUE(loop.ok());
  EXPECT_FALSE(Get(loop.Base() + "/start", Proxy(1)));
  EXPECT_NE(m_error.find("redirect"), std::string::npos) << m_error;

  // A redirect to a file address must not be followed, and nothing may be written.
  ScriptedServer toFile(ScriptedServer::Redirect("file:///etc/passwd"));
  ASSERT_TRUE(toFile.ok());
  EXPECT_FALSE(Get(toFile.Base() + "/start", Proxy(1)));
  EXPECT_FALSE(Exists(Local()));

  // A redirect to the real file is followed.
  ScriptedServer moved(ScriptedServer::Redirect(Url()));
  ASSERT_TRUE(moved.ok());
  // Following the redirect delivers the real version file.
  EXPECT_TRUE(Get(moved.Base() + "/old", Proxy(1))) << m_error;
  EXPECT_EQ(ReadFile(Local()), "[Quellwatch]\nVersion=1.2.0.0\n");
}

TEST_F(DownloadTest, OnlyHttpAddressesAreFetched) {
  WriteFile(m_dir / "secret", "secret");
  for (const std::string& url :
       {"file://" + m_dir / "secret", std::string("ftp://127.0.0.1/x"),
        std::string("not an address")}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(Get(url, Proxy(1)));
    EXPECT_FALSE(Exists(Local()));
  }
}

TEST_F(DownloadTest, ClosedPortFailsQuickly) {
  // Nothing listens on the port, so the connection is refused rather than timing out, and the call
  // must fail within 3 s.
  int port = test::FreePort();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Get("http://127.0.0.1:" + std::to_string(port) + "/version.xml",
                   Proxy(1)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(DownloadTest, ManualProxyNeedsItsCredentials) {
  test::TinyProxy proxy(m_dir.path(), "qwuser", "s3cret");
  ASSERT_TRUE(proxy.ok());
  // A request through a proxy carries the absolute address in its request line, so finding that
  // line in the proxy's log shows the request went through it.
  const std::string requestLine = "GET " + Url() + " HTTP/1.0";

  ASSERT_TRUE(
      Get(Url(), Proxy(2, "127.0.0.1", proxy.port(), "qwuser", "s3cret")))
      << m_error;
  EXPECT_EQ(ReadFile(Local()), "[Quellwatch]\nVersion=1.2.0.0\n");
  // The proxy's log is polled with WaitFor because it may be written after the answer has reached
  // the client.
  EXPECT_TRUE(test::WaitFor([&] {
    return proxy.Log().find(requestLine) != std::string::npos;
  })) << proxy.Log();

  struct Case {
    const char* label;
    std::string user, password;
  };
  for (const Case& c :
       {Case{"none", "", ""}, Case{"wrong password", "qwuser", "nope"},
        Case{"wrong user", "other", "s3cret"}}) {
    SCOPED_TRACE(c.label);
    // Missing or wrong credentials fail the call and leave no local file.
    EXPECT_FALSE(
        Get(Url(), Proxy(2, "127.0.0.1", proxy.port(), c.user, c.password)));
    EXPECT_FALSE(Exists(Local()));
    // No credential ever appears in the reason.
    EXPECT_EQ(m_error.find("s3cret"), std::string::npos) << m_error;
    EXPECT_EQ(m_error.find("nope"), std::string::npos) << m_error;
  }
}

TEST_F(DownloadTest, ManualProxyIgnoresTheBypassList) {
  test::TinyProxy proxy(m_dir.path(), "qwuser", "s3cret");
  ASSERT_TRUE(proxy.ok());
  // Both spellings of the bypass variable cover the server, one even with "*", yet the manual
  // proxy must still be used.
  ScopedEnv noProxy("no_proxy", "127.0.0.1,localhost");
  ScopedEnv noProxyUpper("NO_PROXY", "*");
  // Without credentials the proxy refuses: had the request bypassed it, it
  // would have succeeded.
  EXPECT_FALSE(Get(Url(), Proxy(2, "127.0.0.1", proxy.port())));
  // With credentials the same request succeeds, so the earlier failure came from the proxy.
  EXPECT_TRUE(
      Get(Url(), Proxy(2, "127.0.0.1", proxy.port(), "qwuser", "s3cret")))
      << m_error;
}

TEST_F(DownloadTest, ManualProxyRequestAndDefaultPort) {
  // A stand-in proxy on port 80, the port used when the settings give none.
  ScriptedServer fake(ScriptedServer::Fixed(
                          "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nproxy!"),
                      80);
  // The test is skipped rather than failed when port 80 cannot be bound here.
  if (!fake.ok()) GTEST_SKIP() << "port 80 is not free here";
  // A .invalid host never resolves, so success can only come through the proxy. Port -1 stands for
  // no port, so the default of 80 applies, and the password contains a colon.
  ASSERT_TRUE(Get("http://quellwatch.invalid/download/version.xml",
                  Proxy(2, "127.0.0.1", -1, "qwuser", "pa:ss")))
      << m_error;
  EXPECT_EQ(ReadFile(Local()), "proxy!");
  std::string request = fake.LastRequest();
  // rfind with position 0 checks that the request starts with the absolute-form request line.
  EXPECT_EQ(
      request.rfind(
          "GET http://quellwatch.invalid/download/version.xml HTTP/1.0\r\n", 0),
      0u)
      << request;
  // The Host header carries the target's host even though the connection goes to the proxy.
  EXPECT_NE(request.find("\r\nHost: quellwatch.invalid\r\n"), std::string::npos)
      << request;
  // Basic "qwuser:pa:ss".
  EXPECT_NE(request.find("\r\nProxy-Authorization: Basic cXd1c2VyOnBhOnNz\r\n"),
            std::string::npos)
      << request;
}

// A proxy password still sealed (its key could not be used) is never sent.
TEST_F(DownloadTest, ASealedProxyPasswordIsNeverSent) {
  ScriptedServer proxy(ScriptedServer::Fixed(
      "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nproxy!"));
  ASSERT_TRUE(proxy.ok());
  // A password still in its sealed form is refused before any connection is made, so the proxy
  // records no request.
  EXPECT_FALSE(Get(Url(), Proxy(2, "127.0.0.1", proxy.port(), "qwuser",
                                "qwprotected:v1:c2VhbGVk")));
  EXPECT_NE(m_error.find("sealed"), std::string::npos) << m_error;
  EXPECT_EQ(proxy.LastRequest(), "");
  EXPECT_FALSE(Exists(Local()));
}

TEST_F(DownloadTest, ManualProxySettingsThatCannotWork) {
  // An empty server name, a 261-character name, port 0 and port 70000 (above 65535) are each
  // refused.
  EXPECT_FALSE(Get(Url(), Proxy(2, "", 8080)));
  EXPECT_NE(m_error.find("no proxy server"), std::string::npos) << m_error;
  EXPECT_FALSE(Get(Url(), Proxy(2, std::string(261, 'p'), 8080)));
  EXPECT_FALSE(Get(Url(), Proxy(2, "127.0.0.1", 0)));
  EXPECT_FALSE(Get(Url(), Proxy(2, "127.0.0.1", 70000)));
  // A proxy that is not there: no silent fall-back to a direct connection.
  EXPECT_FALSE(Get(Url(), Proxy(2, "127.0.0.1", test::FreePort())));
}

TEST_F(DownloadTest, AutoDetectFollowsHttpProxy) {
  test::TinyProxy proxy(m_dir.path(), "qwuser", "s3cret");
  ASSERT_TRUE(proxy.ok());
  const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
  const std::string requestLine = "GET " + Url() + " HTTP/1.0";

  // Without any proxy variable: direct.
  EXPECT_TRUE(Get(Url(), Proxy(0))) << m_error;
  {
    // Through the proxy, which refuses without credentials: proof the
    // request went there and 127.0.0.1 is not bypassed by default.
    ScopedEnv env("http_proxy", "http://" + address);
    // The proxy refuses because no credentials are given. The failure, together with the request
    // line in its log, shows the request reached the proxy.
    EXPECT_FALSE(Get(Url(), Proxy(0)));
    EXPECT_TRUE(test::WaitFor(
        [&] { return proxy.Log().find(requestLine) != std::string::npos; }));
  }
  {
    // Credentials taken from the user part of the variable are used in this mode.
    ScopedEnv env("http_proxy", "http://qwuser:s3cret@" + address);
    EXPECT_TRUE(Get(Url(), Proxy(0))) << m_error;
    EXPECT_EQ(ReadFile(Local()), "[Quellwatch]\nVersion=1.2.0.0\n");
  }
  {
    // The desktop's bypass list is honoured in this mode.
    ScopedEnv env("http_proxy", "http://" + address);
    ScopedEnv bypass("no_proxy", "127.0.0.1");
    // no_proxy names the server, so the request goes direct and succeeds without credentials.
    EXPECT_TRUE(Get(Url(), Proxy(0))) << m_error;
  }
  {
    // Direct ignores the variable, also when it points nowhere.
    ScopedEnv env("http_proxy",
                  "http://127.0.0.1:" + std::to_string(test::FreePort()));
    // Type 1 succeeds even though the variable names a port where nothing listens.
    EXPECT_TRUE(Get(Url(), Proxy(1))) << m_error;
    // Type 0 follows that variable to the dead port and fails.
    EXPECT_FALSE(Get(Url(), Proxy(0)));
    // An unknown proxy type is treated as no proxy.
    EXPECT_TRUE(Get(Url(), Proxy(7))) << m_error;
  }
}

}  // namespace
}  // namespace qw::update
