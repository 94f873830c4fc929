#include "cli/terminal_ui.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "text/gbk.h"

namespace seo5::cli {

void TerminalUi::MessageBox(const std::string& text, const std::string& caption, MessageIcon) {
  std::fprintf(stderr, "%s: %s\n", GbkToUtf8(caption).c_str(), GbkToUtf8(text).c_str());
}

void TerminalUi::ShowMessage(const std::string& text) {
  std::fprintf(stderr, "%s\n", GbkToUtf8(text).c_str());
}

void TerminalUi::PumpUntil(const std::function<bool()>& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void TerminalUi::RunOnUiThread(const std::function<void()>& task) {
  std::lock_guard<std::mutex> hold(run_mu_);
  task();
}

}  // namespace seo5::cli
