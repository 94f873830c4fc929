// Loopback peers that take their time, for tests that every request has an end.
//
// SlowServer answers each connection (one at a time) by sending `head` at once, then
// `drip` one byte every `interval`, and then keeps the connection open in silence until
// the client goes away or the server is destroyed: it never closes a connection first.
// With both empty it is a server that accepts and never says a word.
//
// UnansweredPort is a listening socket whose queue of accepted connections is full and
// never served (Linux drops further SYNs then), so a connect to it never completes.
//
// Threading: construct and destroy on the test's thread; SlowServer answers on a thread
// of its own, which its destructor stops and joins promptly.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace seo5::testing {

class SlowServer {
 public:
  SlowServer(std::string head, std::string drip, std::chrono::milliseconds interval);
  ~SlowServer();
  SlowServer(const SlowServer&) = delete;
  SlowServer& operator=(const SlowServer&) = delete;

  int port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void Serve();
  void Answer(int connection);
  // Waits up to `timeout` for `fd` to have something to read; false once the server is
  // being destroyed.
  bool Wait(int fd, std::chrono::milliseconds timeout, bool* readable);

  std::string head_;
  std::string drip_;
  std::chrono::milliseconds interval_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};  // written by the destructor
  std::thread thread_;
};

class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;  // our own connections that fill the queue
};

}  // namespace seo5::testing
