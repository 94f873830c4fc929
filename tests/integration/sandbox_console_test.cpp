// The sandbox's console page ("index.asp"), its registration page ("Reg.Asp"), the
// per-port request log and the test hooks, over real sockets. The page is checked
// without a script engine (plain searches in the HTML); its script is syntax-checked
// with node when node is installed, and run for real by the end-to-end tests.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "console_page.h"
#include "json_check.h"
#include "platform/http_client.h"
#include "sandbox.h"
#include "seed.h"
#include "service/calls.h"
#include "service/cipher.h"
#include "sqlite_db.h"
#include "test_hooks.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5::sandbox {
namespace {

// ---------------------------------------------------------------- helpers

SandboxOptions FreePorts(const std::string& db_path, bool test_hooks = false) {
  // Zero for all five ports: the tests never use fixed numbers and read the ports in use back
  // through main_port() and backup_port() after Start.
  SandboxOptions o;
  o.db_path = db_path;
  o.main_port = o.backup_port = o.search_port = o.suggest_port = o.cache_port = 0;
  o.test_hooks = test_hooks;
  return o;
}

// Milliseconds since the Unix epoch by the wall clock (system_clock), which is what the 13-digit
// head of TodayToken needs; a steady clock would count from no fixed start.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A time token as the client makes it today: 13 digits of milliseconds, 5 random digits.
std::string TodayToken() { return std::to_string(NowMs()) + "40213"; }

// The console address's path and query for sealed values of these texts (GBK).
std::string ConsolePath(const std::string& user, const std::string& pass_hash,
                        const std::string& type = "V5", const std::string& token = TodayToken()) {
  // Only the three named values are sealed with EnvelopeEncrypt; the time token goes in as plain
  // digits. The token's default is evaluated afresh on every call, so calls a few milliseconds
  // apart carry different tokens.
  return "/index.asp?UserName=" + EnvelopeEncrypt(user) +
         "&PassWord=" + EnvelopeEncrypt(pass_hash) + "&UserType=" + EnvelopeEncrypt(type) +
         "&T=" + token;
}

// The seeded demo account as the client opens its console: the password is sent as its
// PasswordHash, never in clear.
std::string DemoPath() { return ConsolePath(kDemoUser, PasswordHash(kDemoPassword)); }

// Counts overlapping matches, because each search resumes one byte after the last hit: needle "aa"
// in "aaa" counts 2.
size_t CountOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The start tag of the element whose id is `id` ("" when there is none).
std::string StartTag(const std::string& html, const std::string& id) {
  // The quotes are part of the search, so id "sb" does not match id="nxlsb". Only the first such
  // id is found, and the tag runs from the nearest '<' before it to the first '>' after it.
  size_t at = html.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  size_t open = html.rfind('<', at);
  size_t close = html.find('>', at);
  return html.substr(open, close - open + 1);
}

// From the start tag of the element `id` to the first `end` after it.
std::string ElementText(const std::string& html, const std::string& id, const std::string& end) {
  // Same search as StartTag, but the text runs up to, not including, the first `end` after the id.
  // When `end` is absent, find gives npos and substr clamps, so the rest of the page comes back.
  size_t at = html.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  size_t open = html.rfind('<', at);
  size_t close = html.find(end, at);
  return html.substr(open, close - open);
}

// Pieces of `html` between each `open` (followed by ' ' or '>') and the next `close`.
std::vector<std::string> Pieces(const std::string& html, const std::string& open,
                                const std::string& close) {
  // Pieces are not balanced: every opening found starts a piece of its own, so a row of a nested
  // table would be counted as well as the outer row holding it.
  std::vector<std::string> out;
  for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
    // The byte after `open`, or '\0' past the end, must close the tag name, so "<tr" does not take
    // a longer name such as "<track".
    char next = at + open.size() < html.size() ? html[at + open.size()] : '\0';
    if (next != ' ' && next != '>') continue;
    // A piece holds the start tag and content up to the next `close`, which is left out; with no
    // `close` left it runs to the end of `html`.
    size_t end = html.find(close, at);
    out.push_back(html.substr(at, end - at));
  }
  return out;
}

// The inner text of a cell piece ("<td ...>text").
std::string CellText(const std::string& cell) { return cell.substr(cell.find('>') + 1); }

// The value attribute of the first tag in `html` holding one.
std::string ValueAttribute(const std::string& html) {
  size_t at = html.find("value=\"");
  if (at == std::string::npos) return "<none>";
  // Skip the seven characters of value=" so the result starts at the value itself.
  at += 7;
  return html.substr(at, html.find('"', at) - at);
}

std::unique_ptr<httplib::Client> ClientOf(int port) {
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
  c->set_connection_timeout(5);
  c->set_read_timeout(30);
  return c;
}

// The mailbox fields, the result panel and the batch elements the client touches.
const char* const kFlags[] = {"sb", "nxlsb", "sugsb", "szs", "Gx_ZiRan", "Gx_Xg", "Gx_SugZiRan"};
// Fields the client fills with a job's parameters; each must be an input element with a unique id.
const char* const kParameterFields[] = {"sokey",   "nxlkey", "sugsokey", "sugurl",
                                        "FirstPM", "zhishu", "DayNum",   "Id"};
// Fifteen elements, five per batch kind, the same five suffixes under three prefixes.
const char* const kBatchElements[] = {
    "ziranxgplgxjd",    "ziranxgplgxkeylist", "ziranxggxover",      "ziranklistobo",
    "ziranxggxovernum", "xgplgxjd",           "xgplgxkeylist",      "xggxover",
    "klistobo",         "xggxovernum",        "sugziranxgplgxjd",   "sugziranxgplgxkeylist",
    "sugziranxggxover", "sugziranklistobo",   "sugziranxggxovernum"};

// Each test gets its own sandbox on free ports with an in-memory database, so the seeded accounts
// and keywords start fresh every time.
class SandboxConsoleTest : public ::testing::Test {
 protected:
  // Subclasses override this to start the sandbox with test hooks; it is called from SetUp, not
  // the constructor, so the override is the one that runs.
  virtual bool WithTestHooks() const { return false; }
  void SetUp() override {
    sandbox_ = std::make_unique<Sandbox>(FreePorts(":memory:", WithTestHooks()));
    sandbox_->Start();
  }
  // Some tests point the client configuration at this sandbox with config::SetServerUrl; resetting
  // it after Stop keeps that address from carrying into the next test.
  void TearDown() override {
    sandbox_->Stop();
    config::ResetForTesting();
  }

  // Port 0 stands for the main port, which most tests use.
  httplib::Result Get(const std::string& path, int port = 0) {
    return ClientOf(port ? port : sandbox_->main_port())->Get(path.c_str());
  }

  // EXPECT, not ASSERT, because ASSERT cannot be used in a function returning a string; on no
  // answer the failure is recorded and "" returned, so the caller's later checks fail instead of
  // reading a null result.
  std::string DemoPage() {
    auto res = Get(DemoPath());
    EXPECT_TRUE(res) << "no answer";
    if (!res) return "";
    EXPECT_EQ(res->status, 200) << res->body;
    return res->body;
  }

  // The backend's store, read directly to compare the page with the seeded data.
  Store& store() { return sandbox_->backend().store(); }

  std::unique_ptr<Sandbox> sandbox_;
};

// ---------------------------------------------------------------- the console page

TEST_F(SandboxConsoleTest, DemoPageCarriesEveryMailboxIdExactlyOnce) {
  auto res = Get(DemoPath());
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  const std::string& page = res->body;

  // One list of every id the client reaches for: flags, parameter fields, batch elements and three
  // single elements.
  std::vector<std::string> ids(std::begin(kFlags), std::end(kFlags));
  ids.insert(ids.end(), std::begin(kParameterFields), std::end(kParameterFields));
  ids.insert(ids.end(), std::begin(kBatchElements), std::end(kBatchElements));
  ids.insert(ids.end(), {"ExeType", "ziran20pm", "DataList"});
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    // A missing id and a duplicated one both fail here.
    EXPECT_EQ(CountOf(page, "id=\"" + id + "\""), 1u);
    // The client finds mailbox fields by id or name: no other element may take the name.
    EXPECT_EQ(CountOf(page, "name=\"" + id + "\""), 0u);
  }
  for (const char* flag : kFlags) {
    SCOPED_TRACE(flag);
    std::string tag = StartTag(page, flag);
    // rfind starting at 0 looks only at position 0, so this checks that the tag begins with
    // <input.
    EXPECT_EQ(tag.rfind("<input", 0), 0u) << tag;
    EXPECT_NE(tag.find("type=\"hidden\""), std::string::npos) << tag;
    // Every flag starts at value 0 on a freshly served page.
    EXPECT_NE(tag.find("value=\"0\""), std::string::npos) << tag;
  }
  // ExeType is checked word for word, attribute order included.
  EXPECT_EQ(StartTag(page, "ExeType"), "<input type=\"hidden\" id=\"ExeType\" value=\"0\">");
  for (const char* field : kParameterFields) {
    SCOPED_TRACE(field);
    EXPECT_EQ(StartTag(page, field).rfind("<input", 0), 0u) << StartTag(page, field);
  }
  // The result panel starts hidden.
  EXPECT_NE(StartTag(page, "ziran20pm").find("display:none"), std::string::npos);
  // Each handler must be defined once, since in JavaScript a later function declaration of the
  // same name replaces the earlier one.
  EXPECT_EQ(CountOf(page, "function sProcessMessage("), 1u);
  EXPECT_EQ(CountOf(page, "function sProcessMessageMsgTxt("), 1u);
  EXPECT_NE(page.find("id=\"currentUser\">demo</b>"), std::string::npos);
  // Everything is inline: no address of any other resource.
  EXPECT_EQ(page.find("://"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("src="), std::string::npos);
  // Without test hooks the page polls nothing.
  EXPECT_NE(page.find("\"testHooks\":false"), std::string::npos);
}

TEST_F(SandboxConsoleTest, ResultPanelHoldsExactlyOneHundredRows) {
  std::string page = DemoPage();
  // The panel runs from its start tag to its first </section>, so ids outside it are not counted
  // in it.
  std::string panel = ElementText(page, "ziran20pm", "</section>");
  ASSERT_FALSE(panel.empty());
  // Rows 1 to 100 with three ids each, 300 ids in all, each found once in the page and once in the
  // panel.
  for (int r = 1; r <= 100; ++r) {
    for (const char* part : {"pm", "url", "title"}) {
      std::string id = "key" + std::to_string(r) + part;
      SCOPED_TRACE(id);
      EXPECT_EQ(CountOf(page, "id=\"" + id + "\""), 1u);
      EXPECT_EQ(CountOf(panel, "id=\"" + id + "\""), 1u);  // inside the panel
    }
  }
  // No row 0, no row 101 and no zero-padded row numbers.
  EXPECT_EQ(page.find("id=\"key0pm\""), std::string::npos);
  EXPECT_EQ(page.find("id=\"key101pm\""), std::string::npos);
  EXPECT_EQ(page.find("id=\"key01pm\""), std::string::npos);
}

TEST_F(SandboxConsoleTest, DataListHasFiveHeaderRowsThenOneRowPerKeyword) {
  std::string page = DemoPage();
  std::string table = ElementText(page, "DataList", "</table>");
  ASSERT_FALSE(table.empty());
  // Nested tables would add rows of their own to the client's "tr" walk.
  EXPECT_EQ(CountOf(table, "<table"), 1u);

  // The demo account's id, looked up with the same hash the console uses; its type 1 keywords come
  // first, then its type 2 ones, the order the table must follow.
  const int64_t demo = store().FindAccount(kDemoUser, PasswordHash(kDemoPassword))->id;
  std::vector<Keyword> expected = store().Keywords(demo, 1);
  for (const Keyword& k : store().Keywords(demo, 2)) expected.push_back(k);
  ASSERT_EQ(expected.size(), 8u);  // the seeded 501..505 and 601..603

  std::vector<std::string> rows = Pieces(table, "<tr", "</tr>");
  // Five header rows plus one per keyword: 5 + 8 = 13.
  ASSERT_EQ(rows.size(), 5 + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    // Cell 0 holds the check box whose value is the keyword id, cell 2 the keyword and cell 3 the
    // site; cell 1 is not checked.
    std::vector<std::string> cells = Pieces(rows[5 + i], "<td", "</td>");
    ASSERT_GE(cells.size(), 4u) << rows[5 + i];
    EXPECT_NE(cells[0].find("<input type=\"checkbox\""), std::string::npos) << cells[0];
    EXPECT_EQ(ValueAttribute(cells[0]), std::to_string(expected[i].id));
    EXPECT_EQ(CellText(cells[2]), expected[i].keyword);
    EXPECT_EQ(CellText(cells[3]), expected[i].site);
  }
  // The header rows hold no keyword check box.
  for (int i = 0; i < 5; ++i) {
    std::vector<std::string> cells = Pieces(rows[i], "<td", "</td>");
    // A header row without td cells has nothing to check.
    if (cells.empty()) continue;
    EXPECT_EQ(cells[0].find("type=\"checkbox\""), std::string::npos) << rows[i];
  }
}

TEST_F(SandboxConsoleTest, EachAccountSeesOnlyItsOwnKeywordsAndJobs) {
  // The trial account sees a single keyword row, 951, after the five headers, and its job 9; job 1
  // and keyword 501, one of the demo account's, must not show.
  auto res = Get(ConsolePath(kTrialUser, PasswordHash(kTrialPassword)));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  std::vector<std::string> rows =
      Pieces(ElementText(res->body, "DataList", "</table>"), "<tr", "</tr>");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(ValueAttribute(Pieces(rows[5], "<td", "</td>")[0]), "951");
  EXPECT_NE(res->body.find("id=\"job9\""), std::string::npos);
  EXPECT_EQ(res->body.find("id=\"job1\""), std::string::npos);
  EXPECT_EQ(res->body.find("value=\"501\""), std::string::npos);
}

TEST_F(SandboxConsoleTest, ConsoleAddressIsRefusedUnlessEverythingIsRight) {
  // Sealed once and reused, so each hand-built path differs from a good one only in the part under
  // test.
  const std::string u = EnvelopeEncrypt(kDemoUser);
  const std::string p = EnvelopeEncrypt(PasswordHash(kDemoPassword));
  const std::string t = EnvelopeEncrypt("V5");
  // One token for every case built by hand here. The cases show the accepted token lengths: 6
  // digits pass and 5 do not, 18 digits (TodayToken) pass and 33 do not.
  const std::string token = TodayToken();
  struct Case {
    const char* what;
    std::string path;
    int status;
  };
  // The status rule the cases follow: 400 for a missing, repeated or malformed part of the
  // address, 403 for a well-formed address whose user, password or user type does not match an
  // account.
  const Case cases[] = {
      {"demo account", DemoPath(), 200},
      {"time token at the epoch",
       ConsolePath(kDemoUser, PasswordHash(kDemoPassword), "V5", "041729"), 200},
      {"letters of the path in other case",
       "/Index.ASP?UserName=" + u + "&PassWord=" + p + "&UserType=" + t + "&T=" + token, 200},
      {"wrong password", ConsolePath(kDemoUser, PasswordHash("demo124")), 403},
      {"password sealed in clear", ConsolePath(kDemoUser, kDemoPassword), 403},
      {"unknown user", ConsolePath("nobody", PasswordHash(kDemoPassword)), 403},
      {"other account's password", ConsolePath(kDemoUser, PasswordHash(kTrialPassword)), 403},
      {"user type V4", ConsolePath(kDemoUser, PasswordHash(kDemoPassword), "V4"), 403},
      {"empty user type", ConsolePath(kDemoUser, PasswordHash(kDemoPassword), ""), 403},
      {"time token with a letter",
       ConsolePath(kDemoUser, PasswordHash(kDemoPassword), "V5", "17000000000001234a"), 400},
      {"time token with a sign",
       ConsolePath(kDemoUser, PasswordHash(kDemoPassword), "V5", "-170000000000012345"), 400},
      {"time token too short", ConsolePath(kDemoUser, PasswordHash(kDemoPassword), "V5", "12345"),
       400},
      {"time token too long",
       ConsolePath(kDemoUser, PasswordHash(kDemoPassword), "V5", std::string(33, '7')), 400},
      {"empty time token", ConsolePath(kDemoUser, PasswordHash(kDemoPassword), "V5", ""), 400},
      {"no user name", "/index.asp?PassWord=" + p + "&UserType=" + t + "&T=" + token, 400},
      {"no password", "/index.asp?UserName=" + u + "&UserType=" + t + "&T=" + token, 400},
      {"no user type", "/index.asp?UserName=" + u + "&PassWord=" + p + "&T=" + token, 400},
      {"no time token", "/index.asp?UserName=" + u + "&PassWord=" + p + "&UserType=" + t, 400},
      {"no query at all", "/index.asp", 400},
      // (a pair repeated word for word reaches the server once: the query parser drops it)
      {"user name twice",
       "/index.asp?UserName=" + u + "&UserName=" + EnvelopeEncrypt(kTrialUser) + "&PassWord=" + p +
           "&UserType=" + t + "&T=" + token,
       400},
      {"user name in clear",
       "/index.asp?UserName=demo&PassWord=" + p + "&UserType=" + t + "&T=" + token, 400},
      {"garbage instead of hex",
       "/index.asp?UserName=" + u + "&PassWord=ZZ" + p.substr(2) + "&UserType=" + t + "&T=" + token,
       400},
      {"sealed value cut short",
       "/index.asp?UserName=" + u.substr(0, u.size() - 2) + "&PassWord=" + p + "&UserType=" + t +
           "&T=" + token,
       400},
      {"empty sealed value: the sealed empty name, no such account",
       "/index.asp?UserName=&PassWord=" + p + "&UserType=" + t + "&T=" + token, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // A good address must open the real console, not just answer 200.
    if (c.status == 200) {
      EXPECT_NE(res->body.find("id=\"DataList\""), std::string::npos);
      continue;
    }
    // A short plain page that says why in Chinese and English, and no console.
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(res->body.find("无法打开控制台"), std::string::npos) << res->body;
    EXPECT_NE(res->body.find("lang=\"en\""), std::string::npos);
    EXPECT_EQ(res->body.find("id=\"sb\""), std::string::npos);
    EXPECT_LT(res->body.size(), 4000u);
  }
}

TEST_F(SandboxConsoleTest, BothServicePortsServeTheConsole) {
  // The console must open on the backup port as well as the main one.
  for (int port : {sandbox_->main_port(), sandbox_->backup_port()}) {
    auto res = Get(DemoPath(), port);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
}

TEST_F(SandboxConsoleTest, PageScriptAndStyleCannotCloseTheirElementsEarly) {
  // An HTML parser ends an inline script or style element at its end tag, so any "</" at all in
  // either text is refused.
  EXPECT_EQ(std::string(kConsoleScript).find("</"), std::string::npos);
  EXPECT_EQ(std::string(kConsoleStyle).find("</"), std::string::npos);
  std::string page = DemoPage();
  // Only the page's two script elements, so an end tag leaking in from stored data would raise the
  // count.
  EXPECT_EQ(CountOf(page, "<script>"), 2u);  // the page's values, then its script
  EXPECT_EQ(CountOf(page, "</script>"), 2u);
}

TEST_F(SandboxConsoleTest, PageScriptIsValidJavaScript) {
  // std::system gives 0 only when node ran and exited with 0; anything else skips the test rather
  // than failing it.
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  std::string page = DemoPage();
  // The second <script> element is the page's script.
  size_t first = page.find("<script>");
  // The first script element holds the page's values, so the search starts again one byte past it.
  size_t open = page.find("<script>", first + 1);
  ASSERT_NE(open, std::string::npos);
  // Eight is the length of "<script>", so the text starts right after the tag.
  open += 8;
  std::string script = page.substr(open, page.find("</script>", open) - open);
  // The process id in the name keeps concurrent test runs from sharing a file.
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("seo5-console-" + std::to_string(getpid()) + ".js");
  std::ofstream(file) << script;
  // node --check parses the file without running it; stderr goes to stdout so a syntax error shows
  // in the test log.
  int rc = std::system(("node --check " + file.string() + " 2>&1").c_str());
  // The file is removed before the result is tested, so a failure leaves nothing behind.
  std::filesystem::remove(file);
  EXPECT_EQ(rc, 0);
}

// ---------------------------------------------------------------- hostile stored texts

TEST(SandboxConsoleTexts, StoredMarkupIsShownAsTextNeverAsMarkup) {
  // A database file, not ":memory:", because the test writes to it through a second connection and
  // an in-memory SQLite database belongs to one connection only.
  std::filesystem::path db =
      std::filesystem::temp_directory_path() / ("seo5-console-" + std::to_string(getpid()) + ".db");
  // Any file left under the same name is removed before the sandbox opens it.
  std::filesystem::remove(db);
  Sandbox sandbox(FreePorts(db.string()));
  sandbox.Start();
  {
    // The extra connection lives in its own block, so it is closed before the page is fetched.
    Database raw(db.string());
    // Keyword 777 goes in under user_id 1 with markup in its keyword and site texts; the demo
    // console page is then expected to list it.
    Statement(raw, "INSERT INTO keywords(id, user_id, type, keyword, site) VALUES(777, 1, 1, ?, ?)")
        .Bind(1, "<b>鞋&\"帽'</b>")
        .Bind(2, "</td><script>x()</script>")
        .Run();
  }
  // A name with markup can be registered (nothing but quotes and control codes is refused).
  ASSERT_EQ(sandbox.backend().store().CreateAccount("a</script><i>", PasswordHash("pw"), ""),
            NewAccount::kCreated);

  auto demo = ClientOf(sandbox.main_port())->Get(DemoPath().c_str());
  ASSERT_TRUE(demo);
  ASSERT_EQ(demo->status, 200);
  // All five markup characters are escaped, < as &lt;, > as &gt;, & as &amp;, double quote as
  // &quot; and single quote as &#39;, while the Chinese characters pass unchanged.
  EXPECT_NE(demo->body.find("<td>&lt;b&gt;鞋&amp;&quot;帽&#39;&lt;/b&gt;</td>"), std::string::npos);
  EXPECT_NE(demo->body.find("<td>&lt;/td&gt;&lt;script&gt;x()&lt;/script&gt;</td>"),
            std::string::npos);
  // No raw end tag from the stored site text survives anywhere in the page.
  EXPECT_EQ(demo->body.find("x()</script>"), std::string::npos);

  auto odd =
      ClientOf(sandbox.main_port())->Get(ConsolePath("a</script><i>", PasswordHash("pw")).c_str());
  ASSERT_TRUE(odd);
  ASSERT_EQ(odd->status, 200) << odd->body;
  // The account name is escaped the same way where it is shown as the current user.
  EXPECT_NE(odd->body.find("id=\"currentUser\">a&lt;/script&gt;&lt;i&gt;</b>"), std::string::npos);
  EXPECT_EQ(odd->body.find("a</script>"), std::string::npos);
  // Still just the page's own two script end tags: the name adds none.
  EXPECT_EQ(CountOf(odd->body, "</script>"), 2u);
  sandbox.Stop();
  std::filesystem::remove(db);
}

// ---------------------------------------------------------------- registration

class SandboxRegistrationTest : public SandboxConsoleTest {
 protected:
  httplib::Result Register(const std::string& query, const httplib::Params& form, int port = 0) {
    // The fields go as httplib Params, a URL-encoded form body; the query carries the agent
    // number.
    return ClientOf(port ? port : sandbox_->main_port())->Post(("/Reg.Asp" + query).c_str(), form);
  }

  // The reply of the service's account check for this name (UTF-8) and password.
  std::string CheckUserReply(const std::string& name, const std::string& password) {
    // Points the client configuration at this sandbox's main port; TearDown resets it.
    config::SetServerUrl(sandbox_->MainUrl());
    auto client = NewHttpClient();
    // Arguments as the client sends them: the quoted GBK name, the quoted hash of the GBK
    // password, and the user type 'V5'.
    Result<GridReply> reply =
        GetGrid(*client, "CheckUser",
                Quoted(Gbk(name)) + "," + Quoted(PasswordHash(Gbk(password))) + ",'V5'");
    EXPECT_TRUE(reply.ok()) << reply.status().ToString();
    // On a failed call "" comes back, which matches none of the replies the tests expect.
    return reply.ok() ? reply->text : "";
  }
};

TEST_F(SandboxRegistrationTest, FormIsServedForKnownAgentsOnly) {
  // The form opens for agent 1001, for an empty agent number and for a lower-case path; an unknown
  // agent gets 404 with its own message.
  for (const char* path : {"/Reg.Asp?uid=1001", "/Reg.Asp?uid=", "/reg.asp?uid=1001"}) {
    SCOPED_TRACE(path);
    auto res = Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("用户免费注册"), std::string::npos);
    for (const char* field : {"username", "password", "confirm"})
      EXPECT_NE(res->body.find(std::string("name=\"") + field + "\""), std::string::npos);
  }
  auto unknown = Get("/Reg.Asp?uid=9999");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_NE(unknown->body.find("代理编号无效"), std::string::npos);
}

TEST_F(SandboxRegistrationTest, NewAccountCanLogInThroughCheckUserAndTheConsole) {
  const std::string name = "新用户甲";
  const std::string password = "密码pass1";
  auto res =
      Register("?uid=1001", {{"username", name}, {"password", password}, {"confirm", password}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_NE(res->body.find("注册成功"), std::string::npos);

  // The client hashes the GBK bytes of what is typed: that is what was stored.
  std::vector<std::string> fields = SplitFields(CheckUserReply(name, password), "[*]");
  // Three fields split on "[*]": fields 1 and 2 are the stored GBK name and the agent number,
  // field 0 is not checked.
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[1], Gbk(name));
  EXPECT_EQ(fields[2], "1001");  // the agent of the registration address
  // A wrong password gets the reply "0".
  EXPECT_EQ(CheckUserReply(name, "pass1"), "0");

  // The console address carries the GBK name and hash, as the client builds it.
  auto console = Get(ConsolePath(Gbk(name), PasswordHash(Gbk(password))));
  ASSERT_TRUE(console);
  EXPECT_EQ(console->status, 200);
  // The page shows the name in UTF-8, the page's charset.
  EXPECT_NE(console->body.find("id=\"currentUser\">" + name + "</b>"), std::string::npos);
  // A new account has no keywords: only the five header rows.
  EXPECT_EQ(Pieces(ElementText(console->body, "DataList", "</table>"), "<tr", "</tr>").size(), 5u);
}

TEST_F(SandboxRegistrationTest, DuplicateNameIsRefusedAndTheFirstAccountKept) {
  // bob first registers with an empty agent number, which is accepted.
  ASSERT_EQ(
      Register("?uid=", {{"username", "bob"}, {"password", "one"}, {"confirm", "one"}})->status,
      200);
  // The duplicate is refused with 409 on either port, against the name the other registration
  // stored.
  for (int port : {sandbox_->main_port(), sandbox_->backup_port()}) {
    auto again =
        Register("?uid=1001", {{"username", "bob"}, {"password", "two"}, {"confirm", "two"}}, port);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    EXPECT_NE(again->body.find("已被注册"), std::string::npos);
  }
  // A seeded name is taken as well.
  auto demo = Register("?uid=1001", {{"username", "demo"}, {"password", "x"}, {"confirm", "x"}});
  EXPECT_EQ(demo->status, 409);
  // The first password still logs in and the second never does, so the refused attempts changed
  // nothing.
  EXPECT_NE(CheckUserReply("bob", "one"), "0");
  EXPECT_EQ(CheckUserReply("bob", "two"), "0");
  EXPECT_NE(CheckUserReply(kDemoUser, kDemoPassword), "0");
}

TEST_F(SandboxRegistrationTest, BadFormsAreRefusedWithAReasonAndCreateNothing) {
  struct Case {
    const char* what;
    std::string name, password, confirm;
    const char* reason;
  };
  // Twenty characters, the longest name allowed: one more is refused below, while the last check
  // registers exactly this.
  const std::string twenty = "一二三四五六七八九十一二三四五六七八九十";
  // Each bad form must name its reason: empty fields, a mismatch, more than 20 characters of name
  // or 32 of password, blanks at either end including a full-width one, control characters, a
  // single quote, and text the client cannot type or that is not UTF-8.
  const Case cases[] = {
      {"empty name", "", "pw", "pw", "都必须填写"},
      {"empty password", "carol", "", "", "都必须填写"},
      {"empty confirmation", "carol", "pw", "", "都必须填写"},
      {"mismatch", "carol", "pw1", "pw2", "不一致"},
      {"name of 21 characters", twenty + "一", "pw", "pw", "不能超过"},
      {"password of 33 characters", "carol", std::string(33, 'p'), std::string(33, 'p'),
       "不能超过"},
      {"long name", std::string(5000, 'n'), "pw", "pw", "不能超过"},
      {"name with a leading blank", " carol", "pw", "pw", "空格"},
      {"name with a trailing full-width blank", "carol\xe3\x80\x80", "pw", "pw", "空格"},
      {"name with a tab", "ca\trol", "pw", "pw", "控制字符"},
      {"name with a quote", "car'ol", "pw", "pw", "单引号"},
      {"name the client cannot type", "carol\xf0\x9f\x98\x80", "pw", "pw", "无法输入"},
      {"name that is not UTF-8", "car\xff", "pw", "pw", "无法输入"},
      {"password the client cannot type", "carol", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80",
       "无法输入"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = Register("?uid=1001",
                        {{"username", c.name}, {"password", c.password}, {"confirm", c.confirm}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_NE(res->body.find(c.reason), std::string::npos) << res->body;
    EXPECT_NE(res->body.find("name=\"username\""), std::string::npos);  // the form again
    // Nothing is stored under the name with the GBK-password hash a successful registration would
    // store.
    EXPECT_FALSE(store().FindAccount(c.name, PasswordHash(Utf8ToGbk(c.password))));
  }
  // The limits themselves are fine.
  auto longest = Register("?uid=1001", {{"username", twenty},
                                        {"password", std::string(32, 'p')},
                                        {"confirm", std::string(32, 'p')}});
  // Exactly 20 name characters and 32 password characters register and then log in.
  EXPECT_EQ(longest->status, 200) << longest->body;
  EXPECT_NE(CheckUserReply(twenty, std::string(32, 'p')), "0");
}

TEST_F(SandboxRegistrationTest, RepeatedFieldsAndUnknownAgentsAreRefused) {
  // A repeated username field is refused with 400 rather than one of its two values being taken.
  auto twice =
      Register("?uid=1001",
               {{"username", "dave"}, {"username", "eve"}, {"password", "pw"}, {"confirm", "pw"}});
  EXPECT_EQ(twice->status, 400);
  auto unknown =
      Register("?uid=4242", {{"username", "dave"}, {"password", "pw"}, {"confirm", "pw"}});
  // Agent 4242 is unknown, so 404, as for the form page.
  EXPECT_EQ(unknown->status, 404);
  // Neither name from the refused forms exists afterwards.
  EXPECT_FALSE(store().FindAccount("dave", PasswordHash("pw")));
  EXPECT_FALSE(store().FindAccount("eve", PasswordHash("pw")));
}

// ---------------------------------------------------------------- request log

TEST_F(SandboxConsoleTest, RequestLogTellsTheServicePortsApart) {
  // Start after the newest entry already logged, or after 0 for an empty log, so only this test's
  // requests are read.
  int64_t before = sandbox_->Requests().empty() ? 0 : sandbox_->Requests().back().seq;
  // The client's CheckUser goes to the backup port, so the first new entry must name that server.
  config::SetServerUrl(sandbox_->BackupUrl());
  auto client = NewHttpClient();
  // value_or(false) turns a failed call into a plain false.
  ASSERT_EQ(CheckUser(*client, GbkText(kDemoUser), PasswordHash(kDemoPassword)).value_or(false),
            true);
  ASSERT_EQ(Get(DemoPath(), sandbox_->main_port())->status, 200);
  // A GetGrid form with junk values still gets an answer and a log entry, but names no operation.
  ASSERT_TRUE(ClientOf(sandbox_->main_port())
                  ->Post("/GetGrid.asp", "SN=junk&SP=junk", "application/x-www-form-urlencoded"));

  // Logged before the answer went out: no waiting needed.
  std::vector<RequestRecord> log = sandbox_->Requests(before);
  // Exactly the three requests above, in the order sent.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].server, "backup");
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/GetGrid.asp");
  EXPECT_EQ(log[0].operation, "CheckUser");
  EXPECT_EQ(log[0].status, 200);
  EXPECT_EQ(log[1].server, "main");
  EXPECT_EQ(log[1].path, "/index.asp");
  EXPECT_EQ(log[1].operation, "");
  EXPECT_EQ(log[2].server, "main");
  EXPECT_EQ(log[2].operation, "");  // a form that does not open names no operation
  EXPECT_LT(log[0].seq, log[1].seq);
  EXPECT_LT(log[1].seq, log[2].seq);
  // Requests(after) returns only entries with a higher seq, so asking after the newest one yields
  // nothing.
  EXPECT_EQ(sandbox_->Requests(log[2].seq).size(), 0u);
}

// ---------------------------------------------------------------- test hooks

TEST_F(SandboxConsoleTest, TestHooksAreAbsentWithoutTheFlag) {
  // Without the flag every hook path answers 404 on both ports, for GET and POST alike.
  for (int port : {sandbox_->main_port(), sandbox_->backup_port()}) {
    auto c = ClientOf(port);
    EXPECT_EQ(c->Get("/test/script")->status, 404);
    EXPECT_EQ(c->Get("/test/state")->status, 404);
    EXPECT_EQ(c->Get("/test/requests")->status, 404);
    EXPECT_EQ(c->Post("/test/script", "[]", "application/json")->status, 404);
    EXPECT_EQ(c->Post("/test/state?script=0", "{}", "application/json")->status, 404);
  }
}

class SandboxTestHooksTest : public SandboxConsoleTest {
 protected:
  // Turns hooks on for every test of this fixture, through the call in SetUp.
  bool WithTestHooks() const override { return true; }
};

TEST_F(SandboxTestHooksTest, PageIsToldToPoll) {
  // The page's values report hooks on, which is what makes its script poll.
  EXPECT_NE(DemoPage().find("\"testHooks\":true"), std::string::npos);
}

TEST_F(SandboxTestHooksTest, ScriptsAreQueuedTakenOnceAndReportedBack) {
  auto main = ClientOf(sandbox_->main_port());
  auto backup = ClientOf(sandbox_->backup_port());
  // Fresh state: seq 0, no script, no report.
  EXPECT_EQ(main->Get("/test/state")->body,
            "{\"seq\":0,\"script\":null,\"partial\":false,\"report\":null}");
  // 204 while the queue is empty.
  EXPECT_EQ(main->Get("/test/script")->status, 204);

  const std::string actions =
      R"([{"do":"set","id":"sokey","value":"手机"},{"do":"raise","id":"sb"}])";
  auto queued = main->Post("/test/script", actions, "application/json");
  ASSERT_EQ(queued->status, 200);
  // Script ids start at 1 and go up by one per queued script, an empty action list included.
  EXPECT_EQ(queued->body, "{\"script\":1}");
  EXPECT_EQ(main->Post("/test/script", "[]", "application/json")->body, "{\"script\":2}");

  // One state behind both ports: the page may have been opened from either.
  auto taken = backup->Get("/test/script");
  ASSERT_EQ(taken->status, 200);
  // Scripts come out in the order queued, their actions passed back word for word.
  EXPECT_EQ(taken->body, "{\"id\":1,\"actions\":" + actions + "}");
  EXPECT_EQ(main->Get("/test/script")->body, "{\"id\":2,\"actions\":[]}");
  // Each script is handed out once; after both, the queue is empty again.
  EXPECT_EQ(main->Get("/test/script")->status, 204);

  // No final report for script 1 yet, so 404.
  EXPECT_EQ(main->Get("/test/state?script=1")->status, 404);
  auto partial =
      backup->Post("/test/state?script=1&partial=1", R"({"ok":true,"n":1})", "application/json");
  // Each report, partial or final, raises seq by one.
  EXPECT_EQ(partial->body, "{\"seq\":1}");
  EXPECT_EQ(main->Get("/test/state?script=1")->status, 404);  // partial reports are not final
  // The plain state shows the latest report even when it is partial.
  EXPECT_EQ(main->Get("/test/state")->body,
            R"({"seq":1,"script":1,"partial":true,"report":{"ok":true,"n":1}})");
  auto final_report =
      backup->Post("/test/state?script=1", R"({"ok":true,"n":2})", "application/json");
  EXPECT_EQ(final_report->body, "{\"seq\":2}");
  EXPECT_EQ(main->Get("/test/state?script=1")->body,
            R"({"seq":2,"script":1,"partial":false,"report":{"ok":true,"n":2}})");
  // Without a script number, the state is that of the latest report.
  EXPECT_EQ(main->Get("/test/state")->body, main->Get("/test/state?script=1")->body);
}

TEST_F(SandboxTestHooksTest, MalformedBodiesAndQueriesAreRefused) {
  auto c = ClientOf(sandbox_->main_port());
  struct Case {
    const char* what;
    std::string path, body;
    bool post;
  };
  // Each case must get 400: a script must be one JSON array, a report one JSON object, and script
  // and after must be plain non-negative integers.
  const Case cases[] = {
      {"script that is an object", "/test/script", R"({"do":"raise"})", true},
      {"script that is not JSON", "/test/script", "[{\"do\":\"raise\"", true},
      {"script with trailing bytes", "/test/script", "[] []", true},
      {"empty script body", "/test/script", "", true},
      {"report that is an array", "/test/state?script=1", "[]", true},
      {"report that is not JSON", "/test/state?script=1", "{\"a\":}", true},
      {"report without a script", "/test/state", "{}", true},
      {"report for a negative script", "/test/state?script=-1", "{}", true},
      {"report for a script that is not a number", "/test/state?script=x", "{}", true},
      {"state of a script that is not a number", "/test/state?script=1e3", "", false},
      {"requests after something that is not a number", "/test/requests?after=abc", "", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto res =
        k.post ? c->Post(k.path.c_str(), k.body, "application/json") : c->Get(k.path.c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    // The refusal body itself is a JSON object.
    EXPECT_EQ(CheckJson(res->body), JsonKind::kObject) << res->body;
  }
  // The refused requests left the queue and the state as they were.
  EXPECT_EQ(c->Get("/test/script")->status, 204);  // nothing was queued
  EXPECT_EQ(c->Get("/test/state")->body,
            "{\"seq\":0,\"script\":null,\"partial\":false,\"report\":null}");
}

TEST_F(SandboxTestHooksTest, RequestLogIsReadableAndLeavesOutTheHooks) {
  auto c = ClientOf(sandbox_->main_port());
  // A hook call made before the log is read; it must not appear there.
  ASSERT_EQ(c->Get("/test/script")->status, 204);
  // A console request on the backup port, which must appear.
  ASSERT_EQ(Get(DemoPath(), sandbox_->backup_port())->status, 200);
  auto all = c->Get("/test/requests");
  ASSERT_EQ(all->status, 200);
  EXPECT_EQ(CheckJson(all->body), JsonKind::kObject) << all->body;
  EXPECT_EQ(all->body.find("/test/"), std::string::npos) << all->body;
  EXPECT_NE(all->body.find(R"("server":"backup","method":"GET","path":"/index.asp")"),
            std::string::npos)
      << all->body;
  int64_t last = sandbox_->Requests().back().seq;
  // Reading after the newest seq gives an empty list, with last still naming that seq.
  EXPECT_EQ(c->Get(("/test/requests?after=" + std::to_string(last)).c_str())->body,
            "{\"last\":" + std::to_string(last) + ",\"requests\":[]}");
}

TEST(SandboxTestHooksQueue, FullQueueRefusesMoreScripts) {
  // The hooks alone, without a sandbox, over a bare request log.
  RequestLog log;
  TestHooks hooks(log);
  // The queue takes kMaxQueuedScripts scripts; one more is refused with a false result.
  for (size_t i = 0; i < TestHooks::kMaxQueuedScripts; ++i) ASSERT_TRUE(hooks.QueueScript("[]"));
  EXPECT_FALSE(hooks.QueueScript("[]"));
  // Taking one script frees a place.
  EXPECT_TRUE(hooks.TakeScript());
  // With a limit of N, ids 1 to N went to the queued scripts and the refused one used none, so the
  // next gets N + 1.
  EXPECT_EQ(hooks.QueueScript("[]"), static_cast<int64_t>(TestHooks::kMaxQueuedScripts) + 1);
}

TEST(SandboxTestHooksQueue, OldFinalReportsAreDropped) {
  RequestLog log;
  TestHooks hooks(log);
  // Final reports for scripts 1 to kMaxKeptReports + 1, one more than are kept.
  for (size_t s = 1; s <= TestHooks::kMaxKeptReports + 1; ++s) hooks.StoreReport(s, false, "{}");
  // Only the newest kMaxKeptReports stay: script 1's report is gone while 2 through the last
  // remain.
  EXPECT_FALSE(hooks.ReportJson(1));
  EXPECT_TRUE(hooks.ReportJson(2));
  EXPECT_TRUE(hooks.ReportJson(TestHooks::kMaxKeptReports + 1));
}

// ---------------------------------------------------------------- the JSON checker

TEST(SandboxJsonCheck, AcceptsOnlyOneWellFormedValue) {
  struct Case {
    const char* text;
    JsonKind kind;
  };
  // One value with optional surrounding blanks and nothing after it; the invalid cases cover
  // trailing commas, unquoted keys, leading zeros, bare signs and dots, bad escapes, raw newlines
  // in strings and malformed UTF-8.
  const Case cases[] = {
      {"[]", JsonKind::kArray},
      {" {\"a\" : [1, -2.5e+3, true, false, null, \"x\\u00e9\\n\"]} ", JsonKind::kObject},
      {"\"手机\"", JsonKind::kScalar},
      {"0", JsonKind::kScalar},
      {"", JsonKind::kInvalid},
      {"[", JsonKind::kInvalid},
      {"[1,]", JsonKind::kInvalid},
      {"{\"a\":1,}", JsonKind::kInvalid},
      {"{a:1}", JsonKind::kInvalid},
      {"[01]", JsonKind::kInvalid},
      {"[1.]", JsonKind::kInvalid},
      {"[-]", JsonKind::kInvalid},
      {"[\"\\x\"]", JsonKind::kInvalid},
      {"[\"\\u12\"]", JsonKind::kInvalid},
      {"[\"a\nb\"]", JsonKind::kInvalid},
      {"[\"\xff\"]", JsonKind::kInvalid},
      {"[\"\xed\xa0\x80\"]", JsonKind::kInvalid},  // a surrogate written as UTF-8
      {"[\"\xc0\xaf\"]", JsonKind::kInvalid},      // an overlong form
      {"[tru]", JsonKind::kInvalid},
      {"[] x", JsonKind::kInvalid},
      {"{}{}", JsonKind::kInvalid},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckJson(c.text), c.kind) << c.text;

  // 64 arrays nested inside each other are accepted; wrapped in one more, 65 levels, the text is
  // refused, so the nesting limit is 64.
  std::string deep(64, '[');
  deep += std::string(64, ']');
  EXPECT_EQ(CheckJson(deep), JsonKind::kArray);
  EXPECT_EQ(CheckJson("[" + deep + "]"), JsonKind::kInvalid);
  // Refused like any text nested past 64 levels, here with no closing bracket at all.
  EXPECT_EQ(CheckJson(std::string(100000, '[')), JsonKind::kInvalid);  // no stack overflow
}

}  // namespace
}  // namespace seo5::sandbox
