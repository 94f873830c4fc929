// Helpers for tests that run GTK and WebKit under the test process's own Xvfb.
//
// Every wait here is bounded. Everything runs on the test's main thread, which owns the
// GLib default main context.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace seo5::testing {

// Handles GLib events until `done` holds or `timeout_ms` has passed; true when done.
// `done` is called once before each pass and never after it has held.
bool RunUntil(const std::function<bool()>& done, int timeout_ms);
// Handles GLib events for `ms`.
void RunFor(int ms);
// Runs gtk_main until something quits it, or quits it itself after `timeout_ms`; true
// when it was quit in time. On time-out `on_timeout` runs first, to let go of whatever
// the loop's nested waits hold so that they can unwind.
bool RunMainLoop(int timeout_ms, const std::function<void()>& on_timeout = {});

// A console page of nothing but the single commands' mailbox fields (listing, site rank,
// click estimate) and the listing's 100 result rows, for tests of the real Console.
std::string MailboxConsolePage();

// A shown top-level window holding one WebKitWebView.
class TestView {
 public:
  TestView();
  ~TestView();
  TestView(const TestView&) = delete;
  TestView& operator=(const TestView&) = delete;

  WebKitWebView* view() const { return view_; }
  // Starts loading `url`; returns at once.
  void Navigate(const std::string& url);
  // Navigates and waits until the load has finished; false on time-out or failure.
  bool Load(const std::string& url, int timeout_ms = 10000);
  // Reloads and waits until the load has finished; false on time-out or failure.
  bool Reload(int timeout_ms = 10000);

 private:
  bool Wait(const std::function<void()>& start, int timeout_ms);

  GtkWidget* window_;
  WebKitWebView* view_;
};

// Runs `script` in the page, independently of the adapter under test, and answers
// JSON.stringify of its result (so "null" for null), or nullopt when it failed or took
// longer than `timeout_ms`.
std::optional<std::string> EvalJson(WebKitWebView* view, const std::string& script,
                                    int timeout_ms = 5000);
// The same for a script whose result is a text: that text (UTF-8).
std::optional<std::string> EvalText(WebKitWebView* view, const std::string& script,
                                    int timeout_ms = 5000);

// A script string literal of the UTF-8 `text` with every character but letters, digits
// and blanks written as \u escapes: a way into the page that shares nothing with the
// adapter's own escaping.
std::string JsLiteral(std::string_view utf8);

}  // namespace seo5::testing
