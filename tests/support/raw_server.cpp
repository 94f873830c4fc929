/*
 * Listens on a kernel-chosen loopback port and serves on one background thread. The thread accepts
 * a connection, reads one request, stores it under mu_, sends the fixed reply, closes the
 * connection and repeats. The destructor shuts down and closes the listener, which makes accept
 * fail and Serve return, and then joins the thread.
 */
#include "raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace seo5::testing {
namespace {

// Reads one request: the head up to the blank line, then Content-Length bytes of body.
std::string ReadRequest(int fd) {
  std::string data;
  char buf[4096];
  size_t need = std::string::npos;
  // Reads until the head and its Content-Length body have arrived, the peer closes, or 5 s pass
  // with nothing new. For example, a blank line starting at offset 100 with "Content-Length: 5"
  // needs 100 + 4 + 5 = 109 bytes. Without the header the body counts as 0, and bytes past the
  // need are kept.
  while (need == std::string::npos || data.size() < need) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
    size_t head_end = data.find("\r\n\r\n");
    if (need == std::string::npos && head_end != std::string::npos) {
      size_t body = 0;
      // The match is case-sensitive and counts only before the blank line, so the same text inside
      // a body is ignored.
      size_t cl = data.find("Content-Length: ");
      if (cl != std::string::npos && cl < head_end)
        body = std::strtoul(data.c_str() + cl + 16, nullptr, 10);
      need = head_end + 4 + body;
    }
  }
  return data;
}

}  // namespace

// The zeroed address leaves port 0, so bind takes a free port and getsockname reads it back. The
// thread starts last, so Serve sees listener_ and reply_ already set.
RawServer::RawServer(std::string reply) : reply_(std::move(reply)) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener_, 8) != 0)
    throw std::runtime_error("raw server could not listen");
  socklen_t len = sizeof addr;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RawServer::~RawServer() {
  shutdown(listener_, SHUT_RDWR);
  close(listener_);
  thread_.join();
}

std::vector<std::string> RawServer::Requests() {
  MutexLock hold(&mu_);
  return requests_;
}

// A request is stored even when it is incomplete or empty. The send result is ignored, so a client
// that has already left does not stop the loop.
void RawServer::Serve() {
  for (;;) {
    int c = accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    std::string request = ReadRequest(c);
    {
      MutexLock hold(&mu_);
      requests_.push_back(request);
    }
    (void)send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    close(c);
  }
}

}  // namespace seo5::testing
