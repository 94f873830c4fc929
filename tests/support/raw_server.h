// RawServer: a one-connection-at-a-time loopback server that records the exact request
// bytes and answers with exactly the bytes it is given, then closes. For tests of what
// goes on the wire and of broken peers (a reset in the middle of a body).
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "sync/mutex.h"

namespace seo5::testing {

class RawServer {
 public:
  // `reply` is sent verbatim to every connection after its request has been read.
  explicit RawServer(std::string reply);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // The requests received so far, each as raw bytes (head and body).
  std::vector<std::string> Requests();

 private:
  void Serve();

  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  Mutex mu_;
  std::vector<std::string> requests_ GUARDED_BY(mu_);
  std::thread thread_;
};

}  // namespace seo5::testing
