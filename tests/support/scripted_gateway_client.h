// ScriptedGatewayClient: an in-memory HttpClient that plays the back-end's gateway for
// unit tests of logic: it opens the sealed request, records the query name and parameter
// list, and answers with the next scripted reply, sealed. A reply of nullopt is a failed
// request (no connection). Requests beyond the script fail.
//
// Threading: the log is shared between the client objects of one script and guarded, so
// a client used on a worker thread may be read by the test after the worker ended.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "service/cipher.h"
#include "sync/mutex.h"

namespace seo5::testing {

struct GatewayScript {
  struct Request {
    std::string url;
    std::string name;
    std::string params;
  };

  std::vector<Request> Requests() {
    MutexLock hold(&mu);
    return requests;
  }
  void Add(std::optional<std::string> reply) {
    MutexLock hold(&mu);
    replies.push_back(std::move(reply));
  }

  Mutex mu;
  std::deque<std::optional<std::string>> replies GUARDED_BY(mu);
  std::vector<Request> requests GUARDED_BY(mu);
};

class ScriptedGatewayClient : public HttpClient {
 public:
  explicit ScriptedGatewayClient(std::shared_ptr<GatewayScript> script)
      : script_(std::move(script)) {}

  HttpResult Get(const std::string&) override {
    last_failure_ = HttpFailure::kBroken;
    return HttpResult();
  }

  HttpResult Post(const std::string& url, const std::string& body) override {
    GatewayScript::Request request{url, Field(body, "SN="), Field(body, "SP=")};
    std::optional<std::string> reply;
    {
      MutexLock hold(&script_->mu);
      script_->requests.push_back(request);
      if (!script_->replies.empty()) {
        reply = script_->replies.front();
        script_->replies.pop_front();
      }
    }
    HttpResult r;
    if (reply) {
      r.ok = true;
      r.failure = HttpFailure::kNone;
      r.status = 200;
      r.body = EnvelopeEncrypt(*reply);
    }
    last_failure_ = r.failure;
    return r;
  }

 private:
  // The opened value of "SN=" or "SP=" in a body "SN=...&SP=...".
  static std::string Field(const std::string& body, const std::string& key) {
    size_t start = body.find(key);
    if (start == std::string::npos) return "?";
    start += key.size();
    size_t end = body.find('&', start);
    return EnvelopeDecrypt(body.substr(start, end == std::string::npos ? end : end - start));
  }

  std::shared_ptr<GatewayScript> script_;
};

}  // namespace seo5::testing
