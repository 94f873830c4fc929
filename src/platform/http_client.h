// HttpClient: one object per operation, like a browser tab that lives for one job.
//
// Request properties (Referer, User-Agent, Content-Type, limits) are set on the object
// and stay set for its later requests, so callers set them before each request as they
// need. Cookies that responses set are kept in memory for the object's life and sent back
// on its later requests; a new object starts with none. Requests are HTTP/1.1, redirects
// are never followed, and connections are reused between requests of the same object.
//
// Every request has an end: see HttpLimits.
//
// Threading: an object may be used from one thread at a time; different objects may be
// used on different threads at once.
// Failure: no method throws. Every failure (no connection, a broken, stalled, too slow or
// overlong transfer, a status outside 2xx, a redirect, an oversized body) comes back as
// ok == false, with its kind in `failure`.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/stop.h"
#include "text/status.h"

namespace seo5 {

// Why a request failed. Callers that talk to a person tell "nothing answered"
// (kCannotConnect) from "a server answered, but too slowly" (kTooSlow).
enum class HttpFailure {
  kNone,           // a complete 2xx response
  kCannotConnect,  // no connection: host not found, refused, or not connected in time
  kTooSlow,        // connected, but the response was not complete by the deadline, or
                   // moved slower than the lowest acceptable speed
  kStatus,         // a complete response with a status outside 2xx (redirects included)
  kTooBig,         // the body grew past the size limit
  kBroken,         // anything else: the connection broke, a malformed response, a bad URL
  kStopped,        // the stop flag was set (HttpClient::SetStopFlag) before it completed
};

struct HttpResult {
  bool ok = false;                             // true only for a complete 2xx response
  HttpFailure failure = HttpFailure::kBroken;  // kNone exactly when ok
  int status = 0;                              // HTTP status, 0 when not even a status line arrived
  std::string body;                            // raw bytes, no conversion; empty unless ok
  // For a redirect (status 3xx with a Location header): the absolute address it pointed
  // to, never followed. Empty otherwise.
  std::string location;
  std::string error;  // what went wrong, for diagnostics (UTF-8, never shown as a result)
  // The failure was the proxy's, not the server's (only with a proxy set): no connection
  // to the proxy, its handshake refused, 407 (it wants credentials we lack or refuses
  // ours), or no status line through it (garbage, a stall, a closed connection). Through a
  // plain HTTP proxy the server behind it cannot be told from the proxy once nothing
  // readable arrives, so such failures count as the proxy's: a proxy that cannot bring an
  // answer is no use for now whoever is at fault.
  bool proxy_fault = false;
};

// A proxy for HttpClient::SetProxy. The credentials are kept apart from the address so
// that they need no escaping and never travel into an error text.
struct HttpProxy {
  std::string url;   // "http://host:port", "socks5://host:port" or "socks5h://host:port"
  std::string user;  // empty: no authentication
  std::string password;
};

// The Status of a request: ok for a complete 2xx response; kCannotConnect, kTooSlow and
// kStopped as the failure says; kCouldNotRead for an HTTP error status, an overlong body or
// a broken transfer. The message is the result's `error`.
inline Status StatusOf(const HttpResult& r) {
  switch (r.failure) {
    case HttpFailure::kNone:
      return Status::Ok();
    case HttpFailure::kCannotConnect:
      return Status::CannotConnect(r.error);
    case HttpFailure::kTooSlow:
      return Status::TooSlow(r.error);
    case HttpFailure::kStopped:
      return Status::Stopped(r.error);
    case HttpFailure::kStatus:
    case HttpFailure::kTooBig:
    case HttpFailure::kBroken:
      break;
  }
  return Status::CouldNotRead(r.error);
}

// The limits every request runs under. The defaults are chosen so that a slow but honest
// server on a poor line meets them, while a server that stalls or trickles cannot hold a
// request (and the thread that made it) for longer than `total`:
//   - connect 10 s: four SYNs on a lossy line (sent after 0, 1, 3 and 7 s), the last
//     with time for an answer from the other side of the world;
//   - total 120 s, connect included: the largest bodies we fetch or send are result pages
//     and gateway uploads of some 500 KB, which a 64 kbit/s line moves in about a minute;
//   - at least 300 bytes in every 30 s after connecting (10 bytes/s): a dial-up line moves
//     hundreds of times that, so only a server that has stopped or trickles on purpose is
//     cut. The request body counts as it is sent, and headers count too, each line once
//     it is complete (a line that never ends counts as nothing).
// Tests set short limits of their own on the object.
struct HttpLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds total{120'000};
  std::chrono::milliseconds window{30'000};
  size_t min_bytes_per_window = 300;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Empty referer: no Referer header is sent. Empty content type: none is sent.
  void SetReferer(std::string referer) { referer_ = std::move(referer); }
  void SetUserAgent(std::string agent) { user_agent_ = std::move(agent); }
  void SetContentType(std::string type) { content_type_ = std::move(type); }

  void SetLimits(const HttpLimits& limits) { limits_ = limits; }
  const HttpLimits& limits() const { return limits_; }
  // Bodies longer than this are a failure rather than a memory hazard. Default 64 MiB.
  void SetMaxBodyBytes(size_t bytes) { max_body_bytes_ = bytes; }
  size_t max_body_bytes() const { return max_body_bytes_; }
  // A request that starts or runs while `stop` is set ends soon (within about a second)
  // as kStopped. Null: none. The flag must outlive the object's requests.
  void SetStopFlag(const StopFlag* stop) { stop_ = stop; }
  // Called on the requesting thread, as the body of a response arrives, with its byte
  // count so far (for a progress bar). Null: none.
  void SetBodyProgress(std::function<void(size_t body_bytes)> progress) {
    body_progress_ = std::move(progress);
  }

  // Hands the body of a response to `sink`, piece by piece as it arrives, instead of
  // keeping it in HttpResult::body (which then stays empty), so that a large download
  // never sits whole in memory. The size limit still counts every byte. The sink gets the
  // body of any status, so a caller keeps what it got only when the result is ok; a sink
  // that returns false ends the request as kBroken. Null: the body is kept as usual.
  void SetBodySink(std::function<bool(std::string_view piece)> sink) {
    body_sink_ = std::move(sink);
  }

  // Sends every later request through `proxy` (an empty url: directly, as by default).
  // Never falls back to a direct connection when the proxy fails.
  void SetProxy(HttpProxy proxy) { proxy_ = std::move(proxy); }
  const HttpProxy& proxy() const { return proxy_; }

  // GET of `url` exactly as given (no encoding is added).
  virtual HttpResult Get(const std::string& url) = 0;
  // POST of `body` as given, with Content-Length of its byte length.
  virtual HttpResult Post(const std::string& url, const std::string& body) = 0;

  // The kind of failure of this object's latest request (kNone before the first), for
  // callers that get only a folded result from the layer that made the request.
  HttpFailure last_failure() const { return last_failure_; }

 protected:
  std::string referer_;
  std::string user_agent_;
  std::string content_type_;
  HttpLimits limits_;
  size_t max_body_bytes_ = 64u << 20;
  const StopFlag* stop_ = nullptr;
  std::function<void(size_t)> body_progress_;
  std::function<bool(std::string_view)> body_sink_;
  HttpFailure last_failure_ = HttpFailure::kNone;
  HttpProxy proxy_;
};

// The real client (libcurl). Never returns null.
std::unique_ptr<HttpClient> NewHttpClient();

}  // namespace seo5
