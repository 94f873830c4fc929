// The mailbox watcher spares idle round trips but never costs a request: the page raises
// flags in bursts and one at a time, in every way a page script can, during load and
// after a reload, and eight pollers must take each request exactly once.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gtk/pollers.h"
#include "page_fixture.h"

namespace seo5::testing {
namespace {

// The console's mailbox, with three requests raised in the markup and one by a script
// while the page loads.
constexpr char kMailbox[] = R"(<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<input type="hidden" id="sb" value="1">
<input type="hidden" id="nxlsb" value="0">
<input type="hidden" id="sugsb" value="0">
<input type="hidden" id="szs" value="0">
<input type="hidden" id="Gx_ZiRan" value="0">
<textarea id="Gx_Xg">1</textarea>
<span><input type="hidden" id="Gx_SugZiRan" value="0"></span>
<input type="hidden" id="ExeType" value="3">
<script>
var ids = ['sb', 'nxlsb', 'sugsb', 'szs', 'Gx_ZiRan', 'Gx_Xg', 'Gx_SugZiRan'];
var raised = {sb: 1, nxlsb: 0, sugsb: 0, szs: 0, Gx_ZiRan: 0, Gx_Xg: 1, Gx_SugZiRan: 0};
var modes = ['3'];
function F(id) { return document.getElementById(id); }
F('szs').value = '1';
raised.szs = 1;

// Every way a script can raise an input's value, and a textarea's; setRangeText is one
// the watcher does not see: the adapter's recheck of what it trusts finds it.
var inputWays = [
  function (e) { e.value = '1'; },
  function (e) { e.setAttribute('value', '1'); },
  function (e) {
    var n = document.createElement('input');
    n.type = 'hidden'; n.id = e.id; n.value = '1'; e.replaceWith(n);
  },
  function (e) { e.outerHTML = '<input type="hidden" id="' + e.id + '" value="1">'; },
  function (e) { e.defaultValue = '1'; },
];
var textareaWays = [
  function (e) { e.value = '1'; },
  function (e) { e.setRangeText('1', 0, e.value.length, 'end'); },
  function (e) { e.outerHTML = '<textarea id="' + e.id + '">1</textarea>'; },
];

var rounds = 0, step = 0;
function finished() {
  for (var i = 0; i < ids.length; i++) if (raised[ids[i]] < rounds) return false;
  return modes.length >= rounds;
}
function quiet() {
  for (var i = 0; i < ids.length; i++) if (F(ids[i]).value !== '0') return false;
  return F('ExeType').value === '0';
}
function tick() {
  var burst = step++ % 4 === 0;
  ids.forEach(function (id) {
    var e = F(id);
    if (raised[id] >= rounds || e.value !== '0') return;
    if (!burst && Math.random() < 0.5) return;
    var ways = e.localName === 'textarea' ? textareaWays : inputWays;
    ways[raised[id] % ways.length](e);
    if (F(id).value !== '1') F(id).value = '1';  // a way that does not apply any more
    raised[id]++;
  });
  var x = F('ExeType');
  if (modes.length < rounds && x.value === '0' && (burst || Math.random() < 0.5)) {
    var m = String(1 + Math.floor(Math.random() * 4));
    x.value = m;
    modes.push(m);
  }
  if (!finished()) setTimeout(tick, Math.floor(Math.random() * 60));
}
function start(n) { rounds = n; tick(); }
</script>
</body></html>)";

const std::map<Poller, std::string> kFlags = {
    {Poller::kTmr1, "sb"},      {Poller::kTmr2, "Gx_ZiRan"},        {Poller::kTmr3, "Gx_Xg"},
    {Poller::kTmr4, "szs"},     {Poller::kTmrSugZr, "Gx_SugZiRan"}, {Poller::kTmr5, "sugsb"},
    {Poller::kTmrNxl, "nxlsb"},
};

// The adapter makes a real read at least this often even when it trusts what it knows.
constexpr gint64 kTrustLimitUs = 5 * G_USEC_PER_SEC;

class MailboxWatchTest : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    Serve("/console", kMailbox);
    MakePage();
    MakePollers();
  }
  // As the main window wires them, at the tenth of a second that these tests of the
  // adapter's idle reads were written for.
  void MakePollers() {
    pollers_ = std::make_unique<gtk::Pollers>([this](Poller p) { Tick(p); },
                                              [this] { return page_->ReadWaiting(); }, 100);
    page_->OnFieldsChanged(
        [this](const std::vector<std::string>& ids) { pollers_->PokeFields(ids); });
  }
  void TearDown() override {
    pollers_.reset();
    PageFixture::TearDown();
  }

  // What the console's pollers do with the mailbox, counted.
  void Tick(Poller poller) {
    if (page_->Busy()) return;
    if (poller == Poller::kTmr6) {
      std::optional<GbkText> mode = page_->ReadFieldValue("ExeType");
      if (!mode || mode->bytes == "0") return;
      modes_.push_back(mode->bytes);
      page_->SetElementValue("ExeType", GbkText("0"));
      return;
    }
    const std::string& flag = kFlags.at(poller);
    if (page_->TakeCommandFlag(flag, {"nxlsb", "nowhere"})) ++taken_[flag];
  }

  // Waits until the page has raised all it means to and every request is taken.
  bool Settle() {
    return RunUntil([&] { return Json("finished() && quiet()") == "true"; }, 30000);
  }

  std::map<std::string, int> Raised() {
    std::map<std::string, int> raised;
    for (const auto& [poller, flag] : kFlags)
      raised[flag] = std::stoi(Json("raised['" + flag + "']"));
    return raised;
  }
  std::string PageModes() { return Json("modes.join(',')"); }
  std::string TakenModes() {
    std::string s;
    for (const std::string& m : modes_) s += (s.empty() ? "" : ",") + m;
    return "\"" + s + "\"";
  }

  // Handles events until the pollers have had `answers` more mailbox reads answered without
  // a round trip (every poller has looked at the page since whatever came before, and
  // found nothing to ask it again), however long a loaded machine takes for that.
  bool AnsweredHere(long long answers) {
    long long until = page_->stats().answered_here + answers;
    return RunUntil([&] { return page_->stats().answered_here >= until; }, 30000);
  }
  // The round trips while `answers` idle reads are answered, less those the trust limit
  // allows for the time that took.
  long long RoundTripsBeyondTheTrustLimit(long long answers) {
    gtk::WebKitPage::Stats before = page_->stats();
    gint64 start = g_get_monotonic_time();
    EXPECT_TRUE(AnsweredHere(answers));
    long long allowed = (g_get_monotonic_time() - start) / kTrustLimitUs + 1;
    return page_->stats().round_trips - before.round_trips - allowed;
  }

  std::unique_ptr<gtk::Pollers> pollers_;
  std::map<std::string, int> taken_;
  std::vector<std::string> modes_;
};

TEST_F(MailboxWatchTest, EveryRequestIsTakenExactlyOnce) {
  pollers_->Enable();
  ASSERT_TRUE(Load("/console"));
  Json("start(12)");
  ASSERT_TRUE(Settle());

  RunFor(600);  // a request taken twice would show now
  EXPECT_EQ(taken_, Raised());
  EXPECT_EQ(TakenModes(), PageModes());
  EXPECT_EQ(Raised().at("Gx_Xg"), 12);
  // (Each is taken at once on the watcher's word, or, for the textarea's setRangeText
  // that the watcher does not see, by the adapter's recheck within the trust limit;
  // Settle bounds the wait.)

  // A reload brings the markup's requests back; they are new requests.
  std::map<std::string, int> before = taken_;
  size_t modes_before = modes_.size();
  ASSERT_TRUE(view_->Reload());
  ASSERT_TRUE(RunUntil([&] { return Json("quiet()") == "true"; }, 10000));
  RunFor(600);
  for (const auto& [poller, flag] : kFlags) {
    bool in_markup = flag == "sb" || flag == "Gx_Xg" || flag == "szs";
    EXPECT_EQ(taken_[flag] - before[flag], in_markup ? 1 : 0) << flag;
  }
  ASSERT_EQ(modes_.size(), modes_before + 1);
  EXPECT_EQ(modes_.back(), "3");
}

TEST_F(MailboxWatchTest, IdlePollersAskThePageAlmostNever) {
  pollers_->Enable();
  ASSERT_TRUE(Load("/console"));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(AnsweredHere(16));
  // About twenty rounds of eight ticks; at most the one read in five seconds that checks
  // the count.
  EXPECT_LE(RoundTripsBeyondTheTrustLimit(160), 0);
  // A raised flag is still taken at once.
  Json("F('sb').value = '1'");
  EXPECT_TRUE(RunUntil([&] { return taken_["sb"] == 2; }, 10000));
}

TEST_F(MailboxWatchTest, MissingWatcherMessageMeansAskingThePage) {
  pollers_->Enable();
  ASSERT_TRUE(Load("/console"));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(AnsweredHere(16));
  long long before = page_->stats().round_trips;
  // A message that skips a number: something was lost, so nothing known is trusted.
  Json(
      "window.webkit.messageHandlers.seo5mailbox.postMessage("
      "{d: window.__seo5_mailbox.note('sb')[0], s: 1e6, i: 'other'})");
  EXPECT_TRUE(RunUntil([&] { return page_->stats().round_trips - before >= 8; }, 10000));
  // And trust comes back afterwards.
  ASSERT_TRUE(AnsweredHere(16));
  EXPECT_LE(RoundTripsBeyondTheTrustLimit(80), 0);
}

// A message lost without trace (none comes after it to show the gap in the count): only
// the real read that the adapter makes at least every five seconds finds the request.
TEST_F(MailboxWatchTest, LostWatcherMessageCostsAtMostTheTrustLimit) {
  // Runs before the watcher, which takes the handler's post when the document starts: the
  // first message about "sb" never reaches the native side.
  WebKitUserScript* drop = webkit_user_script_new(
      "(function(){var h=window.webkit.messageHandlers.seo5mailbox,"
      "P=Object.getPrototypeOf(h),post=P.postMessage;window.dropped=0;"
      "P.postMessage=function(m){"
      "if(m&&m.f&&m.f.indexOf('sb')>=0&&!window.dropped){window.dropped=1;return;}"
      "return post.call(this,m);};})();",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
      nullptr);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_->view());
  // The adapter's watcher goes after it.
  page_.reset();
  webkit_user_content_manager_add_script(content, drop);
  webkit_user_script_unref(drop);
  MakePage();
  MakePollers();
  pollers_->Enable();
  ASSERT_TRUE(Load("/console"));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(AnsweredHere(16));
  ASSERT_EQ(taken_["sb"], 1);

  Json("F('sb').value = '1'");
  // Generous: the trust limit and a tick make about six seconds.
  EXPECT_TRUE(RunUntil([&] { return taken_["sb"] == 2; }, 30000))
      << "a request whose message was lost was never taken";
  EXPECT_EQ(Json("window.dropped"), "1");  // the message was lost indeed
}

TEST_F(MailboxWatchTest, PageWithoutMailboxCostsNothingAndTakesNothing) {
  Serve("/away", "<!doctype html><p>elsewhere</p><div id=\"sb\">1</div>");
  pollers_->Enable();
  ASSERT_TRUE(Load("/away"));
  ASSERT_TRUE(AnsweredHere(16));
  EXPECT_LE(RoundTripsBeyondTheTrustLimit(80), 0);
  EXPECT_TRUE(taken_.empty());
  EXPECT_TRUE(modes_.empty());
}

}  // namespace
}  // namespace seo5::testing
