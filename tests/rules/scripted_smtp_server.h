#pragma once
// A scripted stand-in for a mail server, for the replies a real server never
// gives (garbage, silence, endless or oversized lines). It accepts one
// connection on a free loopback port, runs the script on its own thread and
// records every byte the client sent. Every wait is bounded.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace qw::test {

class ScriptedSmtpServer {
 public:
  class Peer {
   public:
    explicit Peer(int socket) : m_socket(socket) {}
    // Sends `text` as it is; false once the client is gone.
    bool Send(std::string_view text);
    // The next line without its CR LF; nothing when the client closed or
    // sent no whole line within `limit`.
    std::optional<std::string> ReadLine(
        std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    // Reads until the client closes (or `limit` passes).
    void ReadUntilClosed(
        std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    const std::string& received() const { return m_received; }

   private:
    int m_socket;
    std::string m_pending;
    std::string m_received;
  };
  using Script = std::function<void(Peer&)>;

  explicit ScriptedSmtpServer(Script script);
  ~ScriptedSmtpServer();
  ScriptedSmtpServer(const ScriptedSmtpServer&) = delete;
  ScriptedSmtpServer& operator=(const ScriptedSmtpServer&) = delete;

  int port() const { return m_port; }
  // Waits for the script to end; everything the client sent ("" when it
  // never connected).
  std::string Received();
  bool ClientConnected();

 private:
  void Run(Script script);
  void Finish();

  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  bool m_connected = false;
  std::string m_received;
  std::thread m_thread;
};

}  // namespace qw::test
