/*
 * Holds a queue of action scripts and the page's reports behind one mutex, and serves them over
 * HTTP. A test posts a script, which QueueScript numbers and appends. The polling page takes each
 * script once through TakeScript, runs it and posts reports, which StoreReport numbers and files.
 * Reads come from latest_, the newest report of any kind, or from finals_, the final reports kept
 * by script id.
 */
#include "test_hooks.h"

#include <httplib.h>

#include "json_check.h"
#include "param_list.h"

namespace seo5::sandbox {
namespace {

constexpr char kJson[] = "application/json; charset=utf-8";

// Every JSON answer passes through here, so a poll repeating the same URL never gets a cached
// reply.
void Answer(httplib::Response& res, int status, const std::string& json) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(json, kJson);
}

void Refuse(httplib::Response& res, int status, const char* why) {
  Answer(res, status, std::string("{\"error\":\"") + why + "\"}");
}

// The non-negative integer of query parameter `name`; nullopt when absent or malformed.
std::optional<int64_t> QueryNumber(const httplib::Request& req, const char* name) {
  // A parameter given twice counts as malformed, so script=1&script=2 is refused, and so is a
  // negative number.
  if (req.get_param_value_count(name) != 1) return std::nullopt;
  std::optional<int64_t> n = ParseInteger(req.get_param_value(name));
  if (!n || *n < 0) return std::nullopt;
  return n;
}

}  // namespace

std::optional<int64_t> TestHooks::QueueScript(std::string actions) {
  MutexLock hold(&mu_);
  // The id is taken only after the size check, so a refusal while 1000 scripts wait uses up no id.
  if (queue_.size() >= kMaxQueuedScripts) return std::nullopt;
  queue_.emplace_back(++last_script_, std::move(actions));
  return last_script_;
}

std::optional<std::string> TestHooks::TakeScript() {
  MutexLock hold(&mu_);
  if (queue_.empty()) return std::nullopt;
  // The caller checked the actions as an array before queueing, so they are spliced into the
  // answer as they stand.
  auto [id, actions] = std::move(queue_.front());
  queue_.pop_front();
  return "{\"id\":" + std::to_string(id) + ",\"actions\":" + actions + "}";
}

int64_t TestHooks::StoreReport(int64_t script, bool partial, std::string report) {
  MutexLock hold(&mu_);
  Report r{++last_seq_, script, partial, std::move(report)};
  if (!partial) {
    // A later final report of the same script replaces the earlier one. The map is ordered by
    // script id, so past 256 entries the lowest id is dropped, not the oldest report.
    finals_[script] = r;
    if (finals_.size() > kMaxKeptReports) finals_.erase(finals_.begin());
  }
  // This move must follow the copy into finals_. Example: a final report of script 3 and then a
  // partial one of script 4 leave latest_ at script 4 with seq 2, and finals_[3] with seq 1.
  latest_ = std::move(r);
  return last_seq_;
}

std::string TestHooks::ToJson(const Report& r) {
  return "{\"seq\":" + std::to_string(r.seq) + ",\"script\":" + std::to_string(r.script) +
         ",\"partial\":" + (r.partial ? "true" : "false") + ",\"report\":" + r.body + "}";
}

std::string TestHooks::LatestJson() {
  MutexLock hold(&mu_);
  // Stored reports count from 1, so seq 0 tells a poller that nothing has arrived yet.
  if (!latest_) return "{\"seq\":0,\"script\":null,\"partial\":false,\"report\":null}";
  return ToJson(*latest_);
}

std::optional<std::string> TestHooks::ReportJson(int64_t script) {
  MutexLock hold(&mu_);
  auto it = finals_.find(script);
  if (it == finals_.end()) return std::nullopt;
  return ToJson(it->second);
}

void TestHooks::Mount(httplib::Server& server) {
  server.Post("/test/script", [this](const httplib::Request& req, httplib::Response& res) {
    if (CheckJson(req.body) != JsonKind::kArray)
      return Refuse(res, 400, "the body must be a JSON array of actions");
    std::optional<int64_t> id = QueueScript(req.body);
    if (!id) return Refuse(res, 503, "too many scripts are waiting for the page");
    Answer(res, 200, "{\"script\":" + std::to_string(*id) + "}");
  });
  server.Get("/test/script", [this](const httplib::Request&, httplib::Response& res) {
    std::optional<std::string> script = TakeScript();
    if (!script) {
      // A 204 carries no body, so the header is set by hand instead of through Answer.
      res.status = 204;
      res.set_header("Cache-Control", "no-store");
      return;
    }
    Answer(res, 200, *script);
  });
  server.Post("/test/state", [this](const httplib::Request& req, httplib::Response& res) {
    std::optional<int64_t> script = QueryNumber(req, "script");
    if (!script) return Refuse(res, 400, "script=N is missing or not a number");
    if (CheckJson(req.body) != JsonKind::kObject)
      return Refuse(res, 400, "the body must be a JSON object");
    bool partial = req.has_param("partial") && req.get_param_value("partial") == "1";
    int64_t seq = StoreReport(*script, partial, req.body);
    Answer(res, 200, "{\"seq\":" + std::to_string(seq) + "}");
  });
  server.Get("/test/state", [this](const httplib::Request& req, httplib::Response& res) {
    // Without script the newest report is the answer. A script parameter that is present but
    // malformed is refused rather than falling back to the newest report.
    if (!req.has_param("script")) return Answer(res, 200, LatestJson());
    std::optional<int64_t> script = QueryNumber(req, "script");
    if (!script) return Refuse(res, 400, "script=N is not a number");
    std::optional<std::string> report = ReportJson(*script);
    if (!report) return Refuse(res, 404, "no report of this script yet");
    Answer(res, 200, *report);
  });
  server.Get("/test/requests", [this](const httplib::Request& req, httplib::Response& res) {
    // When after is absent it stays 0.
    int64_t after = 0;
    if (req.has_param("after")) {
      std::optional<int64_t> n = QueryNumber(req, "after");
      if (!n) return Refuse(res, 400, "after=N is not a number");
      after = *n;
    }
    Answer(res, 200, log_.SinceJson(after));
  });
}

}  // namespace seo5::sandbox
