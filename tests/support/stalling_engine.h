// StallingEngine: a search engine on loopback that takes every result-page request
// ("/s") and answers none until released, either in silence or after sending the
// headers of a 200 answer whose body never comes. It counts what it takes, so a test can
// wait for a request to be at the engine and check that none came after a stop.
//
// Threading: the counters and Release may be used from any thread. The destructor
// releases every held request (they end at once) and stops the server.
#pragma once

#include <chrono>
#include <string>

#include "sync/mutex.h"
#include "test_server.h"

namespace seo5::testing {

class StallingEngine {
 public:
  enum class Stall {
    kSilent,       // no byte of an answer
    kAfterHeaders  // "200 OK" and its headers, then nothing
  };

  // A held request is let go after `hold` at the latest, so a test that forgets to
  // release never hangs its server.
  explicit StallingEngine(Stall stall, std::chrono::seconds hold = std::chrono::seconds(120));
  ~StallingEngine();
  StallingEngine(const StallingEngine&) = delete;
  StallingEngine& operator=(const StallingEngine&) = delete;

  // Lets every held request go (answered 503 or cut off) and every later one at once.
  void Release();
  int in_flight();  // requests held now
  int taken();      // requests taken so far
  std::string HostPort() const { return server_.HostPort(); }

 private:
  // Holds the calling server thread until released or `hold_` has passed.
  void Hold();

  TestServer server_;
  const std::chrono::seconds hold_;
  Mutex mu_;
  CondVar released_cv_;
  bool released_ GUARDED_BY(mu_) = false;
  int in_flight_ GUARDED_BY(mu_) = 0;
  int taken_ GUARDED_BY(mu_) = 0;
};

}  // namespace seo5::testing
