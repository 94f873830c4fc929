// HttpClient: one object per operation, like a browser tab that lives for one job.
//
// Request properties (Referer, User-Agent, Content-Type, time-outs) are set on the object
// and stay set for its later requests, so callers set them before each request as they
// need. Cookies that responses set are kept in memory for the object's life and sent back
// on its later requests; a new object starts with none. Requests are HTTP/1.1, redirects
// are never followed, and connections are reused between requests of the same object.
//
// Threading: an object may be used from one thread at a time; different objects may be
// used on different threads at once.
// Failure: no method throws. Every failure (no connection, a broken or stalled transfer,
// a status outside 2xx, a redirect, an oversized body) comes back as ok == false.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace seo5 {

struct HttpResult {
  bool ok = false;    // true only for a complete 2xx response
  int status = 0;     // HTTP status, 0 when no response arrived
  std::string body;   // raw bytes, no character-set conversion; empty unless ok
  std::string error;  // what went wrong, for diagnostics (UTF-8, never shown as a result)
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Empty referer: no Referer header is sent. Empty content type: none is sent.
  void SetReferer(std::string referer) { referer_ = std::move(referer); }
  void SetUserAgent(std::string agent) { user_agent_ = std::move(agent); }
  void SetContentType(std::string type) { content_type_ = std::move(type); }

  // Connect time-out, and the time without a single byte moving after which a transfer
  // is abandoned. Defaults: 10 s and 30 s.
  void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall) {
    connect_timeout_ = connect;
    stall_timeout_ = stall;
  }
  // Bodies longer than this are a failure rather than a memory hazard. Default 64 MiB.
  void SetMaxBodyBytes(size_t bytes) { max_body_bytes_ = bytes; }

  // GET of `url` exactly as given (no encoding is added).
  virtual HttpResult Get(const std::string& url) = 0;
  // POST of `body` as given, with Content-Length of its byte length.
  virtual HttpResult Post(const std::string& url, const std::string& body) = 0;

 protected:
  std::string referer_;
  std::string user_agent_;
  std::string content_type_;
  std::chrono::milliseconds connect_timeout_{10000};
  std::chrono::milliseconds stall_timeout_{30000};
  size_t max_body_bytes_ = 64u << 20;
};

// The real client (libcurl). Never returns null.
std::unique_ptr<HttpClient> NewHttpClient();

}  // namespace seo5
