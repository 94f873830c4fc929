/*
 * Keeps a bounded, numbered log of the requests a server answers. Attach installs a post-routing
 * hook that fills a RequestRecord and hands it to Record. Record stamps the time, gives the record
 * the next sequence number under the mutex, and drops the oldest entry once kMaxRecords is passed.
 * Since, LastSeq and SinceJson read the log under the same mutex.
 */
#include "request_log.h"

#include <httplib.h>

#include <chrono>

#include "backend.h"
#include "text/escape.h"

namespace seo5::sandbox {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool IsGatewayPage(const std::string& path) {
  return path == "/GetGrid.asp" || path == "/SetGrid.asp";
}

// The operation name sealed in a gateway form, or "" when the form does not open.
std::string OperationOf(const std::string& body) {
  std::string sn, sp;
  if (!ParseGatewayForm(body, &sn, &sp)) return "";
  // An envelope that does not open gives "", just like a form that does not parse.
  return OpenEnvelope(sn).value_or("");
}

}  // namespace

void RequestLog::Attach(httplib::Server& server, const std::string& server_name) {
  server.set_post_routing_handler(
      [this, server_name](const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind("/test/", 0) == 0) return;
        RequestRecord r;
        r.server = server_name;
        r.method = req.method;
        r.path = req.path;
        if (IsGatewayPage(req.path)) r.operation = OperationOf(req.body);
        r.status = res.status;
        Record(std::move(r));
      });
}

void RequestLog::Record(RequestRecord record) {
  // The clock is read before the lock is taken, so when threads race, the order of received_ms can
  // differ from the order of seq.
  record.received_ms = NowMs();
  MutexLock hold(&mu_);
  record.seq = ++last_seq_;
  records_.push_back(std::move(record));
  // Each call adds exactly one record, so one pop keeps the deque at kMaxRecords.
  if (records_.size() > kMaxRecords) records_.pop_front();
}

std::vector<RequestRecord> RequestLog::Since(int64_t after) {
  MutexLock hold(&mu_);
  std::vector<RequestRecord> out;
  for (const RequestRecord& r : records_)
    if (r.seq > after) out.push_back(r);
  return out;
}

int64_t RequestLog::LastSeq() {
  MutexLock hold(&mu_);
  return last_seq_;
}

std::string RequestLog::SinceJson(int64_t after) {
  std::vector<RequestRecord> records;
  int64_t last = 0;
  {
    // The copy is made under the lock and the JSON is built after it, so "last" and the records
    // describe one moment and the string work does not hold the mutex.
    MutexLock hold(&mu_);
    last = last_seq_;
    for (const RequestRecord& r : records_)
      if (r.seq > after) records.push_back(r);
  }
  std::string out = "{\"last\":" + std::to_string(last) + ",\"requests\":[";
  bool first = true;
  for (const RequestRecord& r : records) {
    if (!first) out += ",";
    first = false;
    out += "{\"seq\":" + std::to_string(r.seq) + ",\"server\":" + JsonQuote(r.server) +
           ",\"method\":" + JsonQuote(r.method) + ",\"path\":" + JsonQuote(r.path) +
           ",\"operation\":" + JsonQuote(r.operation) + ",\"status\":" + std::to_string(r.status) +
           ",\"received_ms\":" + std::to_string(r.received_ms) + "}";
  }
  return out + "]}";
}

}  // namespace seo5::sandbox
