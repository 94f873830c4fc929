#include "gtk/webkit_page.h"

#include <memory>

#include "gtk/page_scripts.h"
#include "platform/log.h"
#include "text/escape.h"
#include "text/gbk.h"

namespace seo5::gtk {
namespace {

// Even when every field is known, one read in this interval goes to the page, so that a
// lost watcher message shows up in the count.
constexpr std::int64_t kTrustLimitUs = 5 * G_USEC_PER_SEC;

struct JsUnref {
  void operator()(JSCValue* v) const { g_object_unref(v); }
};
using Js = std::unique_ptr<JSCValue, JsUnref>;

Js Property(JSCValue* object, const char* name) {
  return Js(jsc_value_object_get_property(object, name));
}
Js Item(JSCValue* array, unsigned index) {
  return Js(jsc_value_object_get_property_at_index(array, index));
}

// The UTF-8 text of a string value; nullopt for anything else (null, undefined).
std::optional<std::string> Text(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  char* s = jsc_value_to_string(value);
  std::string text = s ? s : "";
  g_free(s);
  return text;
}

// The GBK bytes of a string value; nullopt for anything else.
std::optional<std::string> GbkOf(JSCValue* value) {
  std::optional<std::string> utf8 = Text(value);
  if (!utf8) return std::nullopt;
  return Utf8ToGbk(*utf8);
}

std::optional<GbkText> Wrapped(std::optional<std::string> gbk) {
  if (!gbk) return std::nullopt;
  return GbkText(std::move(*gbk));
}

unsigned Length(JSCValue* array) {
  if (!array || !jsc_value_is_array(array)) return 0;
  Js length = Property(array, "length");
  int n = jsc_value_to_int32(length.get());
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

std::string Utf8(const std::string& gbk) { return GbkToUtf8(gbk); }
std::string Utf8(const GbkText& gbk) { return GbkToUtf8(gbk.bytes); }

}  // namespace

// One evaluation in flight. A reply that comes after its read gave up hands its answer
// to `late`, if any, and frees itself.
struct WebKitPage::Reply {
  bool done = false;
  bool abandoned = false;
  JSCValue* value = nullptr;
  LateAnswer late;

  static void Finish(GObject* view, GAsyncResult* result, gpointer data) {
    auto* reply = static_cast<Reply*>(data);
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (error) g_error_free(error);
    if (reply->abandoned) {
      if (value && reply->late) reply->late(value);
      if (value) g_object_unref(value);
      delete reply;
      return;
    }
    reply->value = value;
    reply->done = true;
  }
};

namespace {

// The request in a take's answer [token, count, state, taken, param...], if it took one.
std::optional<Page::TakenFlag> TakenIn(JSCValue* reply, size_t param_count) {
  if (Length(reply) < 4) return std::nullopt;
  Js taken = Item(reply, 3);
  if (!jsc_value_is_boolean(taken.get()) || !jsc_value_to_boolean(taken.get())) return std::nullopt;
  Page::TakenFlag flag;
  for (unsigned i = 0; i < param_count; ++i) {
    Js value = Item(reply, 4 + i);
    std::optional<std::string> text = GbkOf(value.get());
    if (!text) flag.all_params_present = false;
    flag.params.push_back(GbkText(text.value_or("")));
  }
  return flag;
}

}  // namespace

WebKitPage::WebKitPage(WebKitWebView* view, Options options)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
      content_(WEBKIT_USER_CONTENT_MANAGER(
          g_object_ref(webkit_web_view_get_user_content_manager(view)))),
      read_timeout_ms_(options.read_timeout_ms) {
  std::string detailed = std::string("script-message-received::") + kMailboxHandlerName;
  handlers_.push_back(g_signal_connect(content_, detailed.c_str(), G_CALLBACK(OnMessage), this));
  handlers_.push_back(g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this));
  handlers_.push_back(
      g_signal_connect(view_, "notify::is-loading", G_CALLBACK(OnLoadingChanged), this));
  handlers_.push_back(
      g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this));
  if (!options.watch_mailbox) return;
  watcher_registered_ =
      webkit_user_content_manager_register_script_message_handler(content_, kMailboxHandlerName);
  if (!watcher_registered_) {
    Log("seo5: page: mailbox watcher not installed; every poll asks the page");
    return;
  }
  std::string source = MailboxWatcherScript();
  watcher_ = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, watcher_);
}

WebKitPage::~WebKitPage() {
  // A view destroyed before us has dropped its handlers already.
  GObject* owners[] = {G_OBJECT(content_), G_OBJECT(view_), G_OBJECT(view_), G_OBJECT(view_)};
  for (size_t i = 0; i < handlers_.size(); ++i)
    if (g_signal_handler_is_connected(owners[i], handlers_[i]))
      g_signal_handler_disconnect(owners[i], handlers_[i]);
  if (watcher_) {
    webkit_user_content_manager_remove_script(content_, watcher_);
    webkit_user_script_unref(watcher_);
  }
  if (watcher_registered_)
    webkit_user_content_manager_unregister_script_message_handler(content_, kMailboxHandlerName);
  g_object_unref(content_);
  g_object_unref(view_);
}

// ---------------------------------------------------------------- evaluation

JSCValue* WebKitPage::Read(const std::string& script, LateAnswer late) {
  ui_thread_.Check("WebKitPage (a page read)");
  if (waiting_) return nullptr;
  waiting_ = true;
  ++stats_.round_trips;
  auto* reply = new Reply;
  reply->late = std::move(late);
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, &Reply::Finish, reply);
  bool timed_out = false;
  guint timer = g_timeout_add(
      read_timeout_ms_,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!reply->done && !timed_out) g_main_context_iteration(nullptr, TRUE);
  waiting_ = false;
  if (!reply->done) {
    reply->abandoned = true;  // Finish frees it
    ++stats_.timed_out;
    Log("seo5: page: no answer within " + std::to_string(read_timeout_ms_) + " ms; read as absent");
    return nullptr;
  }
  if (!timed_out) g_source_remove(timer);
  JSCValue* value = reply->value;
  delete reply;
  if (value) last_round_trip_us_ = g_get_monotonic_time();
  return value;
}

void WebKitPage::Write(const std::string& script) {
  ui_thread_.Check("WebKitPage (a page write)");
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- mailbox state

const std::optional<std::string>* WebKitPage::Known(const std::string& id) {
  ui_thread_.Check("WebKitPage (a mailbox lookup)");
  if (late_->stale) {
    late_->stale = false;
    ForgetAll();
  }
  if (watcher_failed_) return nullptr;
  if (known_.find(id) == known_.end()) return nullptr;
  if (g_get_monotonic_time() - last_round_trip_us_ > kTrustLimitUs && !Recheck()) return nullptr;
  // Looked up again: the recheck handles events, and a message may have come meanwhile.
  auto it = known_.find(id);
  return it == known_.end() ? nullptr : &it->second;
}

bool WebKitPage::Recheck() {
  std::vector<std::string> ids, utf8;
  for (const auto& [id, state] : known_) {
    ids.push_back(id);
    utf8.push_back(Utf8(id));
  }
  Js reply(Read(RecheckScript(utf8)));
  if (!reply || Length(reply.get()) < 2 + ids.size()) return false;
  const bool current = Current(reply.get());
  std::vector<std::string> changed;
  for (size_t i = 0; i < ids.size(); ++i) {
    Js state = Item(reply.get(), static_cast<unsigned>(2 + i));
    auto it = known_.find(ids[i]);
    if (it != known_.end() && it->second != GbkOf(state.get())) changed.push_back(ids[i]);
  }
  if (changed.empty()) return current;
  // The watcher missed these: forget them, and let whoever acts on a change look now.
  Log("seo5: page: the mailbox watcher missed a change; rechecked");
  for (const std::string& id : changed) Forget(id);
  if (on_fields_changed_) {
    FieldsChanged tell = on_fields_changed_;
    tell(changed);
  }
  return false;
}

JSCValue* WebKitPage::ReadMailbox(const std::string& id, const std::string& script,
                                  LateAnswer late) {
  JSCValue* reply = Read(script, std::move(late));
  if (!reply) return nullptr;
  if (Length(reply) < 3) {
    g_object_unref(reply);
    return nullptr;
  }
  if (Current(reply)) {
    Js state = Item(reply, 2);
    known_[id] = GbkOf(state.get());
  }
  return reply;
}

bool WebKitPage::Current(JSCValue* reply) {
  if (watcher_failed_) return false;
  Js token = Item(reply, 0);
  Js count = Item(reply, 1);
  std::optional<std::string> doc = Text(token.get());
  if (!doc || *doc != token_ || token_.empty()) return false;
  auto n = static_cast<long long>(jsc_value_to_double(count.get()));
  if (n == count_) return true;
  // Messages sent before the answer are not here yet (or lost), or ones sent after it
  // came first: this state may be outdated, and so may anything else.
  ForgetAll();
  count_ = n;
  return false;
}

bool WebKitPage::Busy() {
  ui_thread_.Check("WebKitPage::Busy");
  if (waiting_) return true;
  return webkit_web_view_is_loading(view_) && !DocumentReady();
}

bool WebKitPage::DocumentReady() {
  if (watcher_registered_)
    return document_ready_ && !token_.empty() && token_ != token_at_load_start_;
  // Without the watcher: once the new document is there, ask it.
  if (!committed_) return false;
  Js reply(Read("document.readyState!=='loading'"));
  return reply && jsc_value_is_boolean(reply.get()) && jsc_value_to_boolean(reply.get());
}

bool WebKitPage::FindMailboxField(const std::string& id) {
  if (const auto* known = Known(id)) {
    ++stats_.answered_here;
    return known->has_value();
  }
  Js reply(ReadMailbox(id, ReadFieldScript(Utf8(id))));
  if (!reply) return false;
  Js state = Item(reply.get(), 2);
  return Text(state.get()).has_value();
}

std::optional<GbkText> WebKitPage::ReadFieldValue(const std::string& id) {
  // Only "nothing to do" is answered here: a value that starts work is read afresh.
  if (const auto* known = Known(id); known && (!*known || **known == "0")) {
    ++stats_.answered_here;
    return Wrapped(*known);
  }
  Js reply(ReadMailbox(id, ReadFieldScript(Utf8(id))));
  if (!reply) return std::nullopt;
  Js state = Item(reply.get(), 2);
  return Wrapped(GbkOf(state.get()));
}

void WebKitPage::SetFieldValue(const std::string& id, const GbkText& value) {
  Forget(id);  // read what was written, not what was known before
  Write(SetFieldValueScript(Utf8(id), Utf8(value)));
}

std::optional<Page::TakenFlag> WebKitPage::TakeCommandFlag(
    const std::string& flag_id, const std::vector<std::string>& param_ids) {
  // A request that an earlier take took, after its read had given up, comes first.
  if (auto it = late_->taken.find(flag_id); it != late_->taken.end()) {
    TakenFlag flag = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) late_->taken.erase(it);
    ++stats_.late_takes;
    return flag;
  }
  if (const auto* known = Known(flag_id); known && *known != std::optional<std::string>("1")) {
    ++stats_.answered_here;
    return std::nullopt;
  }
  std::vector<std::string> params;
  params.reserve(param_ids.size());
  for (const std::string& p : param_ids) params.push_back(Utf8(p));
  LateAnswer late = [late = std::weak_ptr<LateTakes>(late_), flag_id,
                     count = param_ids.size()](JSCValue* reply) {
    std::shared_ptr<LateTakes> takes = late.lock();
    if (!takes) return;  // the adapter is gone, and with it whoever could serve it
    takes->stale = true;
    if (std::optional<TakenFlag> flag = TakenIn(reply, count))
      takes->taken[flag_id].push_back(std::move(*flag));
  };
  Js reply(ReadMailbox(flag_id, TakeFlagScript(Utf8(flag_id), params), std::move(late)));
  if (!reply) return std::nullopt;
  return TakenIn(reply.get(), param_ids.size());
}

void WebKitPage::MarkCommandEnded(const std::string& flag_id) {
  // The flag keeps its state, so what the adapter knows of it stays true.
  Write(MarkEndedScript(Utf8(flag_id)));
}

// ---------------------------------------------------------------- elements

bool WebKitPage::FindElement(const std::string& id) {
  Js reply(Read(FindElementScript(Utf8(id))));
  return reply && jsc_value_is_boolean(reply.get()) && jsc_value_to_boolean(reply.get());
}

std::optional<GbkText> WebKitPage::ElementHtml(const std::string& id) {
  Js reply(Read(ElementHtmlScript(Utf8(id))));
  return reply ? Wrapped(GbkOf(reply.get())) : std::nullopt;
}

void WebKitPage::SetElementValue(const std::string& id, const GbkText& value) {
  Forget(id);  // read what was written, not what was known before
  Write(SetValueScript(Utf8(id), Utf8(value)));
}

void WebKitPage::SetElementHtml(const std::string& id, const GbkText& html) {
  Write(SetHtmlScript(Utf8(id), Utf8(html)));
}

void WebKitPage::PrependElementHtml(const std::string& id, const GbkText& html) {
  Write(PrependHtmlScript(Utf8(id), Utf8(html)));
}

void WebKitPage::ShowElement(const std::string& id, bool visible) {
  Write(SetStyleScript(Utf8(id), "display", visible ? "block" : "none"));
}

void WebKitPage::SetElementWidth(const std::string& id, const std::string& css_width) {
  Write(SetStyleScript(Utf8(id), "width", Utf8(css_width)));
}

void WebKitPage::CallPageFunction(const std::string& name, const std::vector<ScriptArg>& args) {
  std::vector<std::string> literals;
  literals.reserve(args.size());
  for (const ScriptArg& a : args)
    literals.push_back(a.is_number ? std::to_string(a.number) : JsonQuote(Utf8(a.text)));
  Write(CallFunctionScript(Utf8(name), literals));
}

std::vector<Page::TableRow> WebKitPage::TableRows(const std::string& table_id) {
  std::vector<TableRow> rows;
  Js reply(Read(TableRowsScript(Utf8(table_id))));
  unsigned n = Length(reply.get());
  for (unsigned r = 0; r < n; ++r) {
    Js row = Item(reply.get(), r);
    unsigned cells = Length(row.get());
    if (cells < 3) continue;
    TableRow out;
    Js has = Item(row.get(), 0);
    Js checked = Item(row.get(), 1);
    Js value = Item(row.get(), 2);
    out.has_check_box = jsc_value_to_boolean(has.get());
    out.checked = jsc_value_to_boolean(checked.get());
    out.check_box_value = GbkText(GbkOf(value.get()).value_or(""));
    for (unsigned c = 3; c < cells; ++c) {
      Js cell = Item(row.get(), c);
      out.cells.push_back(GbkText(GbkOf(cell.get()).value_or("")));
    }
    rows.push_back(std::move(out));
  }
  return rows;
}

std::string WebKitPage::TableTicks(const std::string& table_id) {
  ++stats_.tick_reads;
  known_ticks_.erase(table_id);
  Js reply(Read(TableTicksScript(Utf8(table_id))));
  if (Length(reply.get()) < 3) return "";
  Js ticks = Item(reply.get(), 2);
  std::optional<std::string> text = Text(ticks.get());
  if (text && Current(reply.get())) known_ticks_[table_id] = g_get_monotonic_time();
  return text.value_or("");
}

bool WebKitPage::TableTicksMayHaveChanged(const std::string& table_id) {
  auto it = known_ticks_.find(table_id);
  return it == known_ticks_.end() || g_get_monotonic_time() - it->second > kTrustLimitUs;
}

// ---------------------------------------------------------------- signals

void WebKitPage::OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* message,
                           gpointer self) {
  static_cast<WebKitPage*>(self)->Message(webkit_javascript_result_get_js_value(message));
}

void WebKitPage::Message(JSCValue* message) {
  ++stats_.messages;
  if (!message || !jsc_value_is_object(message)) return;
  Js token = Property(message, "d");
  Js count = Property(message, "s");
  std::optional<std::string> doc = Text(token.get());
  if (!doc) return;
  auto n = static_cast<long long>(jsc_value_to_double(count.get()));
  // The fields named: "f" lists those that changed together; "i" names one field, or a
  // table whose ticks changed ("t").
  std::vector<std::string> fields;
  Js list = Property(message, "f");
  for (unsigned k = 0, len = Length(list.get()); k < len; ++k) {
    Js item = Item(list.get(), k);
    if (std::optional<std::string> id = GbkOf(item.get())) fields.push_back(std::move(*id));
  }
  Js id = Property(message, "i");
  std::optional<std::string> named = GbkOf(id.get());
  Js table = Property(message, "t");
  const bool ticks = named && jsc_value_is_number(table.get());
  if (named && !ticks) fields.push_back(*named);
  Js ready = Property(message, "r");
  Js failed = Property(message, "x");
  const bool was_ready = document_ready_ && !token_.empty();
  bool all_changed = false;
  if (!named && fields.empty() && *doc != token_) {  // a document starts
    token_ = *doc;
    count_ = n;
    watcher_failed_ = false;
    ForgetAll();
  } else if (*doc == token_ && !jsc_value_is_undefined(failed.get())) {
    // The page broke the watcher: from now on every mailbox read asks the page.
    Log("seo5: page: the mailbox watcher failed in this document; every poll asks the page");
    watcher_failed_ = true;
    count_ = n;
    ForgetAll();
    all_changed = true;
  } else {
    if (*doc != token_) return;        // an earlier document's
    if (n != count_ + 1) ForgetAll();  // one missing, or out of order
    count_ = n;
    if (ticks) known_ticks_.erase(*named);
    for (const std::string& f : fields) Forget(f);
  }
  document_ready_ = jsc_value_is_boolean(ready.get()) && jsc_value_to_boolean(ready.get());
  if (!on_fields_changed_) return;
  // Passed a copy: the call may replace the function.
  FieldsChanged changed = on_fields_changed_;
  if ((document_ready_ && !was_ready) || all_changed)
    changed({});  // a document is there to be read: any field may hold a request
  else if (!fields.empty())
    changed(fields);
}

void WebKitPage::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* page = static_cast<WebKitPage*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) page->committed_ = true;
  if (event != WEBKIT_LOAD_FINISHED) page->ForgetAll();
}

void WebKitPage::OnLoadingChanged(GObject*, GParamSpec*, gpointer self) {
  // The view counts as loading as soon as a load is asked for, before the load "starts":
  // from here on only a document that comes later may end the wait.
  auto* page = static_cast<WebKitPage*>(self);
  if (!webkit_web_view_is_loading(page->view_)) return;
  page->token_at_load_start_ = page->token_;
  page->committed_ = false;
}

void WebKitPage::OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer self) {
  auto* page = static_cast<WebKitPage*>(self);
  Log("seo5: page: the web process ended (reason " + std::to_string(static_cast<int>(reason)) +
      ")");
  page->token_.clear();
  page->ForgetAll();
}

}  // namespace seo5::gtk
