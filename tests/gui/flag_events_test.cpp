// Flags by event, the pollers as a safety net: the real Console behind the eight pollers
// on a WebKit page, with the page adapter's word about changed fields poking them as the
// main window wires it. Each path takes every request on its own (the watcher with no
// timer at all; the timers with no watcher, or with a watcher whose word never arrives),
// and hostile pages (a flood of raises, a form replaced in a loop, setters of the page's
// own, broken built-ins) get one command per raise, a window that keeps handling events,
// and no script error in the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "gtk/pollers.h"
#include "page_fixture.h"
#include "recording_ui.h"

namespace seo5::testing {
namespace {

// The flags whose commands need no network: the click estimate and the four batch ones,
// whose handlers the tests provide.
const std::vector<std::string> kFlags = {"szs", "Gx_ZiRan", "Gx_Xg", "Gx_SugZiRan", "ExeType"};

// The mailbox, with a request raised in the markup (taken once the page is parsed), and
// the means to raise flags in every way a page can. The page counts what it raised, and
// every script error that reaches it.
constexpr char kConsole[] = R"(<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<div id="box">
<input type="hidden" id="szs" value="1">
<input type="hidden" id="FirstPM" value="3">
<input type="hidden" id="zhishu" value="1000">
<input type="hidden" id="DayNum" value="">
<input type="hidden" id="Gx_ZiRan" value="0">
<input type="text" id="Gx_Xg" value="0" style="display: none">
<input type="hidden" id="Gx_SugZiRan" value="0">
<input type="hidden" id="Id" value="7">
<input type="hidden" id="ExeType" value="0">
</div>
<iframe id="other" src="about:blank"></iframe>
<script>
var errors = [];
window.addEventListener('error', function (e) { errors.push(String(e.message)); });
window.addEventListener('unhandledrejection', function (e) {
  errors.push('rejection ' + e.reason);
});
var ids = ['szs', 'Gx_ZiRan', 'Gx_Xg', 'Gx_SugZiRan', 'ExeType'];
var raised = {szs: 1, Gx_ZiRan: 0, Gx_Xg: 0, Gx_SugZiRan: 0, ExeType: 0};
function F(id) { return document.getElementById(id); }
// The value accessor of another frame: nothing the client put in this page sees it run.
var bare = Object.getOwnPropertyDescriptor(
    document.getElementById('other').contentWindow.HTMLInputElement.prototype, 'value');
// A setter of the page's own on the field, which writes through the bare one; it counts
// every write it is given (the client's take included).
var own_writes = 0, own_sets = {};
function ownSetter(e) {
  var set = function (v) { own_writes++; bare.set.call(this, v); };
  own_sets[e.id] = set;
  Object.defineProperty(e, 'value', {configurable: true, enumerable: true,
    get: function () { return bare.get.call(this); }, set: set});
}
// Whether something has put its own setter around each of the page's.
function ownSettersWrapped() {
  return ids.every(function (id) {
    var d = Object.getOwnPropertyDescriptor(F(id), 'value');
    return d && d.set !== own_sets[id];
  });
}
var ways = [
  function (e) { e.value = '1'; },
  function (e) { e.setAttribute('value', '1'); },
  function (e) {
    var n = document.createElement('input');
    n.type = 'hidden'; n.id = e.id; n.value = '1'; e.replaceWith(n);
  },
  function (e) { e.outerHTML = '<input type="hidden" id="' + e.id + '" value="1">'; },
  function (e) { bare.set.call(e, '1'); e.dispatchEvent(new Event('input', {bubbles: true})); },
  function (e) { bare.set.call(e, '1'); e.dispatchEvent(new Event('change', {bubbles: true})); },
  function (e) { ownSetter(e); e.value = '1'; },
];
// Raises every flag at once, flag i in way (i + round); a flag still up is left alone.
function raiseAll(round) {
  ids.forEach(function (id, i) {
    var e = F(id);
    if (e.value !== '0') return;
    ways[(i + round) % ways.length](e);
    if (F(id).value !== '1') F(id).value = '1';
    raised[id]++;
  });
}
function quiet() { return ids.every(function (id) { return F(id).value === '0'; }); }
</script>
</body></html>)";

// The page as the console sees it, counting the requests taken, in order.
class CountingPage : public Page {
 public:
  explicit CountingPage(Page& page) : page_(page) {}
  bool Busy() override { return page_.Busy(); }
  bool FindMailboxField(const std::string& id) override { return page_.FindMailboxField(id); }
  std::optional<TakenFlag> TakeCommandFlag(const std::string& flag_id,
                                           const std::vector<std::string>& param_ids) override {
    looked_.insert(flag_id);
    std::optional<TakenFlag> taken = page_.TakeCommandFlag(flag_id, param_ids);
    if (taken) {
      ++taken_[flag_id];
      order_.push_back(flag_id);
    }
    return taken;
  }
  void MarkCommandEnded(const std::string& flag_id) override { page_.MarkCommandEnded(flag_id); }
  std::optional<GbkText> ReadFieldValue(const std::string& id) override {
    looked_.insert(id);
    return page_.ReadFieldValue(id);
  }
  void SetFieldValue(const std::string& id, const GbkText& value) override {
    page_.SetFieldValue(id, value);
  }
  bool FindElement(const std::string& id) override { return page_.FindElement(id); }
  void SetElementValue(const std::string& id, const GbkText& value) override {
    page_.SetElementValue(id, value);
  }
  void SetElementHtml(const std::string& id, const GbkText& html) override {
    page_.SetElementHtml(id, html);
  }
  std::optional<GbkText> ElementHtml(const std::string& id) override {
    return page_.ElementHtml(id);
  }
  void PrependElementHtml(const std::string& id, const GbkText& html) override {
    page_.PrependElementHtml(id, html);
  }
  void ShowElement(const std::string& id, bool visible) override { page_.ShowElement(id, visible); }
  void SetElementWidth(const std::string& id, const std::string& css_width) override {
    page_.SetElementWidth(id, css_width);
  }
  void CallPageFunction(const std::string& name, const std::vector<ScriptArg>& args) override {
    page_.CallPageFunction(name, args);
  }
  std::vector<TableRow> TableRows(const std::string& table_id) override {
    return page_.TableRows(table_id);
  }
  std::string TableTicks(const std::string& table_id) override {
    return page_.TableTicks(table_id);
  }
  bool TableTicksMayHaveChanged(const std::string& table_id) override {
    return page_.TableTicksMayHaveChanged(table_id);
  }

  std::map<std::string, int> taken_;
  std::vector<std::string> order_;
  std::set<std::string> looked_;  // mailbox fields a poller has looked at

 private:
  Page& page_;
};

// How the requests reach the console in a test.
struct Path {
  const char* name;
  bool watcher;         // the adapter installs its watcher in the page
  int interval_ms;      // the pollers' timer; 0: none, only the watcher's word
  bool word_swallowed;  // a script of the page's swallows every message about a field
};

class FlagEventsTest : public PageFixture {
 protected:
  void Start(const Path& path, const std::string& html = kConsole) {
    Serve("/console", html);
    if (path.word_swallowed) SwallowFieldMessages();
    MakePage(gtk::WebKitPage::Options{2000, path.watcher});
    counting_ = std::make_unique<CountingPage>(*page_);
    console_ = std::make_unique<Console>(*counting_, ui_);
    for (Poller p : {Poller::kTmr2, Poller::kTmr3, Poller::kTmrSugZr}) {
      console_->SetBatchHandler(p, [this, p](Page& page, Ui&, const std::string& id) {
        EXPECT_EQ(id, "7");
        Batch(p, page);
      });
    }
    console_->SetBatchHandler(Poller::kTmr6, [this](Page& page, Ui&, const std::string& mode) {
      modes_.push_back(mode);
      counting_->order_.push_back("ExeType");
      page.SetFieldValue("ExeType", GbkText("0"));
    });
    MakePollers(path.interval_ms);
    ASSERT_TRUE(Load("/console"));
  }
  // As the main window wires them, with a timer of `interval_ms` (0: none).
  void MakePollers(int interval_ms) {
    pollers_.reset();
    pollers_ = std::make_unique<gtk::Pollers>([this](Poller p) { console_->Tick(p); },
                                              [this] { return page_->ReadWaiting(); }, interval_ms);
    page_->OnFieldsChanged(
        [this](const std::vector<std::string>& ids) { pollers_->PokeFields(ids); });
    pollers_->Enable();
  }
  void TearDown() override {
    if (console_) console_->Stop();
    pollers_.reset();
    console_.reset();
    counting_.reset();
    PageFixture::TearDown();
  }

  // A batch command: counted, and the page told that it ended. A test may make it pump.
  virtual void Batch(Poller p, Page& page) {
    ++batches_[p];
    page.MarkCommandEnded(FactsOf(p).flag);
  }

  // Installed before the adapter's watcher, so that it sees the handler first: every
  // message that names fields is dropped; the document's own messages still go.
  void SwallowFieldMessages() {
    WebKitUserScript* drop = webkit_user_script_new(
        "(function(){var h=window.webkit.messageHandlers.seo5mailbox,"
        "P=Object.getPrototypeOf(h),post=P.postMessage;window.swallowed=0;"
        "P.postMessage=function(m){if(m&&m.f){window.swallowed++;return;}"
        "return post.call(this,m);};})();",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
        nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view_->view()),
                                           drop);
    webkit_user_script_unref(drop);
  }

  // Requests taken, by flag: the batch handlers' and account job's runs, and the takes of
  // "szs" (the click estimate).
  std::map<std::string, int> Taken() {
    std::map<std::string, int> taken;
    taken["szs"] = counting_->taken_["szs"];
    for (Poller p : {Poller::kTmr2, Poller::kTmr3, Poller::kTmrSugZr})
      taken[FactsOf(p).flag] = batches_[p];
    taken["ExeType"] = static_cast<int>(modes_.size());
    return taken;
  }
  std::map<std::string, int> Raised() {
    std::map<std::string, int> raised;
    for (const std::string& flag : kFlags) raised[flag] = std::stoi(Json("raised['" + flag + "']"));
    return raised;
  }
  bool AllTaken(int timeout_ms) {
    return RunUntil([&] { return Taken() == Raised() && Json("quiet()") == "true"; }, timeout_ms);
  }
  // Every flag's poller has looked at the page (so the watcher has noted every flag).
  bool AllLooked(int timeout_ms) {
    return RunUntil(
        [&] {
          return std::all_of(kFlags.begin(), kFlags.end(),
                             [&](const std::string& f) { return counting_->looked_.count(f) > 0; });
        },
        timeout_ms);
  }

  RecordingUi ui_;
  std::unique_ptr<CountingPage> counting_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<gtk::Pollers> pollers_;
  std::map<Poller, int> batches_;
  std::vector<std::string> modes_;
};

// ---------------------------------------------------------------- each path on its own

class FlagPathTest : public FlagEventsTest, public ::testing::WithParamInterface<Path> {};

// Three rounds, every flag raised at once in each, each flag in another way every round:
// every way a page raises a flag is taken on this path alone, exactly once.
TEST_P(FlagPathTest, EveryRequestIsTakenOnceOnThisPathAlone) {
  const Path& path = GetParam();
  Start(path);
  // The request in the markup, taken once the page is parsed.
  ASSERT_TRUE(AllTaken(30000)) << "the markup's request";
  for (int round = 0; round < 3; ++round) {
    Json("raiseAll(" + std::to_string(round) + ")");
    // The watcher's word comes at once; the timers find a request within a second, or,
    // when the word is lost, within the five seconds after which the adapter asks the
    // page whatever it believes.
    ASSERT_TRUE(AllTaken(60000)) << "round " << round;
  }
  RunFor(600);  // a request taken twice would show now
  std::map<std::string, int> raised = Raised();
  EXPECT_EQ(Taken(), raised);
  EXPECT_EQ(raised.at("szs"), 4);
  EXPECT_EQ(raised.at("Gx_ZiRan"), 3);
  EXPECT_EQ(std::vector<std::string>(modes_.size(), "1"), modes_);
  EXPECT_EQ(Json("errors"), "[]");
  EXPECT_TRUE(ui_.boxes.empty());
  // The click estimate ran: its result is in the page.
  EXPECT_NE(Text("F('DayNum').value"), "");
  if (path.word_swallowed) {
    EXPECT_GT(std::stoi(Json("window.swallowed")), 0);
  }
  if (!path.watcher) {
    EXPECT_EQ(page_->stats().messages, 0);
    EXPECT_EQ(Json("typeof window.__seo5_mailbox"), "\"undefined\"");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FlagPathTest,
    ::testing::Values(Path{"WatcherOnly", true, 0, false},
                      Path{"PollersWithoutWatcher", false, kPollerIntervalMs, false},
                      Path{"PollersWhileTheWordIsLost", true, kPollerIntervalMs, true}),
    [](const ::testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- order and re-entry

// Flags raised together are taken in the pollers' order, whatever order the page raised
// them in.
TEST_F(FlagEventsTest, FlagsRaisedTogetherAreTakenInPollerOrder) {
  Start(Path{"WatcherOnly", true, 0, false});
  ASSERT_TRUE(AllTaken(30000));
  ASSERT_TRUE(AllLooked(30000));
  counting_->order_.clear();
  Json(
      "['ExeType', 'Gx_SugZiRan', 'szs', 'Gx_Xg', 'Gx_ZiRan'].forEach(function (id) {"
      "  F(id).value = '1'; raised[id]++; })");
  ASSERT_TRUE(AllTaken(30000));
  EXPECT_EQ(counting_->order_,
            (std::vector<std::string>{"Gx_ZiRan", "Gx_Xg", "szs", "Gx_SugZiRan", "ExeType"}));
}

// A batch command that pumps events while the page raises its flag again: the command is
// never re-entered, and the request raised meanwhile is taken as soon as it has ended,
// with no timer to find it.
class ReentryTest : public FlagEventsTest {
 protected:
  void Batch(Poller p, Page& page) override {
    ++depth_;
    max_depth_ = std::max(max_depth_, depth_);
    if (p == Poller::kTmr2 && ++runs_ == 1) {
      long long messages = page_->stats().messages;
      Json("F('Gx_ZiRan').value = '1', raised.Gx_ZiRan++");
      // The watcher's word arrives while this command waits ...
      EXPECT_TRUE(RunUntil([&] { return page_->stats().messages > messages; }, 10000));
      RunFor(300);  // ... and time enough for a nested run, if one were coming
    }
    FlagEventsTest::Batch(p, page);
    --depth_;
  }
  int depth_ = 0, max_depth_ = 0, runs_ = 0;
};

TEST_F(ReentryTest, ACommandIsNeverReenteredAndWhatWaitedIsTakenWhenItEnds) {
  Start(Path{"WatcherOnly", true, 0, false});
  ASSERT_TRUE(AllTaken(30000));
  ASSERT_TRUE(AllLooked(30000));
  Json("F('Gx_ZiRan').value = '1', raised.Gx_ZiRan++");
  ASSERT_TRUE(AllTaken(30000));
  RunFor(300);
  EXPECT_EQ(batches_[Poller::kTmr2], 2);
  EXPECT_EQ(max_depth_, 1);
  EXPECT_EQ(Taken(), Raised());
}

// ---------------------------------------------------------------- hostile pages

// Counts the firings of a source below the window's drawing priority: it runs only while
// nothing more urgent is ready, so it stops if the flags starve the main loop.
class Probe {
 public:
  Probe() {
    id_ = g_timeout_add_full(
        G_PRIORITY_HIGH_IDLE + 20, 10,
        [](gpointer n) -> gboolean {
          ++*static_cast<int*>(n);
          return G_SOURCE_CONTINUE;
        },
        &fired_, nullptr);
  }
  ~Probe() { g_source_remove(id_); }
  int fired() const { return fired_; }

 private:
  guint id_;
  int fired_ = 0;
};

// The page keeps writing "1" into two flags as fast as it can (many writes a task, tasks
// back to back), and counts a raise only when the flag was not up already. Also replaces
// the whole form in a loop, carrying each field's value over (or raising it).
constexpr char kFlood[] = R"(
<script>
var flooding = true, writes = 0;
var loop = new MessageChannel();
loop.port1.onmessage = function () {
  for (var k = 0; k < 50; k++) {
    ['szs', 'Gx_ZiRan'].forEach(function (id) {
      var e = F(id);
      if (e.value !== '1') raised[id]++;
      e.value = '1';
      writes++;
    });
  }
  if (flooding) loop.port2.postMessage(0);
};
function flood() { flooding = true; loop.port2.postMessage(0); }
var replacing = true, replaced = 0;
function replaceLoop() {
  var box = F('box'), html = '';
  ['szs', 'FirstPM', 'zhishu', 'DayNum', 'Gx_ZiRan', 'Gx_Xg', 'Gx_SugZiRan', 'Id', 'ExeType']
    .forEach(function (id) {
      var v = F(id).value;
      if ((id === 'Gx_Xg' || id === 'szs') && v !== '1' && replaced % 3 === 0) {
        v = '1';
        raised[id]++;
      }
      html += '<input type="hidden" id="' + id + '" value="' + v + '">';
    });
  box.innerHTML = html;
  replaced++;
  if (replacing) setTimeout(replaceLoop, 0);
}
</script>)";

std::string WithScript(const char* script) {
  std::string html = kConsole;
  html.insert(html.rfind("</body>"), script);
  return html;
}

TEST_F(FlagEventsTest, FloodOfRaisesGetsOneCommandPerRaiseAndTheWindowAnswers) {
  Start(Path{"Client", true, kPollerIntervalMs, false}, WithScript(kFlood));
  ASSERT_TRUE(AllTaken(30000));
  Probe probe;
  Json("flood()");
  // Many commands run, and events below the drawing priority still get their turn.
  EXPECT_TRUE(RunUntil(
      [&] {
        return probe.fired() >= 30 && counting_->taken_["szs"] >= 20 &&
               batches_[Poller::kTmr2] >= 20;
      },
      60000))
      << "probe " << probe.fired() << ", szs " << counting_->taken_["szs"] << ", Gx_ZiRan "
      << batches_[Poller::kTmr2];
  Json("flooding = false");
  ASSERT_TRUE(AllTaken(30000));
  RunFor(600);
  EXPECT_EQ(Taken(), Raised());
  EXPECT_GT(std::stoi(Json("writes")), 1000);
  EXPECT_EQ(Json("errors"), "[]");
}

TEST_F(FlagEventsTest, FormReplacedInALoopGetsOneCommandPerRaise) {
  Start(Path{"Client", true, kPollerIntervalMs, false}, WithScript(kFlood));
  ASSERT_TRUE(AllTaken(30000));
  Probe probe;
  Json("replaceLoop()");
  EXPECT_TRUE(RunUntil(
      [&] {
        return probe.fired() >= 30 && counting_->taken_["szs"] >= 10 &&
               batches_[Poller::kTmr3] >= 10;
      },
      60000))
      << "probe " << probe.fired() << ", szs " << counting_->taken_["szs"] << ", Gx_Xg "
      << batches_[Poller::kTmr3];
  Json("replacing = false");
  ASSERT_TRUE(AllTaken(30000));
  RunFor(600);
  EXPECT_EQ(Taken(), Raised());
  EXPECT_GT(std::stoi(Json("replaced")), 30);
  EXPECT_EQ(Json("errors"), "[]");
}

// A page that stops every timer it can find stops the watcher's slow look too; a flag
// then raised in a way no setter, event or mutation shows goes unseen by the watcher,
// and the pollers find it once the adapter checks what it believes.
TEST_F(FlagEventsTest, WhatTheWatcherMissesThePollersFind) {
  Start(Path{"Client", true, kPollerIntervalMs, false});
  ASSERT_TRUE(AllTaken(30000));
  ASSERT_TRUE(AllLooked(30000));
  Json("(function () { for (var i = 1; i < 100000; i++) clearInterval(i); })()");
  for (int round = 0; round < 2; ++round) {
    Json("bare.set.call(F('Gx_Xg'), '1'), raised.Gx_Xg++");
    ASSERT_TRUE(AllTaken(60000)) << "round " << round;
  }
  EXPECT_EQ(Taken(), Raised());
  EXPECT_EQ(Json("errors"), "[]");
}

// The page defines setters of its own on every flag field, which bypass whatever the
// client put on the prototypes: once a read has noted the fields, the watcher has put its
// own around them, runs them (the page sees every write, the client's takes included)
// and tells, with no timer to help (for the text field "Gx_Xg" its setter is the only
// way to learn of the write). Then the page breaks built-ins that the watcher leans on
// and redefines its setters before every raise: the watcher falls silent without a
// single error in the page, and the timers take over.
TEST_F(FlagEventsTest, SettersOfThePagesOwnAndBrokenBuiltInsLeakNoError) {
  Start(Path{"Client", true, kPollerIntervalMs, false});
  ASSERT_TRUE(AllTaken(30000));
  Json("ids.forEach(function (id) { ownSetter(F(id)); })");
  // The adapter's recheck notes every field again, within its five seconds.
  ASSERT_TRUE(RunUntil([&] { return Json("ownSettersWrapped()") == "true"; }, 60000));
  MakePollers(0);
  for (int round = 0; round < 3; ++round) {
    Json("ids.forEach(function (id) { F(id).value = '1'; raised[id]++; })");
    ASSERT_TRUE(AllTaken(30000)) << "round " << round;
  }
  // Every raise and every take of the five flags went through the page's setters.
  EXPECT_GE(std::stoi(Json("own_writes")), 3 * 2 * 5);

  MakePollers(kPollerIntervalMs);
  Json("Map.prototype.forEach = function () { throw new Error('forEach broken'); }");
  Json("WeakSet.prototype.has = function () { throw new Error('has broken'); }");
  for (int round = 0; round < 3; ++round) {
    Json("ids.forEach(function (id) { ownSetter(F(id)); F(id).value = '1'; raised[id]++; })");
    ASSERT_TRUE(AllTaken(60000)) << "broken round " << round;
  }
  RunFor(600);
  EXPECT_EQ(Taken(), Raised());
  EXPECT_EQ(Json("errors"), "[]");
  EXPECT_TRUE(ui_.boxes.empty());
}

}  // namespace
}  // namespace seo5::testing
