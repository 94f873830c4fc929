// The agents' branding files ("skins/<agent uid>/NLogin.jpg", "Icon.ico", "skins.skn"),
// built into the sandbox from sandbox/branding/ (rendered by make_branding.py), served on
// the service ports under the paths the agents' style rows name. The path is matched
// without regard to letter case, as the service's own server does.
//
// With test hooks:
//   POST /test/agent-style?uid=U&stamp=S[&picture=P]
//        gives agent U a new style stamp (and, with picture=, a new picture path; empty:
//        none), as an agent who changes its branding does: 200 {"ok":true}, 404 for an
//        unknown agent.
//   POST /test/branding-fault?file=picture|icon|skin&fault=404|cut|stall[&count=N]
//        spoils the next N downloads (default 1; 0 clears) of that file, of any agent,
//        the way a failing server or line does (BrandingFault): 200 {"ok":true}.
//
// Threading: the handlers run on the server's threads; the Store and BrandingFaults
// serialise.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace httplib {
class Server;
}

#include "sync/mutex.h"

namespace seo5::sandbox {

class Store;

// How a spoiled download of a branding file fails.
enum class BrandingFault {
  kNone,
  kNotFound,  // "404": the file is not on the server
  kCutShort,  // "cut": the whole length promised, half of it sent, then the connection ends
  kStall,     // "stall": the headers, then a byte a second: slower than any client
              // accepts, so the client's own time limit ends it (the sandbox gives up
              // after kStallBoundSeconds, when the client has gone, or when it stops)
};

// The sandbox keeps a stalled answer going at most this long.
inline constexpr int kStallBoundSeconds = 90;

// The faults waiting for the next downloads of each branding file.
// Threading: any thread.
class BrandingFaults {
 public:
  // The next `count` downloads of the file named `file` ("NLogin.jpg", "Icon.ico",
  // "skins.skn"; letter case ignored) meet `fault`. A count of 0 clears the file's fault.
  void Set(const std::string& file, BrandingFault fault, int count);
  // The fault that this download of `file` meets, kNone when none waits. Counts it.
  BrandingFault Take(const std::string& file);

 private:
  Mutex mu_;
  std::map<std::string, std::pair<BrandingFault, int>> waiting_ GUARDED_BY(mu_);  // by lower-case name
};

// `faults` must outlive the server's use of the files and the hooks.
void MountBrandingFiles(httplib::Server& server, BrandingFaults& faults);
// `store` must outlive the server's use of the hooks.
void MountBrandingHooks(httplib::Server& server, Store& store, BrandingFaults& faults);

}  // namespace seo5::sandbox
