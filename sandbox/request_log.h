// RequestLog: which service port received which request, so that tests can tell the main
// server from the backup server by what reached each of them.
//
// A record names the server ("main" or "backup"), the method, the path without its query,
// the named operation for "GetGrid.asp" and "SetGrid.asp" (opened from the sealed form;
// empty when it does not open), the status sent and the time received. The log keeps the
// newest kMaxRecords; sequence numbers keep counting, so a reader can ask for what came
// after the last record it saw.
//
// Threading: every method may be called from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

#include "sync/mutex.h"

namespace seo5::sandbox {

struct RequestRecord {
  int64_t seq = 0;  // from 1, in the order the answers were made
  std::string server;
  std::string method;
  std::string path;
  std::string operation;
  int status = 0;
  int64_t received_ms = 0;  // milliseconds since the Unix epoch
};

class RequestLog {
 public:
  static constexpr size_t kMaxRecords = 10000;

  // Records every request that `server` answers, under the name `server_name`, just
  // before the answer goes out (so a client that has its answer finds it logged). Paths
  // under "/test/" are not recorded: the console page's test polling would drown the
  // rest. Uses the server's post-routing handler. The log must outlive the server.
  void Attach(httplib::Server& server, const std::string& server_name);

  void Record(RequestRecord record);

  // Records with a sequence number above `after`, oldest first.
  std::vector<RequestRecord> Since(int64_t after);
  int64_t LastSeq();

  // {"last":N,"requests":[{"seq":..,"server":..,"method":..,"path":..,"operation":..,
  // "status":..,"received_ms":..},...]} of the records after `after`.
  std::string SinceJson(int64_t after);

 private:
  Mutex mu_;
  std::deque<RequestRecord> records_ GUARDED_BY(mu_);
  int64_t last_seq_ GUARDED_BY(mu_) = 0;
};

}  // namespace seo5::sandbox
