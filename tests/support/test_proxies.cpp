/*
 * Runs a proxy on a kernel-chosen loopback port, serving each client on its own thread and opening
 * every outgoing connection from the source address. The constructor binds the listener and starts
 * Accept, which records each client descriptor and its thread together under mu_. Serve hands the
 * client to the HTTP or SOCKS5 handler; each parses its request, opens the target through
 * ConnectOut and hands both sockets to Relay. The destructor stops accepting first, then shuts
 * down the open clients so their relays end, and only then joins their threads.
 */
#include "test_proxies.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace seo5::testing {
namespace {

// send may take fewer bytes than asked, hence the loop; MSG_NOSIGNAL makes a closed peer give an
// error instead of raising SIGPIPE.
bool SendAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

bool SendAll(int fd, const std::string& s) { return SendAll(fd, s.data(), s.size()); }

// A relay passes on small pieces at once: without this, Nagle's rule and the peer's
// delayed acknowledgement hold each of them for tens of milliseconds.
void NoDelay(int fd) {
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Fails on an error or on end of stream before n bytes; with n of zero it reads nothing and
// succeeds, so a SOCKS5 client with no methods or an empty user name goes on.
bool RecvExact(int fd, unsigned char* out, size_t n) {
  while (n > 0) {
    ssize_t got = ::recv(fd, out, n, 0);
    if (got <= 0) return false;
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Copies bytes both ways until either side closes.
void Relay(int a, int b) {
  char buffer[16384];
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, 10'000) <= 0) return;  // silent for 10 s: the test is over
    for (int i = 0; i < 2; ++i) {
      // A hang-up or error also reaches recv, which then returns 0 or -1 and ends the relay for
      // both directions.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (got <= 0 || !SendAll(fds[1 - i].fd, buffer, static_cast<size_t>(got))) return;
    }
  }
}

// The request head, up to and including its blank line; "" when the client went away.
std::string ReadHead(int fd) {
  std::string head;
  char c;
  // One byte at a time, so nothing after the blank line is taken from the socket; a request body
  // stays there for Relay. At 64 KiB the head is returned without a blank line.
  while (head.size() < 65536 && head.find("\r\n\r\n") == std::string::npos) {
    if (::recv(fd, &c, 1, 0) != 1) return "";
    head.push_back(c);
  }
  return head;
}

}  // namespace

LoopbackProxy::LoopbackProxy(Kind kind, std::string source, std::string user, std::string password)
    : kind_(kind),
      source_(std::move(source)),
      user_(std::move(user)),
      password_(std::move(password)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so the kernel picks a free one, which getsockname reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("test proxy: cannot listen");
  port_ = ntohs(addr.sin_port);
  // Started last, once port_ is set.
  acceptor_ = std::thread([this] { Accept(); });
}

LoopbackProxy::~LoopbackProxy() {
  // The order matters: the flag first, so the accept that shutdown wakes closes and returns rather
  // than serving.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  // The threads are joined outside the lock, because each Serve takes mu_ as it ends.
  std::vector<std::thread> threads;
  {
    MutexLock lock(&mu_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
  MutexLock lock(&mu_);
  for (int fd : open_fds_) ::close(fd);
}

std::string LoopbackProxy::ListLine() const {
  if (kind_ == Kind::kHttp) return "http://127.0.0.1:" + std::to_string(port_);
  std::string auth = user_.empty() ? "" : user_ + ":" + password_ + "@";
  return "socks5://" + auth + "127.0.0.1:" + std::to_string(port_);
}

void LoopbackProxy::Accept() {
  for (;;) {
    int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0 || stopping_) {
      if (client >= 0) ::close(client);
      return;
    }
    // Counted as soon as a client is taken, before its request is read.
    ++connections_;
    NoDelay(client);
    MutexLock lock(&mu_);
    open_fds_.push_back(client);
    // The descriptor and its thread are added under one lock, so the destructor always finds both.
    threads_.emplace_back([this, client] { Serve(client); });
  }
}

void LoopbackProxy::Serve(int client) {
  if (kind_ == Kind::kHttp)
    ServeHttp(client);
  else
    ServeSocks(client);
  // Closed here rather than at the end, so that a long run (the bench) holds only the
  // connections that are open.
  MutexLock lock(&mu_);
  // The descriptor is removed and closed under the lock, so the destructor's shutdown loop never
  // reaches a number the kernel has reused.
  std::erase(open_fds_, client);
  ::close(client);
}

int LoopbackProxy::ConnectOut(const std::string& host, int port) const {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source_.c_str(), &from.sin_addr);
  // Binding to source_ with port zero before connecting makes the server see that address as the
  // peer.
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
            ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
  ::freeaddrinfo(found);
  if (!ok) {
    ::close(fd);
    return -1;
  }
  NoDelay(fd);
  return fd;
}

void LoopbackProxy::ServeHttp(int client) {
  std::string head = ReadHead(client);
  // "GET http://host:port/path HTTP/1.1"
  size_t space = head.find(' ');
  size_t scheme = head.find("http://", space);
  if (space == std::string::npos || scheme != space + 1) {
    SendAll(client, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  size_t host_start = scheme + 7;
  size_t path_start = head.find('/', host_start);
  size_t version = head.find(' ', path_start);
  std::string authority = head.substr(host_start, path_start - host_start);
  size_t colon = authority.rfind(':');
  std::string host = colon == std::string::npos ? authority : authority.substr(0, colon);
  // Authority "h:8080" gives host "h" and port 8080; without a colon the port is 80.
  int port = colon == std::string::npos ? 80 : std::stoi(authority.substr(colon + 1));
  // Rebuilds the request line with the path alone: "GET " + "/p" + " HTTP/1.1" + CRLF.
  std::string out = head.substr(0, space + 1) + head.substr(path_start, version - path_start) +
                    head.substr(version, head.find("\r\n") - version) + "\r\n";
  // Headers as they came, but the server is to close after its answer.
  size_t line = head.find("\r\n") + 2;
  // Stops before the blank line's final CRLF, which is added back after Connection: close.
  while (line < head.size() - 2) {
    size_t end = head.find("\r\n", line);
    std::string h = head.substr(line, end - line);
    if (strncasecmp(h.c_str(), "connection:", 11) != 0 &&
        strncasecmp(h.c_str(), "proxy-connection:", 17) != 0)
      out += h + "\r\n";
    line = end + 2;
  }
  out += "Connection: close\r\n\r\n";
  int server = ConnectOut(host, port);
  if (server < 0) {
    SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  if (SendAll(server, out)) Relay(client, server);
  ::close(server);
}

void LoopbackProxy::ServeSocks(int client) {
  unsigned char greeting[2];
  if (!RecvExact(client, greeting, 2) || greeting[0] != 5) return;
  unsigned char methods[255];
  if (!RecvExact(client, methods, greeting[1])) return;
  // Method 0x00 is no authentication and 0x02 user/password; only the one matching the
  // configuration is accepted.
  const unsigned char wanted = user_.empty() ? 0x00 : 0x02;
  bool offered = std::memchr(methods, wanted, greeting[1]) != nullptr;
  // 0xFF tells the client no offered method fits, and the handler then ends.
  unsigned char choice[2] = {5, static_cast<unsigned char>(offered ? wanted : 0xFF)};
  if (!SendAll(client, reinterpret_cast<char*>(choice), 2) || !offered) return;
  if (wanted == 0x02) {
    unsigned char v_len[2];
    if (!RecvExact(client, v_len, 2)) return;
    std::string user(v_len[1], '\0');
    if (!RecvExact(client, reinterpret_cast<unsigned char*>(user.data()), user.size())) return;
    unsigned char p_len;
    if (!RecvExact(client, &p_len, 1)) return;
    std::string password(p_len, '\0');
    if (!RecvExact(client, reinterpret_cast<unsigned char*>(password.data()), password.size()))
      return;
    const bool good = user == user_ && password == password_;
    // Status 0 accepts the user; any other value ends the connection after the answer.
    unsigned char status[2] = {1, static_cast<unsigned char>(good ? 0 : 1)};
    if (!SendAll(client, reinterpret_cast<char*>(status), 2) || !good) return;
  }
  unsigned char request[4];
  // The request is version, command, reserved byte and address type; command 1 is CONNECT.
  if (!RecvExact(client, request, 4) || request[1] != 1) return;  // CONNECT only
  std::string host;
  // Type 1 is an IPv4 address, made into dotted text; type 3 is a name after a length byte; any
  // other type ends the connection.
  if (request[3] == 1) {
    unsigned char ip[4];
    if (!RecvExact(client, ip, 4)) return;
    host = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]);
  } else if (request[3] == 3) {
    unsigned char len;
    if (!RecvExact(client, &len, 1)) return;
    host.assign(len, '\0');
    if (!RecvExact(client, reinterpret_cast<unsigned char*>(host.data()), len)) return;
  } else {
    return;
  }
  unsigned char port_bytes[2];
  if (!RecvExact(client, port_bytes, 2)) return;
  // The port arrives high byte first: bytes 0x1F 0x90 give 8080.
  int server = ConnectOut(host, port_bytes[0] << 8 | port_bytes[1]);
  // Reply code 0 is success and 5 connection refused, followed by a zero IPv4 address and port.
  unsigned char reply[10] = {5, static_cast<unsigned char>(server < 0 ? 5 : 0), 0, 1, 0, 0, 0, 0, 0,
                             0};
  if (SendAll(client, reinterpret_cast<char*>(reply), sizeof reply) && server >= 0)
    Relay(client, server);
  if (server >= 0) ::close(server);
}

}  // namespace seo5::testing
