// WebKitPage: the console Page on a WebKitWebView.
//
// WebKit runs the page in another process, so every operation is one script evaluation
// (the scripts are in page_scripts.h). Writes are sent and not waited for; the page runs
// them in order, before any later read. Reads wait for their answer, handling GLib events
// meanwhile, for at most the read time-out; while a read waits, Busy() is true, so that
// pollers firing inside the wait skip their tick, and a read started inside the wait
// answers absent at once. A read that gets no answer in time, or whose script fails,
// answers absent (false, nullopt, no rows).
//
// A take is different: its script still runs once the page lets go (an alert() or a long
// script of the page held it past the time-out), and then it has set the flag to "0" and
// read the parameters. So the answer of a take that timed out is still collected when it
// comes, and a request it took is given by the next TakeCommandFlag of that flag: a flag
// taken is a request served exactly once, whatever the timing.
//
// Busy. The page is busy while a read waits, and while a document loads until the
// document itself is parsed (DOMContentLoaded, as the mailbox watcher reports it):
// an image, style sheet or frame that never finishes loading does not hold the pollers.
// Without the watcher, the document is asked for its readyState once the load has
// committed.
//
// Flags by event. The adapter installs a mailbox watcher in the page (a user script in
// the main frame) that posts a message as soon as the state of a mailbox field that a
// read has seen changes; OnFieldsChanged passes that on, so that the poller of a flag
// can look at once instead of at its next tick. Until such a message the adapter
// answers a poller's "nothing to do" for that field without a round trip:
// TakeCommandFlag of a flag that was not "1", ReadFieldValue of a field that was absent
// or "0", FindMailboxField. Whatever could start work is read from the page, so a stale
// answer can only delay a request, never repeat or invent one. The adapter trusts
// nothing when in doubt: after a load starts or commits, when the page process ends,
// when a message from the watcher is missing from the count, for a document without
// the watcher or whose watcher failed (the page broke what it leans on), for a field it
// has just written; and it reads every field it knows, in one round trip, at least every
// five seconds: that shows a lost message, and a change that the watcher missed (on a
// page that stopped its timers, say) is passed on as the watcher's word is. The pollers
// still take their flag themselves, in one script, whether a message or their timer
// sent them.
//
// Texts cross here: GBK on the Page side, UTF-8 in the page.
//
// Threading: UI thread (the thread of the GLib default main context) only: every read,
// write and mailbox lookup checks it (gtk/ui_thread.h) and stops the program otherwise.
// Ownership: keeps a reference to the view and releases it when destroyed. One adapter
// per view: it registers the message handler of the view's user content manager.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/page.h"
#include "gtk/ui_thread.h"

namespace seo5::gtk {

class WebKitPage : public Page {
 public:
  struct Options {
    int read_timeout_ms = 2000;
    // Without the watcher every mailbox read is a round trip (for comparisons and for
    // tests of the scripts themselves).
    bool watch_mailbox = true;
  };
  // Installs the watcher: pages that `view` loads from now on carry it.
  explicit WebKitPage(WebKitWebView* view) : WebKitPage(view, Options()) {}
  WebKitPage(WebKitWebView* view, Options options);
  ~WebKitPage() override;
  WebKitPage(const WebKitPage&) = delete;
  WebKitPage& operator=(const WebKitPage&) = delete;

  bool Busy() override;
  bool FindMailboxField(const std::string& id) override;
  std::optional<TakenFlag> TakeCommandFlag(const std::string& flag_id,
                                           const std::vector<std::string>& param_ids) override;
  void MarkCommandEnded(const std::string& flag_id) override;
  std::optional<GbkText> ReadFieldValue(const std::string& id) override;
  void SetFieldValue(const std::string& id, const GbkText& value) override;
  bool FindElement(const std::string& id) override;
  void SetElementValue(const std::string& id, const GbkText& value) override;
  void SetElementHtml(const std::string& id, const GbkText& html) override;
  std::optional<GbkText> ElementHtml(const std::string& id) override;
  void PrependElementHtml(const std::string& id, const GbkText& html) override;
  void ShowElement(const std::string& id, bool visible = true) override;
  void SetElementWidth(const std::string& id, const std::string& css_width) override;
  void CallPageFunction(const std::string& name, const std::vector<ScriptArg>& args) override;
  // Cells are the inner HTML of the row's "td" elements; the check box is the first
  // "input" of the first cell.
  std::vector<TableRow> TableRows(const std::string& table_id) override;
  std::string TableTicks(const std::string& table_id) override;
  // False while the watcher has not reported a change of the ticks that TableTicks last
  // read, that read is under five seconds old, and nothing made the adapter forget what
  // it knows (the same rules as the mailbox's).
  bool TableTicksMayHaveChanged(const std::string& table_id) override;

  // Called as soon as the watcher reports that mailbox fields may hold something new: with
  // their ids when fields that a read has seen changed (all found changed together, in
  // one call), with no id when a document has been parsed (any field may hold a request
  // then). It learns nothing of pages without the watcher, and may be told of a change
  // that is no request; whoever acts on it reads the field. Called from a signal of the
  // view on the UI thread; it must not read the page (it may schedule a read). Replaces
  // the previous one; an empty function stops the calls.
  using FieldsChanged = std::function<void(const std::vector<std::string>& ids)>;
  void OnFieldsChanged(FieldsChanged changed) { on_fields_changed_ = std::move(changed); }

  // True while a read waits for its answer (Busy() is true then too). The pollers hold
  // their ticks meanwhile.
  bool ReadWaiting() const { return waiting_; }

  // What the adapter has done, for tests and measurements.
  struct Stats {
    long long round_trips = 0;    // reads sent to the page
    long long answered_here = 0;  // mailbox reads answered without a round trip
    long long timed_out = 0;      // reads that got no answer in time
    long long messages = 0;       // messages from the watcher
    long long late_takes = 0;     // requests taken by a take whose answer came late
    long long tick_reads = 0;     // reads of a table's ticks
  };
  const Stats& stats() const { return stats_; }

 private:
  struct Reply;
  UiThreadCheck ui_thread_;
  // Takes whose answer came after their read had given up, by flag id, oldest first.
  // Shared with the replies still on their way, which may outlive the adapter.
  struct LateTakes {
    std::map<std::string, std::deque<TakenFlag>> taken;
    bool stale = false;  // an answer came late: what is known may be outdated
  };
  using LateAnswer = std::function<void(JSCValue*)>;
  // Runs `script` and waits for its answer; nullptr on time-out, failure, or when
  // another read is still waiting. `late`, when given, gets an answer that comes after
  // the time-out (it is not called when the read is refused at once).
  JSCValue* Read(const std::string& script, LateAnswer late = nullptr);
  void Write(const std::string& script);

  // The field's state as last read, when it may be trusted.
  const std::optional<std::string>* Known(const std::string& id);
  // Reads the field (`script` answers [token, count, state, ...]) and keeps its state
  // when the answer allows. nullptr when the read failed.
  JSCValue* ReadMailbox(const std::string& id, const std::string& script,
                        LateAnswer late = nullptr);
  // Whether an answer [token, count, ...] may be trusted until the watcher reports a
  // change: it comes from the watcher of the current document and no message is missing.
  // A count that differs makes the adapter forget what it knows.
  bool Current(JSCValue* reply);
  // Once what is known is older than the trust limit: reads every known field in one
  // round trip. True when each still holds what is known and no watcher message is
  // missing (trust is renewed); otherwise the fields that changed are forgotten and
  // passed to OnFieldsChanged, and the caller asks the page itself.
  bool Recheck();
  // Whether the document being loaded has been parsed.
  bool DocumentReady();
  void Forget(const std::string& id) { known_.erase(id); }
  void ForgetAll() {
    known_.clear();
    known_ticks_.clear();
  }

  static void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void OnLoadingChanged(GObject*, GParamSpec*, gpointer self);
  static void OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  void Message(JSCValue* message);

  WebKitWebView* view_;
  WebKitUserContentManager* content_;
  int read_timeout_ms_;
  bool waiting_ = false;
  bool watcher_registered_ = false;
  WebKitUserScript* watcher_ = nullptr;
  std::vector<gulong> handlers_;

  // The watcher's document token and the count of its last message.
  std::string token_;
  long long count_ = 0;
  bool watcher_failed_ = false;  // the watcher of the current document said it failed
  // The token of the document shown when the view began to load, and whether the
  // current document says it is parsed: only a document that came after that load began
  // ends the wait.
  std::string token_at_load_start_;
  bool document_ready_ = false;
  bool committed_ = false;  // the latest load has committed its document
  std::map<std::string, std::optional<std::string>> known_;
  // Tables whose ticks are as last read, with the monotonic time of that read.
  std::map<std::string, std::int64_t> known_ticks_;
  std::int64_t last_round_trip_us_ = 0;
  std::shared_ptr<LateTakes> late_ = std::make_shared<LateTakes>();
  FieldsChanged on_fields_changed_;

  Stats stats_;
};

}  // namespace seo5::gtk
