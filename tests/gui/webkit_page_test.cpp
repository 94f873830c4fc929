// The page adapter against a real WebKit view and a loopback server: texts in both
// directions and onto the network, the mailbox lookup rules, absent things, time-outs,
// a load that never ends, and the keyword table.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "gtk/page_scripts.h"
#include "gtk/pollers.h"
#include "page_fixture.h"
#include "page_texts.h"
#include "recording_ui.h"
#include "text/escape.h"
#include "text/gbk.h"

namespace seo5::testing {
namespace {

constexpr char kConsole[] = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>console</title></head><body>
<form id="f" method="post" action="/submit" target="sink">
<input type="hidden" id="sb" value="0">
<input type="hidden" id="sokey" name="sokey" value="">
</form>
<iframe name="sink" id="sink" onload="sunk = sends"></iframe>
<div id="box"></div>
<div id="list">tail</div>
<div id="stage"></div>
<script>
var kept = null;
function keep() { kept = Array.prototype.slice.call(arguments); }
var sends = 0, sunk = 0;
// WebKit drops a second post to the same address while the first still loads.
function send() { var f = document.getElementById('f'); f.action = '/submit?n=' + ++sends; f.submit(); }
function spin(ms) { var t = Date.now() + ms; while (Date.now() < t) {} }
// Holds the page's script thread until the test lets the server answer.
function hold() {
  var x = new XMLHttpRequest();
  x.open('GET', '/held', false);
  try { x.send(); } catch (e) {}
}
function boom() { throw new Error('boom'); }
</script>
</body></html>)";

// HTML parsing turns CR LF and lone CR into LF.
std::string ParsedNewlines(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Form submission writes every line break as CR LF.
std::string SubmittedNewlines(const std::string& s) {
  std::string out;
  for (char c : ParsedNewlines(s)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// How innerHTML writes a text node.
std::string SerializedText(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// application/x-www-form-urlencoded value of `key` in `body`, decoded.
std::optional<std::string> FormValue(const std::string& body, const std::string& key) {
  for (size_t at = 0; at <= body.size();) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(at, end - at);
    at = end + 1;
    if (pair.rfind(key + "=", 0) != 0) continue;
    std::string out;
    for (size_t i = key.size() + 1; i < pair.size(); ++i) {
      if (pair[i] == '+') {
        out += ' ';
      } else if (pair[i] == '%' && i + 2 < pair.size()) {
        out += static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += pair[i];
      }
    }
    return out;
  }
  return std::nullopt;
}

class WebKitPageTest : public PageFixture {
 protected:
  void OpenConsole(gtk::WebKitPage::Options options = {}) {
    Serve("/console", kConsole);
    MakePage(options);
    ASSERT_TRUE(Load("/console"));
  }
  // Takes the flag as a poller would: tick after tick, for at most two seconds.
  std::optional<Page::TakenFlag> TakeSoon(const std::string& flag,
                                          const std::vector<std::string>& params) {
    std::optional<Page::TakenFlag> taken;
    RunUntil(
        [&] {
          if (!page_->Busy()) taken = page_->TakeCommandFlag(flag, params);
          return taken.has_value();
        },
        2000);
    return taken;
  }
};

// Texts written as UTF-8 here; the adapter gets and gives their GBK form.
const std::vector<std::string> kTexts = {
    "",
    "say \"hi\" it's",
    R"(back\slash \\ \" \n \u0041 \x41)",
    "</script><script>window.pwned=1</script>",
    "'); window.pwned=1; //",
    "\"+(window.pwned=1)+\"",
    "line1\nline2\r\nline3\rline4",
    "手机 关键词，中文“引号”",
    "<b>&amp;</b> ${x} `t` %41 + &",
    "\t tab and\x01control",
};

TEST_F(WebKitPageTest, TextsReachThePageIntact) {
  OpenConsole();
  for (const std::string& utf8 : kTexts) {
    SCOPED_TRACE(utf8);
    std::string gbk = Gbk(utf8);
    page_->SetElementValue("sokey", GbkText(gbk));
    EXPECT_EQ(Text("document.getElementById('sokey').value"), utf8);

    page_->CallPageFunction("keep", {GbkText(gbk), 42, GbkText(gbk), -7LL});
    EXPECT_EQ(Text("kept[0]"), utf8);
    EXPECT_EQ(Text("kept[2]"), utf8);
    EXPECT_EQ(Json("[typeof kept[1], kept[1], kept[3], kept.length]"), "[\"number\",42,-7,4]");

    page_->SetElementHtml("box", GbkText(HtmlEscape(gbk)));
    EXPECT_EQ(Text("document.getElementById('box').textContent"), ParsedNewlines(utf8));

    page_->PrependElementHtml("list", GbkText(HtmlEscape(gbk)));
    EXPECT_EQ(Text("document.getElementById('list').textContent"), ParsedNewlines(utf8) + "tail");
    page_->SetElementHtml("list", GbkText("tail"));
  }
  EXPECT_EQ(Json("window.pwned === undefined"), "true");
}

TEST_F(WebKitPageTest, TextsComeBackIntact) {
  OpenConsole();
  for (const std::string& utf8 : kTexts) {
    SCOPED_TRACE(utf8);
    std::string gbk = Gbk(utf8);
    std::string literal = JsLiteral(utf8);
    Text("document.getElementById('sokey').value=" + literal +
         ";document.getElementById('box').textContent=" + literal +
         ";document.getElementById('sb').value='1';''");

    std::optional<Page::TakenFlag> taken = TakeSoon("sb", {"sokey"});
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE(taken->all_params_present);
    EXPECT_EQ(Bytes(taken->params), std::vector<std::string>{gbk});
    EXPECT_EQ(Bytes(page_->ReadFieldValue("sokey")), gbk);
    EXPECT_EQ(Bytes(page_->ElementHtml("box")), Gbk(SerializedText(utf8)));
  }
}

TEST_F(WebKitPageTest, TextsReachTheNetworkIntact) {
  OpenConsole();
  size_t sent = 0;
  for (const std::string& utf8 : kTexts) {
    SCOPED_TRACE(utf8);
    page_->SetElementValue("sokey", GbkText(Gbk(utf8)));
    page_->CallPageFunction("send", {});
    ++sent;
    ASSERT_TRUE(RunUntil([&] { return Posted().size() == sent; }, 5000));
    // A post whose answer is still loading would cancel the next one in that frame.
    ASSERT_TRUE(RunUntil([&] { return Json("sunk") == std::to_string(sent); }, 5000));
    EXPECT_EQ(FormValue(Posted().back(), "sokey"), SubmittedNewlines(utf8));
  }
  EXPECT_EQ(Json("window.pwned === undefined"), "true");
}

// GBK has no line or paragraph separator; the scripts carry them all the same, and a
// page text holding them comes back with "?" in their place, never a broken reply.
TEST_F(WebKitPageTest, SeparatorsOutsideGbk) {
  OpenConsole();
  const std::string utf8 = "a\u2028b\u2029c</script>";
  EvalText(view_->view(), gtk::SetValueScript("sokey", utf8) + "''");
  EXPECT_EQ(Text("document.getElementById('sokey').value"), utf8);
  EvalText(view_->view(), gtk::CallFunctionScript("keep", {JsonQuote(utf8)}) + "''");
  EXPECT_EQ(Text("kept[0]"), utf8);

  Text("document.getElementById('sokey').value=" + JsLiteral(utf8) + ";''");
  EXPECT_EQ(Bytes(page_->ReadFieldValue("sokey")), "a?b?c</script>");
}

TEST_F(WebKitPageTest, MailboxLookupAndFlagRules) {
  struct Case {
    const char* markup;
    bool found;                // FindMailboxField
    bool taken;                // TakeCommandFlag
    const char* values_after;  // the values of the stage's fields, in order
  } cases[] = {
      {R"(<input type="hidden" id="sb" value="1">)", true, true, R"(["0"])"},
      {R"(<input type="hidden" id="sb" value=" 1">)", true, false, R"([" 1"])"},
      {R"(<input type="hidden" id="sb" value="1 ">)", true, false, R"(["1 "])"},
      {R"(<input type="hidden" id="sb" value="01">)", true, false, R"(["01"])"},
      {R"(<input type="hidden" id="sb" value="2">)", true, false, R"(["2"])"},
      {R"(<input type="hidden" id="sb" value="">)", true, false, R"([""])"},
      {R"(<input type="hidden" id="sb" value="１">)", true, false, R"(["１"])"},
      {R"(<textarea id="sb">1</textarea>)", true, true, R"(["0"])"},
      {R"(<select id="sb"><option>0</option><option selected>1</option></select>)", true, true,
       R"(["0"])"},
      {R"(<div id="sb">1</div>)", false, false, "[]"},
      {R"(<input type="hidden" name="sb" value="1">)", true, true, R"(["0"])"},
      {R"(<div name="sb"></div><input type="hidden" id="sb" value="1">)", false, false, R"(["1"])"},
      {R"(<input type="hidden" name="sb" value="1"><input type="hidden" id="sb" value="1">)", true,
       true, R"(["0","1"])"},
      {R"(<input type="hidden" id="sb" value="1"><input type="hidden" name="sb" value="1">)", true,
       true, R"(["0","1"])"},
  };
  Serve("/console", kConsole);
  // Without the watcher every take goes to the page, so each case meets the script; with
  // it, the answers must be the same.
  for (bool watched : {false, true}) {
    page_.reset();
    view_ = std::make_unique<TestView>();
    MakePage({.read_timeout_ms = 2000, .watch_mailbox = watched});
    ASSERT_TRUE(Load("/console"));
    // The form's own "sb" would be found first.
    Text("document.getElementById('f').remove();''");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.markup) + (watched ? " (watched)" : ""));
      Text("document.getElementById('stage').innerHTML=" + JsLiteral(c.markup) + ";''");
      std::optional<Page::TakenFlag> taken =
          c.taken ? TakeSoon("sb", {"nowhere"}) : page_->TakeCommandFlag("sb", {"nowhere"});
      EXPECT_EQ(taken.has_value(), c.taken);
      if (taken) {
        EXPECT_FALSE(taken->all_params_present);
        EXPECT_EQ(Bytes(taken->params), std::vector<std::string>{""});
      }
      EXPECT_EQ(Json("Array.prototype.map.call(document.querySelectorAll("
                     "'#stage input,#stage textarea,#stage select'),function(e){return e.value;})"),
                c.values_after);
      EXPECT_EQ(page_->FindMailboxField("sb"), c.found);
    }
  }
}

// A mailbox field is written where ReadFieldValue found it: by its id, or by its name
// when it has no id (an element by id ignores a field that has only a name).
TEST_F(WebKitPageTest, AFieldIsWrittenWhereItIsReadByIdOrByName) {
  struct Case {
    const char* markup;
    const char* values_after;
  } cases[] = {
      {R"(<input type="hidden" id="mode" value="2">)", R"(["0"])"},
      {R"(<input type="hidden" name="mode" value="2">)", R"(["0"])"},
      {R"(<textarea name="mode">2</textarea>)", R"(["0"])"},
      {R"(<input type="hidden" name="mode" value="2"><input type="hidden" id="mode" value="2">)",
       R"(["0","2"])"},
  };
  OpenConsole({.read_timeout_ms = 2000, .watch_mailbox = true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    Text("document.getElementById('stage').innerHTML=" + JsLiteral(c.markup) + ";''");
    EXPECT_EQ(Bytes(page_->ReadFieldValue("mode")), "2");
    page_->SetFieldValue("mode", GbkText("0"));
    EXPECT_EQ(Json("Array.prototype.map.call(document.querySelectorAll("
                   "'#stage input,#stage textarea'),function(e){return e.value;})"),
              c.values_after);
    EXPECT_EQ(Bytes(page_->ReadFieldValue("mode")), "0");
  }
  page_->SetFieldValue("nowhere", GbkText("0"));  // absent: ignored
}

TEST_F(WebKitPageTest, AbsentThingsReadAsAbsentAndIgnoreWrites) {
  OpenConsole();
  EXPECT_FALSE(page_->FindMailboxField("nowhere"));
  EXPECT_EQ(Bytes(page_->ReadFieldValue("nowhere")), std::nullopt);
  EXPECT_EQ(page_->TakeCommandFlag("nowhere", {"sokey"}), std::nullopt);
  EXPECT_FALSE(page_->FindElement("nowhere"));
  EXPECT_EQ(Bytes(page_->ElementHtml("nowhere")), std::nullopt);
  EXPECT_TRUE(page_->TableRows("nowhere").empty());
  EXPECT_TRUE(page_->TableRows("box").empty());  // an element without rows
  page_->SetElementValue("nowhere", GbkText("x"));
  page_->SetElementHtml("nowhere", GbkText("x"));
  page_->PrependElementHtml("nowhere", GbkText("x"));
  page_->ShowElement("nowhere");
  page_->SetElementWidth("nowhere", "10px");
  page_->CallPageFunction("noSuchFunction", {GbkText("x"), 1});
  page_->CallPageFunction("boom", {});
  page_->CallPageFunction("kept", {});  // not a function
  // A flag id that names a result element, not an input: no request, no change.
  Text("document.getElementById('box').textContent='1';''");
  EXPECT_EQ(page_->TakeCommandFlag("box", {}), std::nullopt);
  EXPECT_FALSE(page_->FindMailboxField("box"));
  EXPECT_EQ(Text("document.getElementById('box').textContent"), "1");
  // The page still answers.
  EXPECT_TRUE(page_->FindElement("box"));
  EXPECT_EQ(Bytes(page_->ElementHtml("box")), "1");
}

TEST_F(WebKitPageTest, ElementWrites) {
  OpenConsole();
  page_->ShowElement("box");
  EXPECT_EQ(Text("document.getElementById('box').style.display"), "block");
  page_->ShowElement("box", false);
  EXPECT_EQ(Text("document.getElementById('box').style.display"), "none");
  page_->SetElementWidth("box", "37%");
  EXPECT_EQ(Text("document.getElementById('box').style.width"), "37%");
  page_->SetElementHtml("box", GbkText(Gbk("<i>一</i>")));
  page_->PrependElementHtml("box", GbkText(Gbk("<b>二</b>")));
  EXPECT_EQ(Bytes(page_->ElementHtml("box")), Gbk("<b>二</b><i>一</i>"));
}

TEST_F(WebKitPageTest, ReadThatTimesOutReadsAsAbsent) {
  ServeStalled("/held", "h", "eld");
  OpenConsole({.read_timeout_ms = 1000, .watch_mailbox = true});
  // The page's script thread is held until released; a read gets no answer in time.
  page_->CallPageFunction("hold", {});
  struct Inside {
    gtk::WebKitPage* page;
    bool fired = false;
    bool busy = false;
    bool nested_absent = false;
  } inside{page_.get()};
  g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* in = static_cast<Inside*>(data);
        in->fired = true;
        in->busy = in->page->Busy();
        in->nested_absent = !in->page->FindElement("box");
        return G_SOURCE_REMOVE;
      },
      &inside);
  EXPECT_EQ(Bytes(page_->ReadFieldValue("sokey")), std::nullopt);
  EXPECT_TRUE(inside.fired);
  EXPECT_TRUE(inside.busy);
  EXPECT_TRUE(inside.nested_absent);
  EXPECT_EQ(page_->stats().timed_out, 1);
  EXPECT_FALSE(page_->Busy());
  // Once the page is free again it answers, and the late reply did no harm.
  ReleaseStalled();
  EXPECT_TRUE(RunUntil([&] { return page_->FindElement("box"); }, 10000));
  EXPECT_EQ(Bytes(page_->ReadFieldValue("sokey")), "");
}

TEST_F(WebKitPageTest, LoadThatNeverEndsKeepsBusyAndPollersSkip) {
  Serve("/console", kConsole);
  ServeStalled("/slow",
               R"(<!doctype html><html><head><meta charset="utf-8"></head><body>
<input type="hidden" id="sb" value="0">
<script>document.getElementById('sb').value = '1';</script>
)" + std::string(2048, ' '),
               "<p>end</p></body></html>");
  MakePage();
  ASSERT_TRUE(Load("/console"));
  int skipped = 0, ran = 0, taken = 0;
  gtk::Pollers pollers([&](Poller poller) {
    if (page_->Busy()) {
      ++skipped;
      return;
    }
    ++ran;
    if (poller == Poller::kTmr1 && page_->TakeCommandFlag("sb", {})) ++taken;
  });
  view_->Navigate(Url("/slow"));
  // Until the load has started the console is still shown, and not busy.
  ASSERT_TRUE(RunUntil([&] { return webkit_web_view_is_loading(view_->view()); }, 10000));
  pollers.Enable();
  // Some rounds of skipped ticks, however long a loaded machine takes for them.
  ASSERT_TRUE(RunUntil([&] { return skipped >= 40; }, 30000));
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(taken, 0);
  // The page's script raised the flag while loading; once the load ends it is taken once.
  ReleaseStalled();
  EXPECT_TRUE(RunUntil([&] { return taken == 1; }, 10000));
  RunFor(500);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(Text("document.getElementById('sb').value"), "0");
}

// An image that never finishes loading keeps the view loading for good; the document
// itself is parsed, and requests are taken, with the mailbox watcher and without it.
TEST_F(WebKitPageTest, SubresourceThatNeverLoadsDoesNotHoldThePollers) {
  ServeStalled("/never.png", "\x89PNG", "");
  Serve("/console", R"(<!doctype html><html><head><meta charset="utf-8"></head><body>
<img src="/never.png">
<input type="hidden" id="sb" value="1">
<input type="hidden" id="sokey" value="kw">
</body></html>)");
  for (bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "not watched");
    page_.reset();
    view_ = std::make_unique<TestView>();
    MakePage({.read_timeout_ms = 2000, .watch_mailbox = watched});
    int taken = 0;
    std::vector<std::string> params;
    gtk::Pollers pollers(
        [&](Poller poller) {
          if (poller != Poller::kTmr1 || page_->Busy()) return;
          if (auto flag = page_->TakeCommandFlag("sb", {"sokey"})) {
            ++taken;
            params = Bytes(flag->params);
          }
        },
        [&] { return page_->ReadWaiting(); });
    view_->Navigate(Url("/console"));
    pollers.Enable();
    ASSERT_TRUE(RunUntil([&] { return taken == 1; }, 20000));
    EXPECT_TRUE(webkit_web_view_is_loading(view_->view()));  // the image still loads
    EXPECT_EQ(params, std::vector<std::string>{"kw"});
    EXPECT_EQ(Text("document.getElementById('sb').value"), "0");
  }
}

// The page's script thread is held (an alert(), a long script) past the read time-out
// just as a poller takes its flag: the take's read gives up, but its script runs once the
// page lets go, takes the flag and reads the parameters. The command then runs once.
TEST_F(WebKitPageTest, TakeWhoseReadTimesOutIsServedOnceThePageLetsGo) {
  ServeStalled("/held", "h", "eld");
  Serve("/console", R"(<!doctype html><html><head><meta charset="utf-8"></head><body>
<input type="hidden" id="szs" value="0">
<input type="hidden" id="FirstPM" value="1">
<input type="hidden" id="zhishu" value="1000">
<input type="hidden" id="DayNum" value="">
<script>
var writes = 0;
(function () {
  var d = document.getElementById('DayNum');
  var p = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
  Object.defineProperty(d, 'value', {
    get: function () { return p.get.call(this); },
    set: function (v) { writes++; p.set.call(this, v); }
  });
})();
function raiseAndHold() {
  document.getElementById('szs').value = '1';
  var x = new XMLHttpRequest();
  x.open('GET', '/held', false);
  try { x.send(); } catch (e) {}
}
</script>
</body></html>)");
  MakePage({.read_timeout_ms = 500, .watch_mailbox = true});
  ASSERT_TRUE(Load("/console"));
  RecordingUi ui;
  Console console(*page_, ui);
  page_->CallPageFunction("raiseAndHold", {});
  // The first tick's take is the read that times out, behind the held script; so are the
  // next ones while the page is held.
  for (int i = 0; i < 3; ++i) console.Tick(Poller::kTmr4);
  EXPECT_GE(page_->stats().timed_out, 1);
  ReleaseStalled();
  ASSERT_TRUE(RunUntil(
      [&] {
        console.Tick(Poller::kTmr4);
        return Json("writes") != "0";
      },
      20000));
  // Ticks go on; nothing is taken twice.
  for (int i = 0; i < 10; ++i) {
    console.Tick(Poller::kTmr4);
    RunFor(50);
  }
  EXPECT_EQ(Json("writes"), "1");
  EXPECT_EQ(Text("document.getElementById('DayNum').value"), "333");
  EXPECT_EQ(Text("document.getElementById('szs').value"), "0");
  EXPECT_EQ(page_->stats().late_takes, 1);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(WebKitPageTest, TableRowsWithCheckBoxes) {
  Serve("/console", kConsole);
  MakePage();
  ASSERT_TRUE(Load("/console"));
  const char* table = R"(<table id="DataList">
<tr><th>选择</th><th>#</th><th>关键词</th><th>网址</th></tr>
<tr><td colspan="4">header 2</td></tr>
<tr><td colspan="4">header 3</td></tr>
<tr><td colspan="4">header 4</td></tr>
<tr><td colspan="4">header 5</td></tr>
<tr><td><input type="checkbox" value="11" checked></td><td>1</td><td><b>手机</b> </td><td>www.a.com</td></tr>
<tr><td><input type="checkbox" value=" 12 "></td><td>2</td><td>key "q" &amp; 'r'</td><td>b.cn/x?a=1</td></tr>
<tr><td>no box</td><td>3</td></tr>
</table>)";
  Text("document.getElementById('stage').innerHTML=" + JsLiteral(table) + ";''");
  std::vector<Page::TableRow> rows = page_->TableRows("DataList");
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_TRUE(rows[0].cells.empty());  // "th" cells are not "td" cells
  EXPECT_FALSE(rows[0].has_check_box);
  EXPECT_EQ(Bytes(rows[1].cells), std::vector<std::string>{"header 2"});
  EXPECT_TRUE(rows[5].has_check_box);
  EXPECT_TRUE(rows[5].checked);
  EXPECT_EQ(rows[5].check_box_value.bytes, "11");
  EXPECT_EQ(Bytes(rows[5].cells),
            (std::vector<std::string>{R"(<input type="checkbox" value="11" checked="">)", "1",
                                      Gbk("<b>手机</b> "), "www.a.com"}));
  EXPECT_TRUE(rows[6].has_check_box);
  EXPECT_FALSE(rows[6].checked);
  EXPECT_EQ(rows[6].check_box_value.bytes, " 12 ");
  EXPECT_EQ(rows[6].cells[2].bytes, "key \"q\" &amp; 'r'");
  EXPECT_FALSE(rows[7].has_check_box);
  EXPECT_EQ(Bytes(rows[7].cells), (std::vector<std::string>{"no box", "3"}));
  // The ticks alone, one mark per row, as they are now.
  EXPECT_EQ(page_->TableTicks("DataList"), "-----10-");
  Text("document.querySelectorAll('#DataList input')[1].checked=true;''");
  EXPECT_TRUE(page_->TableRows("DataList")[6].checked);
  EXPECT_EQ(page_->TableTicks("DataList"), "-----11-");
  EXPECT_EQ(page_->TableTicks("nowhere"), "");
}

// The page is read and written from the UI thread alone: a worker that reaches for it
// stops the program at once, whatever it asked for.
TEST_F(WebKitPageTest, AReadOrWriteOffTheUiThreadStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OpenConsole();
  EXPECT_DEATH(std::thread([&] { (void)page_->ReadFieldValue("sokey"); }).join(),
               "WebKitPage.*called off the UI thread");
  EXPECT_DEATH(std::thread([&] { page_->SetElementHtml("box", GbkText("x")); }).join(),
               "WebKitPage.*called off the UI thread");
  EXPECT_DEATH(std::thread([&] { (void)page_->Busy(); }).join(),
               "WebKitPage.*called off the UI thread");
  EXPECT_TRUE(page_->ReadFieldValue("sokey").has_value());
}

// Once the ticks are read, the watcher tells of every way the page or the user can change
// them, and of nothing else: until it does, the ticks are known without a read.
TEST_F(WebKitPageTest, TicksAreKnownUntilTheWatcherSaysTheyChanged) {
  OpenConsole();
  const std::string table =
      "<form id='tf'><table id='DataList'><tr><th>x</th></tr>"
      "<tr><td><input type='checkbox' value='1' checked></td><td>a</td></tr>"
      "<tr><td><input type='checkbox' value='2'></td><td>b</td></tr>"
      "<tr><td>no box</td></tr></table></form>";
  const std::string box = "var q=function(n){return document.querySelectorAll('#DataList input')[n];};";
  struct Way {
    const char* name;
    const char* before;  // run before the ticks are read
    const char* change;
    const char* ticks;   // after the change
  };
  const Way ways[] = {
      {"a script unticks", "", "q(0).checked=false", "-00-"},
      {"a click", "", "q(1).click()", "-11-"},
      {"the checked attribute", "", "q(1).setAttribute('checked','')", "-11-"},
      {"defaultChecked", "", "q(0).defaultChecked=false", "-00-"},
      {"a row removed", "", "document.getElementById('DataList').rows[1].remove()", "-0-"},
      {"a row added", "",
       "document.getElementById('DataList').tBodies[0].insertAdjacentHTML('beforeend',"
       "'<tr><td><input type=checkbox checked></td></tr>')",
       "-10-1"},
      {"the table replaced", "",
       "document.getElementById('stage').innerHTML="
       "\"<table id='DataList'><tr><td><input type=checkbox checked></td></tr></table>\"",
       "1"},
      {"a form reset", "q(0).checked=false", "document.getElementById('tf').reset()", "-10-"},
      {"a check box put into a row's first cell", "",
       "document.getElementById('DataList').rows[3].cells[0].innerHTML="
       "'<input type=checkbox checked>'",
       "-101"},
      {"the id moved to another table", "",
       "document.getElementById('DataList').id='old';"
       "document.getElementById('box').innerHTML="
       "\"<table id='DataList'><tr><td><input type=checkbox></td></tr></table>\"",
       "0"},
      {"the id taken away", "", "document.getElementById('DataList').removeAttribute('id')", ""},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Text("document.getElementById('box').innerHTML='';document.getElementById('stage').innerHTML=" +
         JsLiteral(table) + ";" + box + way.before + ";''");
    RunFor(50);
    page_->TableTicks("DataList");
    EXPECT_FALSE(page_->TableTicksMayHaveChanged("DataList"));
    // Writes that leave the ticks alone, in the table and beside it, are no change.
    Text(box + "q(0).parentNode.nextSibling.textContent='c';"
               "document.getElementById('box').innerHTML='<input type=checkbox id=cb>';"
               "document.getElementById('cb').checked=true;''");
    RunFor(200);
    EXPECT_FALSE(page_->TableTicksMayHaveChanged("DataList"));
    Text(box + way.change + ";''");
    EXPECT_TRUE(RunUntil([&] { return page_->TableTicksMayHaveChanged("DataList"); }, 2000));
    EXPECT_EQ(page_->TableTicks("DataList"), way.ticks);
  }
  // Another table's ticks are not these.
  EXPECT_TRUE(page_->TableTicksMayHaveChanged("Other"));
}

// Without the watcher, or after a new document, nothing is known.
TEST_F(WebKitPageTest, TicksAreNotKnownWithoutTheWatcherOrAfterALoad) {
  for (bool watch : {false, true}) {
    SCOPED_TRACE(watch);
    OpenConsole({.watch_mailbox = watch});
    Text("document.getElementById('stage').innerHTML="
         "\"<table id='DataList'><tr><td><input type=checkbox checked></td></tr></table>\";''");
    RunFor(50);
    EXPECT_EQ(page_->TableTicks("DataList"), "1");
    EXPECT_EQ(page_->TableTicksMayHaveChanged("DataList"), !watch);
    ASSERT_TRUE(view_->Reload());
    EXPECT_TRUE(page_->TableTicksMayHaveChanged("DataList"));
    page_.reset();
  }
}

// A row put in front of a list leaves the rows below it as they were: the same nodes, not
// a copy parsed again from the list's markup.
TEST_F(WebKitPageTest, PrependLeavesTheListBelowAlone) {
  OpenConsole();
  page_->SetElementHtml("box", GbkText("<div id='old'>1</div>"));
  Text("document.getElementById('old').marked=true;''");
  page_->PrependElementHtml("box", GbkText("<div style=\"clear:both;\"></div><div>2</div>"));
  EXPECT_EQ(Bytes(page_->ElementHtml("box")),
            "<div style=\"clear:both;\"></div><div>2</div><div id=\"old\">1</div>");
  EXPECT_EQ(Json("document.getElementById('old').marked === true"), "true");
}

}  // namespace
}  // namespace seo5::testing
