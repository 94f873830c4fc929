// TestHooks: lets a test drive the console page through the page's own script and read
// back what the page shows. Present only when the sandbox runs with test hooks; the
// console page then polls for work (see console_page.h), otherwise it never does.
//
// Protocol (JSON, same origin as the console, on every service port, one shared state):
//   POST /test/script            body: an array of actions -> {"script":N} (N from 1)
//   GET  /test/script            the oldest queued script, taken once: {"id":N,"actions":[..]}
//                                or 204 when none is queued (the page polls this)
//   POST /test/state?script=N[&partial=1]
//                                body: the page's report (an object) -> {"seq":K}
//   GET  /test/state             the newest report: {"seq":K,"script":N,"partial":B,
//                                "report":{..}}, or {"seq":0,"script":null,...,"report":null}
//   GET  /test/state?script=N    the final report of script N (same form), 404 until it came
//   GET  /test/requests?after=S  the request log after sequence S (RequestLog::SinceJson)
// Script 0 is the page's own report when it has loaded. Bodies are checked to be
// well-formed JSON of the right kind (400 otherwise) and are otherwise passed through.
//
// Threading: every method may be called from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "request_log.h"

namespace httplib {
class Server;
}

#include "sync/mutex.h"

namespace seo5::sandbox {

class TestHooks {
 public:
  static constexpr size_t kMaxQueuedScripts = 1000;
  static constexpr size_t kMaxKeptReports = 256;

  explicit TestHooks(RequestLog& log) : log_(log) {}

  // Serves the endpoints above on `server`; the hooks must outlive its use of them.
  void Mount(httplib::Server& server);

  // The id of the queued script; nullopt when the queue is full. `actions` must be a
  // JSON array (checked by the caller).
  std::optional<int64_t> QueueScript(std::string actions);
  // The oldest queued script as {"id":N,"actions":[..]}, removed from the queue.
  std::optional<std::string> TakeScript();
  // Stores a report of `script`; a final one is also kept under its script id. Returns
  // the report's sequence number (from 1).
  int64_t StoreReport(int64_t script, bool partial, std::string report);
  // The answers of GET /test/state without and with a script id.
  std::string LatestJson();
  std::optional<std::string> ReportJson(int64_t script);

 private:
  struct Report {
    int64_t seq = 0;
    int64_t script = 0;
    bool partial = false;
    std::string body;
  };
  static std::string ToJson(const Report& r);

  RequestLog& log_;
  Mutex mu_;
  std::deque<std::pair<int64_t, std::string>> queue_ GUARDED_BY(mu_);
  int64_t last_script_ GUARDED_BY(mu_) = 0;
  int64_t last_seq_ GUARDED_BY(mu_) = 0;
  std::optional<Report> latest_ GUARDED_BY(mu_);
  std::map<int64_t, Report> finals_ GUARDED_BY(mu_);
};

}  // namespace seo5::sandbox
