/*
 * Plays a search engine that holds each "/s" request in Hold, a wait on released_cv_ under mu_,
 * until Release or until hold_ passes, then answers 503 or cuts the body off. The destructor
 * releases before stopping the server, so held requests end at once.
 */
#include "stalling_engine.h"

namespace seo5::testing {

StallingEngine::StallingEngine(Stall stall, std::chrono::seconds hold) : hold_(hold) {
  server_.server().Get("/s", [this, stall](const httplib::Request&, httplib::Response& res) {
    {
      MutexLock lock(&mu_);
      ++taken_;
    }
    if (stall == Stall::kSilent) {
      Hold();
      res.status = 503;
      return;
    }
    // The headers go out before the provider is first asked for the body.
    res.status = 200;
    res.set_content_provider(
        100000, "text/html",
        [this](size_t, size_t, httplib::DataSink&) {
          Hold();
          return false;  // cut off: the body never comes
        });
  });
  server_.Start();
}

StallingEngine::~StallingEngine() {
  Release();
  server_.Stop();
}

void StallingEngine::Release() {
  {
    MutexLock lock(&mu_);
    released_ = true;
  }
  released_cv_.SignalAll();
}

int StallingEngine::in_flight() {
  MutexLock lock(&mu_);
  return in_flight_;
}

int StallingEngine::taken() {
  MutexLock lock(&mu_);
  return taken_;
}

void StallingEngine::Hold() {
  MutexLock lock(&mu_);
  ++in_flight_;
  // The deadline is fixed once, so wake-ups without a release never extend a hold beyond hold_.
  const auto deadline = std::chrono::steady_clock::now() + hold_;
  while (!released_ && released_cv_.WaitUntil(mu_, deadline)) {
  }
  --in_flight_;
}

}  // namespace seo5::testing
