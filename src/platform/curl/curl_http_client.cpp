// HttpClient on one libcurl easy handle. Reusing the handle keeps the connection and the
// in-memory cookie jar for the life of the object.
//
// The limits: libcurl's own connect time-out and overall time-out, and a speed check of
// ours in the progress callback. libcurl's low-speed options would do the same, but they
// count only body bytes (a server that drips its headers would be judged by nothing) and
// take whole seconds, which tests with short limits cannot use.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/http_client.h"

namespace seo5 {
namespace {

using Clock = std::chrono::steady_clock;

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one transfer, seen by the callbacks.
struct Transfer {
  std::string body;
  size_t body_bytes = 0;  // counted here too: a sink takes the body elsewhere
  const std::function<bool(std::string_view)>* sink = nullptr;
  bool sink_refused = false;
  size_t max_body = 0;
  bool too_big = false;
  // Bytes received (head and body); sent bytes come from the progress callback.
  curl_off_t received = 0;
  // Set once a connection is made or reused; the speed check starts there.
  bool connected = false;
  HttpLimits limits;
  Clock::time_point window_start;
  curl_off_t moved_at_window_start = 0;
  bool too_slow = false;
  const StopFlag* stop = nullptr;
  bool stopped = false;
  const std::function<void(size_t)>* body_progress = nullptr;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->received += static_cast<curl_off_t>(n);
  if (t->body_bytes + n > t->max_body) {
    t->too_big = true;
    return 0;  // makes libcurl abort with CURLE_WRITE_ERROR
  }
  t->body_bytes += n;
  if (t->sink != nullptr && *t->sink) {
    if (!(*t->sink)(std::string_view(data, n))) {
      t->sink_refused = true;
      return 0;
    }
  } else {
    t->body.append(data, n);
  }
  if (t->body_progress != nullptr && *t->body_progress) (*t->body_progress)(t->body_bytes);
  return n;
}

// libcurl hands over header lines only once they are complete.
size_t OnHeader(char*, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->received += static_cast<curl_off_t>(size * count);
  return size * count;
}

int OnConnected(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->connected = true;
  t->window_start = Clock::now();
  t->moved_at_window_start = t->received;
  return CURL_PREREQFUNC_OK;
}

// Abandons the transfer when a whole window after connecting moved fewer bytes, in both
// directions, than the limits ask. libcurl calls this at least about once a second, also
// while nothing moves, so the check runs up to a second late.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto* t = static_cast<Transfer*>(user);
  if (t->stop != nullptr && t->stop->stopped()) {
    t->stopped = true;
    return 1;
  }
  if (!t->connected) return 0;
  auto now = Clock::now();
  if (now - t->window_start < t->limits.window) return 0;
  curl_off_t moved = t->received + sent;
  if (moved - t->moved_at_window_start < static_cast<curl_off_t>(t->limits.min_bytes_per_window)) {
    t->too_slow = true;
    return 1;  // makes libcurl abort with CURLE_ABORTED_BY_CALLBACK
  }
  t->window_start = now;
  t->moved_at_window_start = moved;
  return 0;
}

long Milliseconds(std::chrono::milliseconds d) { return static_cast<long>(d.count()); }

std::string Seconds(std::chrono::milliseconds d) {
  return std::to_string(d.count() / 1000) + "." + std::to_string(d.count() % 1000 / 100) + " s";
}

class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient() : curl_(curl_easy_init()) {}
  ~CurlHttpClient() override {
    if (curl_) curl_easy_cleanup(curl_);
  }
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  HttpResult Get(const std::string& url) override {
    if (!curl_) return Done(Failure(HttpFailure::kBroken, "libcurl could not create a handle"));
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    return Done(Perform(url));
  }

  HttpResult Post(const std::string& url, const std::string& body) override {
    if (!curl_) return Done(Failure(HttpFailure::kBroken, "libcurl could not create a handle"));
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    return Done(Perform(url));
  }

 private:
  static HttpResult Failure(HttpFailure failure, std::string why) {
    HttpResult r;
    r.failure = failure;
    r.error = std::move(why);
    return r;
  }

  HttpResult Done(HttpResult r) {
    last_failure_ = r.failure;
    return r;
  }

  void ApplySettings(Transfer* t, curl_slist** headers) {
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");  // in-memory cookie engine
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(limits_.connect));
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, Milliseconds(limits_.total));
    curl_easy_setopt(curl_, CURLOPT_PREREQFUNCTION, &OnConnected);
    curl_easy_setopt(curl_, CURLOPT_PREREQDATA, t);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, t);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(curl_, CURLOPT_REFERER, referer_.empty() ? nullptr : referer_.c_str());
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, user_agent_.empty() ? nullptr : user_agent_.c_str());
    ApplyProxy();
    // No "Expect: 100-continue" round trip before larger bodies.
    *headers = curl_slist_append(*headers, "Expect:");
    if (!content_type_.empty())
      *headers = curl_slist_append(*headers, ("Content-Type: " + content_type_).c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, *headers);
  }

  // Without a proxy of ours libcurl keeps its default (the environment's http_proxy), as
  // it always did; with one, only that proxy is used, also for hosts that no_proxy names.
  void ApplyProxy() {
    const bool on = !proxy_.url.empty();
    curl_easy_setopt(curl_, CURLOPT_PROXY, on ? proxy_.url.c_str() : nullptr);
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, on ? "" : nullptr);
    const bool auth = on && !proxy_.user.empty();
    curl_easy_setopt(curl_, CURLOPT_PROXYUSERNAME, auth ? proxy_.user.c_str() : nullptr);
    curl_easy_setopt(curl_, CURLOPT_PROXYPASSWORD, auth ? proxy_.password.c_str() : nullptr);
    curl_easy_setopt(curl_, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }

  // Whether a failed or refused request was the proxy's fault (HttpResult::proxy_fault).
  bool ProxyFault(const HttpResult& r) const {
    if (proxy_.url.empty()) return false;
    if (r.status == 407) return true;
    if (r.status != 0) return false;
    return r.failure == HttpFailure::kCannotConnect || r.failure == HttpFailure::kTooSlow ||
           r.failure == HttpFailure::kBroken;
  }

  // The failure that `rc` (not CURLE_OK) stands for, with a message that names the limit
  // when one was hit.
  HttpResult Classify(CURLcode rc, const Transfer& t) const {
    if (t.stopped) return Failure(HttpFailure::kStopped, "stopped by its owner");
    if (t.too_big) return Failure(HttpFailure::kTooBig, "response body larger than the limit");
    if (t.sink_refused) return Failure(HttpFailure::kBroken, "the body's receiver refused it");
    if (t.too_slow)
      return Failure(HttpFailure::kTooSlow, "the server sent fewer than " +
                                                std::to_string(limits_.min_bytes_per_window) +
                                                " bytes in " + Seconds(limits_.window));
    switch (rc) {
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_CONNECT:
      case CURLE_PROXY:
        return Failure(HttpFailure::kCannotConnect, curl_easy_strerror(rc));
      case CURLE_OPERATION_TIMEDOUT:
        if (!t.connected)
          return Failure(
              HttpFailure::kCannotConnect,
              "no connection within " + Seconds(std::min(limits_.connect, limits_.total)));
        return Failure(HttpFailure::kTooSlow,
                       "the server did not complete its answer within " + Seconds(limits_.total));
      default:
        return Failure(HttpFailure::kBroken, curl_easy_strerror(rc));
    }
  }

  HttpResult Perform(const std::string& url) {
    Transfer t;
    t.max_body = max_body_bytes_;
    t.limits = limits_;
    t.stop = stop_;
    t.body_progress = &body_progress_;
    t.sink = &body_sink_;
    if (stop_ != nullptr && stop_->stopped())
      return Failure(HttpFailure::kStopped, "stopped by its owner");
    curl_slist* headers = nullptr;
    ApplySettings(&t, &headers);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    CURLcode rc = curl_easy_perform(curl_);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, nullptr);

    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    HttpResult r = rc == CURLE_OK ? HttpResult{} : Classify(rc, t);
    r.status = static_cast<int>(status);
    if (rc != CURLE_OK) {
      r.proxy_fault = ProxyFault(r);
      return r;
    }
    if (status < 200 || status > 299) {
      char* location = nullptr;
      if (status >= 300 && status < 400 &&
          curl_easy_getinfo(curl_, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        r.location = location;
      r.failure = HttpFailure::kStatus;
      r.error = "HTTP status " + std::to_string(status);
      r.proxy_fault = ProxyFault(r);
      return r;
    }
    r.ok = true;
    r.failure = HttpFailure::kNone;
    r.body = std::move(t.body);
    return r;
  }

  CURL* curl_;
};

}  // namespace

std::unique_ptr<HttpClient> NewHttpClient() {
  GlobalInitOnce();
  return std::make_unique<CurlHttpClient>();
}

}  // namespace seo5
