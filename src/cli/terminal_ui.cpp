/*
 * Implements the command-line Ui. Each message is converted from GBK to UTF-8, escaped by
 * terminal_text, and written to stderr; AskYesNo prints its question marked "[no]" and answers
 * false without reading input. Post and WakeUp change the queue or the wake counter under wake_mu_
 * and notify wake_. PumpUntil alternates running the queued tasks with checking `done` under that
 * lock, and sleeps on wake_ until either of those changes. RunOnUiThread runs the task at once on
 * the calling thread, under run_mu_.
 */
#include "cli/terminal_ui.h"

#include <chrono>
#include <cstdio>

#include "cli/terminal_text.h"
#include "text/gbk.h"

namespace seo5::cli {

void TerminalUi::MessageBox(const std::string& text, const std::string& caption, MessageIcon) {
  std::fprintf(stderr, "%s: %s\n", TerminalText(GbkToUtf8(caption)).c_str(),
               TerminalLines(GbkToUtf8(text)).c_str());
}

bool TerminalUi::AskYesNo(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s: %s [no]\n", TerminalText(GbkToUtf8(caption)).c_str(),
               TerminalLines(GbkToUtf8(text)).c_str());
  return false;
}

void TerminalUi::ShowMessage(const std::string& text) {
  std::fprintf(stderr, "%s\n", TerminalLines(GbkToUtf8(text)).c_str());
}

void TerminalUi::ProcessPendingEvents() {
  std::deque<std::function<void()>> now;
  {
    std::lock_guard<std::mutex> hold(wake_mu_);
    // Swapping out the whole queue lets the tasks run without wake_mu_ held, so a task may call
    // Post without deadlocking; anything it posts waits for the next call.
    now.swap(posted_);
  }
  for (auto& task : now) task();
}

void TerminalUi::PumpUntil(const std::function<bool()>& done) {
  for (;;) {
    ProcessPendingEvents();
    std::unique_lock<std::mutex> hold(wake_mu_);
    // `done` is checked and `seen` read while wake_mu_ stays held up to the wait, and WakeUp needs
    // that lock to bump wakes_, so a wake between the check and the wait is never lost.
    if (done()) return;
    unsigned long seen = wakes_;
    // The bound only covers a waker that forgot WakeUp(); a woken wait re-checks at once.
    wake_.wait_for(hold, std::chrono::seconds(1),
                   [&] { return wakes_ != seen || !posted_.empty(); });
  }
}

void TerminalUi::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> hold(wake_mu_);
    posted_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void TerminalUi::WakeUp() {
  {
    std::lock_guard<std::mutex> hold(wake_mu_);
    ++wakes_;
  }
  wake_.notify_all();
}

void TerminalUi::RunOnUiThread(const std::function<void()>& task) {
  // Callers on different threads take turns here; the task runs on the caller's thread, not the
  // main one.
  std::lock_guard<std::mutex> hold(run_mu_);
  task();
}

}  // namespace seo5::cli
