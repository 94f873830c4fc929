#include "slow_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace seo5::testing {
namespace {

// A loopback listener on a free port; returns the socket and sets `port`.
int Listen(int backlog, int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, backlog) != 0)
    throw std::runtime_error("test peer could not listen");
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

// Reads until the blank line that ends a request head (bodies are not waited for).
bool ReadHead(int fd) {
  std::string data;
  char buf[4096];
  while (data.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
  }
  return true;
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

SlowServer::SlowServer(std::string head, std::string drip, std::chrono::milliseconds interval)
    : head_(std::move(head)), drip_(std::move(drip)), interval_(interval) {
  listener_ = Listen(8, &port_);
  if (pipe(wake_) != 0) throw std::runtime_error("test peer could not make a pipe");
  thread_ = std::thread([this] { Serve(); });
}

SlowServer::~SlowServer() {
  char stop = 1;
  (void)!write(wake_[1], &stop, 1);
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

bool SlowServer::Wait(int fd, std::chrono::milliseconds timeout, bool* readable) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  int n = poll(p, 2, static_cast<int>(timeout.count()));
  if (n > 0 && p[1].revents != 0) return false;
  *readable = n > 0 && p[0].revents != 0;
  return true;
}

void SlowServer::Serve() {
  for (;;) {
    bool readable = false;
    if (!Wait(listener_, std::chrono::milliseconds(-1), &readable)) return;
    int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    Answer(connection);
    close(connection);
  }
}

void SlowServer::Answer(int connection) {
  if (!ReadHead(connection)) return;
  if (!SendAll(connection, head_.data(), head_.size())) return;
  bool readable = false;
  for (char c : drip_) {
    if (!Wait(connection, interval_, &readable)) return;
    // The client spoke again or hung up: it is done with this answer.
    if (readable) return;
    if (!SendAll(connection, &c, 1)) return;
  }
  // Silence with the connection open, until the client hangs up or the server stops.
  char buf[256];
  for (;;) {
    if (!Wait(connection, std::chrono::milliseconds(-1), &readable)) return;
    if (recv(connection, buf, sizeof buf, 0) <= 0) return;
  }
}

UnansweredPort::UnansweredPort() {
  listener_ = Listen(0, &port_);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  // Connect until one of our own connects does not complete: the queue is then full.
  for (int i = 0; i < 16; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    fillers_.push_back(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) continue;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 300) == 0) return;
  }
  throw std::runtime_error("the accept queue of the test port does not fill up");
}

UnansweredPort::~UnansweredPort() {
  for (int fd : fillers_) close(fd);
  close(listener_);
}

}  // namespace seo5::testing
