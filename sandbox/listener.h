// Listener: one cpp-httplib server on its own port and thread, set up to keep serving
// honest clients while hostile ones knock. Every port of the sandbox is a Listener, so
// the limits below are decided here and nowhere else.
//
// What one client can cost:
//  - A request (request line, headers and body) must arrive whole within
//    `request_deadline` of its first byte, and may never fall silent for longer than
//    `read_timeout`. Otherwise the connection is answered 408 (when it can still be) and
//    closed. A request that drips in one byte at a time thus holds a worker for at most
//    the deadline.
//  - A request longer than `max_request_bytes` is refused as it arrives, whatever its
//    transfer encoding: answered 413 and closed, never read whole into memory.
//  - A kept-alive connection that sends nothing for `keep_alive_idle` is closed.
//  - `workers` connections are served at once; further accepted connections wait their
//    turn, and the listen backlog holds `backlog` connections not yet accepted, so that a
//    burst of a thousand requests is queued rather than dropped.
//
// Handlers that take a request body read it with ReadBody() (a POST route registered
// with a content reader). cpp-httplib's own form reading is capped at a compiled-in
// 8 KiB, far below what an upload of thousands of entries needs; reading through the
// content reader leaves the cap to `max_request_bytes`.
//
// Threading: add routes to server() and call Start/Stop from one thread; port() and the
// connection count from any thread. Handlers run on the worker threads.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace seo5::sandbox {

struct ListenerLimits {
  std::chrono::milliseconds read_timeout{5000};
  std::chrono::milliseconds request_deadline{30000};
  size_t max_request_bytes = 1u << 20;
  std::chrono::milliseconds write_timeout{10000};
  std::chrono::milliseconds keep_alive_idle{5000};
  size_t keep_alive_max_requests = 1000;
  int workers = 64;
  int backlog = 1024;
};

// Reads the whole body of `req` into req.body, where cpp-httplib would have put it, so
// that later handlers (the request log) see it as for any other page. False when it
// broke a limit or the connection failed (the Listener then decides the answer).
// cpp-httplib hands its own, non-const Request to handlers as const; only its body is
// written.
bool ReadBody(const httplib::Request& req, const httplib::ContentReader& reader);

class Listener {
 public:
  // `role` names the port in error messages ("main back-end").
  Listener(std::string role, ListenerLimits limits = {});
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  httplib::Server& server();

  // Binds `port` (0: any free one) on `address` and serves. Throws std::runtime_error
  // when the port cannot be bound.
  void Start(const std::string& address, int port);
  // Stops accepting, ends the connections in progress and joins every thread. Waiting
  // and slow connections are dropped within a fraction of a second.
  void Stop();

  int port() const { return port_; }
  // Client connections accepted since Start (or the last reset).
  int connections() const;
  void ResetConnectionCount();

 private:
  class GuardedServer;

  std::string role_;
  std::unique_ptr<GuardedServer> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace seo5::sandbox
