// Proxies on loopback for the tests of proxy rotation: a plain HTTP forward proxy (GETs
// with an absolute address, as libcurl sends them through an http:// proxy) and a SOCKS5
// proxy (CONNECT by IPv4 address or name, with or without user/password). Each makes its
// outgoing connections from a loopback address of its own (127.0.0.N: Linux answers on
// all of 127/8), so that the engine behind it can tell the proxies apart by the address a
// request comes from, as the real engine does.
//
// The HTTP proxy forwards one request per connection (it asks the server to close after
// the answer and closes the client's connection then): simple, and libcurl just connects
// again.
//
// Threading: construct and destroy on the test's thread; each proxy serves every
// connection on a thread of its own, which the destructor ends and joins.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sync/mutex.h"

namespace seo5::testing {

class LoopbackProxy {
 public:
  enum class Kind { kHttp, kSocks5 };
  // `source`: the address its outgoing connections come from, e.g. "127.0.0.2".
  // `user`/`password`: SOCKS5 only; empty: no authentication asked for.
  LoopbackProxy(Kind kind, std::string source, std::string user = "", std::string password = "");
  ~LoopbackProxy();
  LoopbackProxy(const LoopbackProxy&) = delete;
  LoopbackProxy& operator=(const LoopbackProxy&) = delete;

  int port() const { return port_; }
  const std::string& source() const { return source_; }
  // "http://127.0.0.1:PORT" or "socks5://[user:password@]127.0.0.1:PORT"
  std::string ListLine() const;
  // Connections it took from clients.
  int connections() const { return connections_.load(); }

 private:
  void Accept();
  void Serve(int client);
  void ServeHttp(int client);
  void ServeSocks(int client);
  int ConnectOut(const std::string& host, int port) const;

  const Kind kind_;
  const std::string source_;
  const std::string user_;
  const std::string password_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  Mutex mu_;
  // Shut down by the destructor, so every relay ends.
  std::vector<int> open_fds_ GUARDED_BY(mu_);
  std::vector<std::thread> threads_ GUARDED_BY(mu_);
  std::thread acceptor_;
};

}  // namespace seo5::testing
