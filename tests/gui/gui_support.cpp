/*
 * Helpers for the GUI tests: they run the GLib main loop until a condition holds or a timeout
 * fires, host a WebKit view in a shown window, wait for page loads, evaluate script in the page
 * and build script string literals. RunUntil is the base that RunFor, TestView::Wait and EvalText
 * pump events through, so load signals and script results arrive only while one of them runs.
 * EvalText keeps its result record on the heap so that a callback arriving after a timed-out wait
 * can still free it.
 */
#include "gui_support.h"

#include <cstdio>

namespace seo5::testing {

bool RunUntil(const std::function<bool()>& done, int timeout_ms) {
  bool timed_out = false;
  guint timer = g_timeout_add(
      timeout_ms,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  bool ok = false;
  while (!(ok = done()) && !timed_out) g_main_context_iteration(nullptr, TRUE);
  // A timer that fired already removed itself by returning G_SOURCE_REMOVE, so only a pending one
  // is removed.
  if (!timed_out) g_source_remove(timer);
  return ok;
}

void RunFor(int ms) {
  // A condition that never holds makes this pump events for the whole `ms`.
  RunUntil([] { return false; }, ms);
}

std::string MailboxConsolePage() {
  std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>\n"
      "<input id=\"sb\" value=\"0\"><input id=\"sokey\" value=\"\">\n"
      "<input id=\"sugsb\" value=\"0\"><input id=\"sugsokey\" value=\"\">"
      "<input id=\"sugurl\" value=\"\"><input id=\"FirstPM\" value=\"\">\n"
      "<input id=\"szs\" value=\"0\"><input id=\"zhishu\" value=\"\">"
      "<input id=\"DayNum\" value=\"\">\n"
      "<div id=\"ziran20pm\" style=\"display:none\"><table>\n";
  // Rows 1 to 100; for r = 7 the cells are key7pm, key7url and key7title.
  for (int r = 1; r <= 100; ++r) {
    std::string n = std::to_string(r);
    html += "<tr><td id=\"key" + n + "pm\"></td><td id=\"key" + n + "url\"></td><td id=\"key" +
            n + "title\"></td></tr>\n";
  }
  return html + "</table></div></body></html>";
}

bool RunMainLoop(int timeout_ms, const std::function<void()>& on_timeout) {
  struct Guard {
    const std::function<void()>* on_timeout;
    bool fired = false;
  } guard{&on_timeout};
  guint source = g_timeout_add(
      timeout_ms,
      [](gpointer data) -> gboolean {
        auto* g = static_cast<Guard*>(data);
        g->fired = true;
        if (*g->on_timeout) (*g->on_timeout)();
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      &guard);
  gtk_main();
  // Returns true when something else quit the nested gtk_main before the timeout; the optional
  // on_timeout runs just before the quit.
  if (!guard.fired) g_source_remove(source);
  return !guard.fired;
}

TestView::TestView() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show_all(window_);
}

TestView::~TestView() { gtk_widget_destroy(window_); }

void TestView::Navigate(const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); }

bool TestView::Load(const std::string& url, int timeout_ms) {
  return Wait([&] { Navigate(url); }, timeout_ms);
}

bool TestView::Reload(int timeout_ms) {
  return Wait([&] { webkit_web_view_reload(view_); }, timeout_ms);
}

bool TestView::Wait(const std::function<void()>& start, int timeout_ms) {
  struct State {
    bool finished = false;
    bool failed = false;
  } state;
  // The handlers are connected before `start` so that a load finishing quickly is not missed, and
  // disconnected afterwards because they point at the stack `state`.
  gulong on_changed = g_signal_connect(
      view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer s) {
        if (e == WEBKIT_LOAD_FINISHED) static_cast<State*>(s)->finished = true;
      }),
      &state);
  gulong on_failed = g_signal_connect(
      view_, "load-failed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer s) -> gboolean {
        static_cast<State*>(s)->failed = true;
        return FALSE;
      }),
      &state);
  start();
  bool done = RunUntil([&] { return state.finished; }, timeout_ms);
  g_signal_handler_disconnect(view_, on_changed);
  g_signal_handler_disconnect(view_, on_failed);
  return done && !state.failed;
}

namespace {

struct Eval {
  bool done = false;
  bool abandoned = false;
  std::optional<std::string> text;
};

void Finished(GObject* view, GAsyncResult* result, gpointer data) {
  auto* eval = static_cast<Eval*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error) {
    std::fprintf(stderr, "test eval failed: %s\n", error->message);
    g_error_free(error);
  }
  // A non-string result leaves `text` empty, which is why EvalJson wraps its script in
  // JSON.stringify.
  if (value && jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    eval->text = s;
    g_free(s);
  }
  if (value) g_object_unref(value);
  // EvalText gave up and returned already, so this late callback owns the record and frees it.
  if (eval->abandoned) {
    delete eval;
    return;
  }
  eval->done = true;
}

}  // namespace

std::optional<std::string> EvalText(WebKitWebView* view, const std::string& script,
                                    int timeout_ms) {
  auto* eval = new Eval;
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, Finished,
                                      eval);
  if (!RunUntil([&] { return eval->done; }, timeout_ms)) {
    eval->abandoned = true;
    return std::nullopt;
  }
  std::optional<std::string> text = eval->text;
  delete eval;
  return text;
}

std::optional<std::string> EvalJson(WebKitWebView* view, const std::string& script,
                                    int timeout_ms) {
  // An expression yielding undefined stringifies to undefined, not a string, and so comes back as
  // nullopt.
  return EvalText(view, "JSON.stringify((function(){return " + script + ";})())", timeout_ms);
}

std::string JsLiteral(std::string_view utf8) {
  std::string out = "\"";
  auto escape = [&](unsigned unit) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u%04x", unit & 0xffff);
    out += buf;
  };
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = utf8[i];
    unsigned cp;
    size_t len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    cp = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
    for (size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3f);
    i += len;
    bool plain = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
                 cp == ' ';
    if (plain) {
      out += static_cast<char>(cp);
    } else if (cp > 0xffff) {
      cp -= 0x10000;
      escape(0xd800 + (cp >> 10));
      escape(0xdc00 + (cp & 0x3ff));
    } else {
      escape(cp);
    }
  }
  return out + "\"";
}

}  // namespace seo5::testing
