// Xvfb: a private X server for one GUI test process.
//
// Start() runs Xvfb on a display number that the server picks itself (-displayfd), so
// parallel tests never share or fight over one, waits (bounded) until it accepts
// clients, and points DISPLAY at it. Stop() ends that server by its pid, and it ends by
// itself when this process does, however that happens. A test run needs no display of
// its own and leaves no server behind.
#pragma once

#include <sys/types.h>

#include <string>

namespace seo5::testing {

class Xvfb {
 public:
  Xvfb() = default;
  ~Xvfb() { Stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // Returns false, with the reason in error(), when the server did not come up within
  // ten seconds.
  bool Start();
  void Stop();

  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

}  // namespace seo5::testing
