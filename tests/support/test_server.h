// TestServer: a cpp-httplib server on a free loopback port, run on its own thread for the
// life of the object. Tests register handlers before Start().
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace seo5::testing {

class TestServer {
 public:
  TestServer() = default;
  ~TestServer() { Stop(); }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& server() { return server_; }

  // Binds to 127.0.0.1 on a free port and starts serving; returns when it accepts.
  void Start();
  void Stop();

  int port() const { return port_; }
  // "127.0.0.1:PORT"
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  // "http://127.0.0.1:PORT/"
  std::string BaseUrl() const { return "http://" + HostPort() + "/"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace seo5::testing
