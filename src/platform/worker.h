// Worker: the one way a piece of work leaves the UI thread.
//
// A Worker runs one piece of work at a time on a thread of its own, either beside the
// UI loop (RunBeside: the caller's loop keeps handling events until the work has ended,
// as for a request the user waits for) or in the background (Start: returns at once).
// The work gets a Link, never the Ui: its cancel (a StopFlag it hands to its HTTP clients
// and sleeps on) and its channel back to the UI thread (Link::Post), through which it
// hands back progress and its result.
//
// Closing: Close (and the destructor) drops every hand-back still queued, refuses later
// ones (those of work that has seen the cancel among them), cancels the work (the Link's
// flag is set) and joins the thread. Once Close has
// returned, no hand-back of this worker runs and its thread is gone. Until then the
// hand-backs run on the UI thread in the order they were posted.
// Cancel: the work sees it through Link::stop(), and so do the clients watching that
// flag; a parent flag given at construction (a window's) cancels it too. Work that
// ignores the cancel for a while only makes Close wait that long.
//
// Threading: construct, Start, RunBeside, Join, Close and destroy on the UI thread (the
// thread that runs the loop). ended() from any thread. The Link's members from the work
// (any thread).
// Ownership: the owner of the Worker owns its thread; the loop and the parent flag must
// outlive the Worker. A Link is valid while its work runs: the work must not keep it.
// Failure: what the work throws is kept and rethrown by Join (and so by RunBeside); Close
// drops it.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "platform/stop.h"
#include "platform/ui.h"
#include "platform/ui_inbox.h"

namespace seo5 {

class Worker {
 public:
  // What the work holds instead of the Ui. Copies may be made inside the work (into a
  // client's progress callback, say).
  class Link {
   public:
    // The work's cancel: hand it to HTTP clients, sleep on it, check it between steps.
    const StopFlag& stop() const { return *stop_; }
    bool cancelled() const { return stop_->stopped(); }
    // Queues `hand_back` to run on the UI thread after every earlier one of this worker;
    // false (and nothing queued) once the worker is closed. Never waits.
    bool Post(std::function<void()> hand_back) const { return sender_.Post(std::move(hand_back)); }

   private:
    friend class Worker;
    Link(const StopFlag* stop, UiInbox::Sender sender)
        : stop_(stop), sender_(std::move(sender)) {}
    const StopFlag* stop_;
    UiInbox::Sender sender_;
  };
  using Work = std::function<void(const Link&)>;

  explicit Worker(UiLoop& loop);
  // A worker that `parent` cancels too (its own Close does not touch `parent`).
  Worker(UiLoop& loop, const StopFlag& parent);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Runs `work` on a thread of its own and returns at once. A work before it must have
  // ended or been cancelled (it is joined here first). False, and nothing run, once the
  // worker is closed.
  bool Start(Work work);
  // Runs `work` on a thread of its own while the caller's loop keeps handling events
  // (UiLoop::PumpUntil: it sleeps in the loop, never spins), and returns once the work
  // has ended and its thread is joined. What the work threw is rethrown here; what an
  // event handler throws meanwhile cancels the work (that run only: the worker stays
  // open), waits for it to end, then goes on up. Handlers run
  // meanwhile may nest anything, this caller's own command included (console/console.h).
  void RunBeside(Work work);
  // True while no work runs: before Start, and once the work has returned (its
  // hand-backs may still be queued). Any thread; the loop is woken when it turns true,
  // so a PumpUntil on it re-checks at once.
  bool ended() const { return ended_.load(std::memory_order_acquire); }
  // Waits for the thread (at once when ended() is true; after a cancel, as long as the
  // work takes to see it) and rethrows what the work threw.
  void Join();
  // Cancels the work, drops what it queued, refuses later posts and joins it. For good:
  // a closed worker runs nothing more.
  void Close();
  bool closed() const { return !inbox_.open(); }

 private:
  void Run(const Work& work);
  void JoinThread();

  UiLoop& loop_;
  StopFlag stop_;                       // the worker's: Close and the parent set it
  std::unique_ptr<StopFlag> run_stop_;  // the running work's: follows stop_; RunBeside's
                                        // unwinding sets it alone
  UiInbox inbox_;
  std::atomic<bool> ended_{true};
  std::exception_ptr error_;  // written by the work's thread before ended_, read after
  std::thread thread_;
};

}  // namespace seo5
