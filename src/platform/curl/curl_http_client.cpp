// HttpClient on one libcurl easy handle. Reusing the handle keeps the connection and the
// in-memory cookie jar for the life of the object.
#include <curl/curl.h>

#include <chrono>
#include <mutex>

#include "platform/http_client.h"

namespace seo5 {
namespace {

using Clock = std::chrono::steady_clock;

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
    if (!curl_) return Failure("libcurl could not create a handle");
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    return Perform(url);
  }

  HttpResult Post(const std::string& url, const std::string& body) override {
    if (!curl_) return Failure("libcurl could not create a handle");
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    return Perform(url);
  }

 private:
  // State of one transfer, seen by the callbacks.
  struct Transfer {
    std::string body;
    size_t max_body = 0;
    bool too_big = false;
    curl_off_t last_moved = -1;
    Clock::time_point last_move_time = Clock::now();
    std::chrono::milliseconds stall{0};
    bool stalled = false;
  };

  static HttpResult Failure(std::string why) {
    HttpResult r;
    r.error = std::move(why);
    return r;
  }

  static size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > t->max_body) {
      t->too_big = true;
      return 0;  // makes libcurl abort with CURLE_WRITE_ERROR
    }
    t->body.append(data, n);
    return n;
  }

  // Abandons the transfer when no byte has moved in either direction for `stall`.
  static int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    auto now = Clock::now();
    if (dlnow + ulnow != t->last_moved) {
      t->last_moved = dlnow + ulnow;
      t->last_move_time = now;
      return 0;
    }
    if (now - t->last_move_time >= t->stall) {
      t->stalled = true;
      return 1;
    }
    return 0;
  }

  void ApplySettings(Transfer* t, curl_slist** headers) {
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");  // in-memory cookie engine
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout_.count()));
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, t);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(curl_, CURLOPT_REFERER, referer_.empty() ? nullptr : referer_.c_str());
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, user_agent_.empty() ? nullptr : user_agent_.c_str());
    // No "Expect: 100-continue" round trip before larger bodies.
    *headers = curl_slist_append(*headers, "Expect:");
    if (!content_type_.empty())
      *headers = curl_slist_append(*headers, ("Content-Type: " + content_type_).c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, *headers);
  }

  HttpResult Perform(const std::string& url) {
    Transfer t;
    t.max_body = max_body_bytes_;
    t.stall = stall_timeout_;
    curl_slist* headers = nullptr;
    ApplySettings(&t, &headers);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    CURLcode rc = curl_easy_perform(curl_);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, nullptr);

    HttpResult r;
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    r.status = static_cast<int>(status);
    if (rc != CURLE_OK) {
      r.error = t.too_big   ? "response body larger than the limit"
                : t.stalled ? "no data moved within the stall time-out"
                            : curl_easy_strerror(rc);
      return r;
    }
    if (status < 200 || status > 299) {
      r.error = "HTTP status " + std::to_string(status);
      return r;
    }
    r.ok = true;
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
