// UiThreadCheck: the assertion behind "UI thread only".
//
// GTK, WebKitGTK and the state of the objects that wrap them are guarded by nothing but
// the rule that one thread, the one that runs the GTK main loop, touches them. A call from
// a worker would corrupt that state silently and fail much later, somewhere else. So each
// such object holds a check made on the UI thread, and its entry points call Check: a call
// from another thread stops the program at once, in every build, naming what was called.
//
// Threading: construct on the UI thread (the owner is the constructing thread); Check from
// anywhere (that is its point).
#pragma once

#include <thread>

namespace seo5::gtk {

class UiThreadCheck {
 public:
  UiThreadCheck() : owner_(std::this_thread::get_id()) {}

  // Returns when called on the owner's thread; otherwise writes "seo5: WHAT called off the
  // UI thread" to stderr and aborts.
  void Check(const char* what) const {
    if (std::this_thread::get_id() != owner_) Fail(what);
  }

 private:
  [[noreturn]] static void Fail(const char* what);

  std::thread::id owner_;
};

}  // namespace seo5::gtk
