#include "test_server.h"

#include <stdexcept>

namespace seo5::testing {

void TestServer::Start() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // This cpp-httplib has no wait_until_ready(); the socket is already bound and
  // listening, so connections queue until the loop runs. Waiting for is_running() only
  // makes Stop() safe right after Start().
  while (!server_.is_running()) std::this_thread::yield();
}

void TestServer::Stop() {
  if (thread_.joinable()) {
    server_.stop();
    thread_.join();
  }
}

}  // namespace seo5::testing
