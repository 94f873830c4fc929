/*
 * Wraps one loopback TCP socket that the constructor connects and the destructor closes. Send and
 * WaitForClose each turn their limit into a fixed deadline. They poll for readiness with the time
 * left and use non-blocking send and recv, so no single call can wait past the deadline, however
 * slowly the peer trickles.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace seo5::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped to 0 once the deadline has passed, so poll returns at once instead of getting a
// negative, unbounded wait.
int MillisecondsLeft(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

RawClient::RawClient(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
}

RawClient::~RawClient() { close(fd_); }

// A poll timeout or error ends with false. A partial send drops only what went and loops with the
// rest. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
// test process.
bool RawClient::Send(std::string_view bytes, std::chrono::milliseconds limit) {
  Clock::time_point end = Clock::now() + limit;
  while (!bytes.empty()) {
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, MillisecondsLeft(end)) <= 0) return false;
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// POLLIN also wakes for a closed peer, so the loop ends on the recv that returns 0 or fails. A
// peer that keeps sending never extends the deadline.
bool RawClient::WaitForClose(std::chrono::milliseconds limit, std::string* received) {
  Clock::time_point end = Clock::now() + limit;
  char buf[4096];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, MillisecondsLeft(end)) <= 0) return false;
    ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return true;  // closed, or reset
    if (received) received->append(buf, static_cast<size_t>(n));
  }
}

}  // namespace seo5::testing
