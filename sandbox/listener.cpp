#include "listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace seo5::sandbox {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a wait runs before it looks again whether the listener is stopping.
constexpr milliseconds kStopCheck{50};

// Why the request on this worker thread could not be received.
enum class RequestFault { kNone, kTooLarge, kTooSlow };

// cpp-httplib decides the status of a request it could not read before any handler of
// ours runs; the worker thread that read it tells the error handler why, and the error
// handler tells the connection loop when the connection must not serve another request.
thread_local RequestFault t_fault = RequestFault::kNone;
thread_local bool t_close = false;

// Waits until `sock` is ready for `events`, for at most `limit`, looking at `stopping`
// in between. True when ready (or the peer hung up, which the next read or write sees).
bool WaitFor(int sock, short events, milliseconds limit, const std::atomic<bool>& stopping) {
  Clock::time_point end = Clock::now() + limit;
  while (!stopping.load(std::memory_order_relaxed)) {
    auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{sock, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::min(left, kStopCheck).count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
  return false;
}

void AddressOf(const sockaddr_storage& addr, std::string* ip, int* port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    *port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    *port = ntohs(in6->sin6_port);
  }
  *ip = text;
}

// The connection as cpp-httplib reads and writes it, with the limits of one request
// applied to every read: a deadline from the request's first byte, the longest silence,
// and a byte budget.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(int sock, const ListenerLimits& limits, const std::atomic<bool>& stopping)
      : sock_(sock), limits_(limits), stopping_(stopping) {}

  // Waits up to `idle` for the next request to start; false when none comes.
  bool WaitForRequest(milliseconds idle) {
    return begin_ < end_ || WaitFor(sock_, POLLIN, idle, stopping_);
  }

  // The next read belongs to a new request: its deadline and budget start now.
  void BeginRequest() {
    deadline_ = Clock::now() + limits_.request_deadline;
    received_ = 0;
    t_fault = RequestFault::kNone;
    t_close = false;
  }

  // The request broke a limit or could not be read: its end, and so the start of the
  // next one, is unknown.
  bool MustClose() const { return t_fault != RequestFault::kNone || t_close; }

  bool is_readable() const override { return begin_ < end_ || WaitReadable(); }

  bool is_writable() const override {
    return WaitFor(sock_, POLLOUT, limits_.write_timeout, stopping_);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (t_fault != RequestFault::kNone) return -1;
    if (begin_ == end_) {
      if (!WaitReadable()) {
        t_fault = RequestFault::kTooSlow;
        return -1;
      }
      ssize_t n;
      do {
        n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, end_ - begin_);
    if (received_ + n > limits_.max_request_bytes) {
      t_fault = RequestFault::kTooLarge;
      return -1;
    }
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    received_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      AddressOf(addr, &ip, &port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      AddressOf(addr, &ip, &port);
  }

  socket_t socket() const override { return sock_; }

 private:
  // Readable before the next silence limit and before the request's deadline.
  bool WaitReadable() const {
    auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
    return WaitFor(sock_, POLLIN, std::min(left, limits_.read_timeout), stopping_);
  }

  int sock_;
  const ListenerLimits& limits_;
  const std::atomic<bool>& stopping_;
  Clock::time_point deadline_ = Clock::now();
  size_t received_ = 0;
  char buffer_[4096];
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Says why a request broke a limit, instead of cpp-httplib's plain 400, and closes the
// connection after any request whose framing cannot be trusted.
httplib::Server::HandlerResponse AnswerFault(const httplib::Request&, httplib::Response& res) {
  switch (t_fault) {
    case RequestFault::kNone:
      if (res.status == 400 || res.status == 414 || res.status == 431) {
        res.set_header("Connection", "close");
        t_close = true;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    case RequestFault::kTooLarge:
      res.status = 413;
      res.set_content("request too large\n", "text/plain");
      break;
    case RequestFault::kTooSlow:
      res.status = 408;
      res.set_content("request not received in time\n", "text/plain");
      break;
  }
  res.set_header("Connection", "close");
  t_close = true;
  return httplib::Server::HandlerResponse::Handled;
}

// httplib's default sets SO_REUSEPORT, which would let a second sandbox share a port
// that is already taken and answer half of its requests. SO_REUSEADDR alone still allows
// a quick restart over connections in TIME_WAIT.
void ExclusiveSocketOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

// cpp-httplib's server with its connection loop replaced by one that reads through a
// GuardedStream; request parsing and routing stay cpp-httplib's.
class Listener::GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(const ListenerLimits& limits) : limits_(limits) {
    new_task_queue = [this] { return workers_ ? workers_.release() : NewWorkers(); };
    set_socket_options(ExclusiveSocketOptions);
    set_tcp_nodelay(true);
    set_payload_max_length(limits.max_request_bytes);
    set_keep_alive_max_count(limits.keep_alive_max_requests);
    set_keep_alive_timeout(
        std::chrono::duration_cast<std::chrono::seconds>(limits.keep_alive_idle).count());
    set_error_handler(HandlerWithResponse(AnswerFault));
  }

  // cpp-httplib listens with a backlog of 5, compiled in; a second listen() on the
  // bound socket raises it.
  bool RaiseBacklog() { return ::listen(svr_sock_, std::max(1, limits_.backlog)) == 0; }

  // Workers that the loop never took over (it never ran) are stopped here.
  ~GuardedServer() override {
    if (workers_) workers_->shutdown();
  }

  // Starts the workers now rather than when cpp-httplib's loop begins, so that they all
  // exist once Start returns; the loop takes them over.
  void StartWorkers() { workers_.reset(NewWorkers()); }

  void BeginStop() { stopping_ = true; }

  std::atomic<int> accepted{0};

 private:
  bool process_and_close_socket(socket_t sock) override {
    accepted.fetch_add(1, std::memory_order_relaxed);
    GuardedStream stream(sock, limits_, stopping_);
    bool ok = true;
    for (size_t served = 0; served < limits_.keep_alive_max_requests; ++served) {
      if (!stream.WaitForRequest(limits_.keep_alive_idle)) break;
      stream.BeginRequest();
      bool last = served + 1 == limits_.keep_alive_max_requests;
      bool closed = false;
      ok = process_request(stream, last, closed, nullptr);
      if (!ok || closed || stream.MustClose()) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  httplib::ThreadPool* NewWorkers() const {
    return new httplib::ThreadPool(static_cast<size_t>(std::max(1, limits_.workers)));
  }

  ListenerLimits limits_;
  std::unique_ptr<httplib::ThreadPool> workers_;
  std::atomic<bool> stopping_{false};
};

bool ReadBody(const httplib::Request& req, const httplib::ContentReader& reader) {
  std::string& body = const_cast<httplib::Request&>(req).body;
  body.clear();
  return reader([&body](const char* data, size_t n) {
    body.append(data, n);
    return true;
  });
}

Listener::Listener(std::string role, ListenerLimits limits)
    : role_(std::move(role)), server_(std::make_unique<GuardedServer>(limits)) {}

Listener::~Listener() { Stop(); }

httplib::Server& Listener::server() { return *server_; }

void Listener::Start(const std::string& address, int port) {
  port_ = port == 0 ? server_->bind_to_any_port(address)
                    : (server_->bind_to_port(address, port) ? port : -1);
  if (port_ <= 0 || !server_->RaiseBacklog())
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + " (" +
                             role_ + "): the port is in use or not allowed");
  server_->StartWorkers();
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The socket already accepts connections; waiting for the loop only makes an
  // immediate Stop() safe.
  while (!server_->is_running()) std::this_thread::yield();
}

void Listener::Stop() {
  if (!thread_.joinable()) return;
  server_->BeginStop();
  server_->stop();
  thread_.join();
}

int Listener::connections() const { return server_->accepted.load(); }

void Listener::ResetConnectionCount() { server_->accepted = 0; }

}  // namespace seo5::sandbox
