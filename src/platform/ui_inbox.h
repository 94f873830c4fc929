// UiInbox: the receiving end of a worker's posts to the UI thread, closed by its owner.
//
// A worker never holds a pointer to a window or a batch run: it holds a Sender. A task
// posted through it runs on the UI thread only while the inbox is open; once the owner
// closes it (or destroys it), tasks still queued are dropped unrun and later posts do
// nothing. So a late worker never touches a dead window.
//
// Threading: construct, Close and destroy on the UI thread; Sender::Post from any thread.
// Ownership: the inbox is owned by what receives (a command, a batch run, a window);
// Senders are copied freely. The loop must outlive every Sender (see ui.h).
// Work off the UI thread runs on a Worker (worker.h), which holds an inbox of its own.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/ui.h"

namespace seo5 {

class UiInbox {
  struct State {
    explicit State(UiLoop& l) : loop(l) {}
    UiLoop& loop;
    std::atomic<bool> open{true};
  };

 public:
  class Sender {
   public:
    Sender() = default;
    // Queues `task` for the UI thread; false (and nothing queued) when the inbox is
    // closed or the sender empty. Never waits.
    bool Post(std::function<void()> task) const {
      if (!state_ || !state_->open.load(std::memory_order_acquire)) return false;
      state_->loop.Post([state = state_, task = std::move(task)] {
        if (state->open.load(std::memory_order_acquire)) task();
      });
      return true;
    }
    // Any thread: false once the inbox is closed.
    bool open() const { return state_ && state_->open.load(std::memory_order_acquire); }

   private:
    friend class UiInbox;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  explicit UiInbox(UiLoop& loop) : state_(std::make_shared<State>(loop)) {}
  ~UiInbox() { Close(); }
  UiInbox(const UiInbox&) = delete;
  UiInbox& operator=(const UiInbox&) = delete;

  Sender sender() const { return Sender(state_); }
  // Drops what is queued and refuses what comes later. UI thread, so no task of this
  // inbox can be running meanwhile (they run on the UI thread too).
  void Close() { state_->open.store(false, std::memory_order_release); }
  bool open() const { return state_->open.load(std::memory_order_acquire); }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace seo5
