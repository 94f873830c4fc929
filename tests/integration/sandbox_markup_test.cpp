// The markups of the sandbox engine's result pages and its redirector, over real sockets:
// classic pages as they always were, today's pages holding what a reader of them relies
// on (numbered result divs with attributes in any order, four kinds of block, page 2
// counting on, the notice-only no-results page), the redirector as an engine request,
// the mixed setting, and the markup no reader knows through the test hooks.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "known_ranks.h"
#include "result_markup.h"
#include "sandbox.h"
#include "search_fixture.h"
#include "today_pages.h"

namespace seo5::sandbox {
namespace {

// ---------------------------------------------------------------- helpers

httplib::Result Get(const std::string& host_port, const std::string& path) {
  // Each call opens a fresh client with a 5 s connection limit and a 10 s read limit. The returned
  // Result is falsy when no response came, so callers check it before using it.
  httplib::Client client("http://" + host_port);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  return client.Get(path);
}

// Fetches one result page from /s, asking for 50 results a page, where pn is the zero-based offset
// of the page's first result (0, 50, 100). With no response it records a failure and returns an
// empty string, so the parsers that follow see a page with nothing in it instead of failing on a
// null result. A status other than 200 is recorded, but its body is still returned.
std::string Page(const std::string& host_port, const std::string& keyword, int pn) {
  // append_query_params encodes the values, so keywords holding CJK text or & < > " reach the
  // engine intact.
  httplib::Params params = {{"wd", keyword}, {"pn", std::to_string(pn)}, {"rn", "50"}};
  httplib::Result r = Get(host_port, httplib::append_query_params("/s", params));
  EXPECT_TRUE(r) << keyword;
  if (!r) return {};
  EXPECT_EQ(r->status, 200) << keyword;
  return r->body;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The text between `open` (after `from`) and the next `close`; nullopt when absent.
std::optional<std::string> Between(const std::string& text, const std::string& open,
                                   const std::string& close, size_t from = 0) {
  // Searches from `from` for `open`, then for `close` after the end of `open`. For example,
  // Between("a=\"x\" b", "a=\"", "\"") gives "x". An `open` followed at once by `close` gives an
  // empty string, not nullopt.
  size_t a = text.find(open, from);
  if (a == std::string::npos) return std::nullopt;
  a += open.size();
  size_t b = text.find(close, a);
  if (b == std::string::npos) return std::nullopt;
  return text.substr(a, b - a);
}

// One result block of today's page: its opening tag and everything up to the next block.
struct Block {
  // Taken from the tag's id attribute, and 0 when the tag has none.
  int id = 0;
  // The whole opening tag, from '<' through '>'.
  std::string tag;
  // Everything after the tag's '>' up to the next block's start, or up to the page-navigation div
  // for the last block.
  std::string body;
  std::vector<std::string> attributes;  // names, in the order written
  // The search string starts with a blank, so asking for "id" does not match srcid="…" or
  // data-id="…". The first match in the tag wins.
  std::optional<std::string> Attr(const std::string& name) const {
    return Between(tag, " " + name + "=\"", "\"");
  }
};

// The result blocks of the left column (the right column's numbered blocks are no
// results); a block's body runs to the next block, nested entries included.
std::vector<Block> TodayBlocks(const std::string& page) {
  // Works in two passes: first the start offset of each qualifying div from the left column
  // onward, then each tag and body cut from those offsets.
  std::vector<size_t> starts;
  // Classic pages have no left column, so they yield an empty vector. The tests use an empty
  // vector as the sign that a page is not today's markup.
  size_t left = page.find("<div id=\"content_left\">");
  if (left == std::string::npos) return {};
  for (size_t at = page.find("<div ", left); at != std::string::npos;
       at = page.find("<div ", at + 1)) {
    size_t end = page.find('>', at);
    std::string tag = page.substr(at, end - at);
    // The test matches a class beginning with "result", which covers both "result" and
    // "result-op". Nested ai-entry divs are left out, so the answer card's inner entry stays
    // inside its card's body instead of starting a block of its own.
    if (Has(tag, " class=\"result") && !Has(tag, "ai-entry")) starts.push_back(at);
  }
  // If the navigation div is absent, stop is npos. The last body then runs to the end of the page,
  // because substr clamps an oversized count.
  size_t stop = page.find("<div id=\"page\"");
  std::vector<Block> blocks;
  for (size_t i = 0; i < starts.size(); ++i) {
    Block b;
    size_t end = page.find('>', starts[i]);
    b.tag = page.substr(starts[i], end + 1 - starts[i]);
    size_t next = i + 1 < starts.size() ? starts[i + 1] : stop;
    b.body = page.substr(end + 1, next - end - 1);
    // Collects the attribute names in the order they are written. Names are lowercase letters and
    // hyphens, so data-tools counts as one name.
    static const std::regex kName(" ([a-z-]+)=\"");
    for (std::sregex_iterator m(b.tag.begin(), b.tag.end(), kName), e; m != e; ++m)
      b.attributes.push_back((*m)[1]);
    // With no id attribute, the fallback "0" leaves id at 0, and a block with id 0 matches no
    // expected number.
    b.id = std::stoi(b.Attr("id").value_or("0"));
    blocks.push_back(std::move(b));
  }
  return blocks;
}

// Every "http://" address a piece of markup names, in href, mu and data-tools alike.
std::vector<std::string> Addresses(const std::string& html) {
  static const std::regex kAddress("http://[^\"'<> ]+");
  std::vector<std::string> out;
  for (std::sregex_iterator m(html.begin(), html.end(), kAddress), e; m != e; ++m)
    out.push_back(m->str());
  return out;
}

// The numbers of every id="N" attribute (not srcid="N" and the like), in page order.
// The numbers of the results a page holds: its numbered elements, but for the right
// column's and the entries nested in the AI answer card.
std::vector<int> NumberedIds(const std::string& whole) {
  // Works on a copy, because the right column is erased from it.
  std::string page = whole;
  size_t right = page.find("<div id=\"content_right\"");
  // Cuts from the right column's start to the left column's start, which relies on the right
  // column coming first. If there is no left column, find returns npos and erase removes
  // everything to the end.
  if (right != std::string::npos) page.erase(right, page.find("<div id=\"content_left\">") - right);
  // The first group requires that no letter or hyphen comes before "id". At the start of the text,
  // ^ stands in for that character.
  static const std::regex kMarker("(^|[^a-z-])id=\"([0-9]+)\"");
  std::vector<int> out;
  for (std::sregex_iterator m(page.begin(), page.end(), kMarker), e; m != e; ++m) {
    // Finds the '<' of the tag that holds the match and skips the match when that tag contains
    // ai-entry before the id. This only works while ai-entry comes before id in the tag, as the
    // answer card's entry is written.
    size_t tag = page.rfind('<', static_cast<size_t>(m->position()));
    if (page.substr(tag, static_cast<size_t>(m->position()) - tag).find("ai-entry") !=
        std::string::npos)
      continue;
    out.push_back(std::stoi((*m)[2]));
  }
  return out;
}

// Both ends are included, so Numbers(51, 60) gives ten values. With from above to, the result is
// empty.
std::vector<int> Numbers(int from, int to) {
  std::vector<int> out;
  for (int n = from; n <= to; ++n) out.push_back(n);
  return out;
}

std::string SiteWithSlash(const std::string& site) {
  return site.empty() || site.back() == '/' ? site : site + "/";
}

// The path and query of an address on the engine's search host.
std::string PathOn(const std::string& address, const std::string& host) {
  // Records a failure when the address is not on that host. It still cuts the prefix's length off,
  // so the caller gets a path either way.
  std::string prefix = "http://" + host;
  EXPECT_EQ(address.rfind(prefix, 0), 0u) << address;
  return address.substr(prefix.size());
}

// The shared fixture starts a sandbox engine on free loopback ports and points the client's hosts
// at it.
class SandboxMarkupTest : public testing::SearchEngineTest {};

// ---------------------------------------------------------------- classic

TEST_F(SandboxMarkupTest, ClassicPagesStayByteForByteWhatTheyWere) {
  // Fingerprints of pages rendered before today's markup existed: the first reader and
  // every existing test depend on these bytes.
  KeywordResults placed = DefaultResults("北京旅游 @www.target.com/#37,120");
  // The keyword, offset and page size fed to the renderer, the results it shows, and the hash its
  // output must have.
  struct Case {
    const char* keyword;
    int pn, rn;
    KeywordResults results;
    uint64_t fingerprint;
  } cases[] = {
      {"手机", 0, 50, DefaultResults("手机"), 10727570760456609863ULL},
      {"手机", 50, 50, DefaultResults("手机"), 10235230204410334622ULL},
      {"北京旅游 @www.target.com/#37,120", 100, 50, placed, 4679037669559032021ULL},
      {"nores1", 0, 50, DefaultResults("nores1"), 6021802704939678541ULL},
      {"a&b<c>\"d", 3, 7, DefaultResults("a&b<c>\"d"), 3933780154213883956ULL},
  };
  // Renders directly, without the engine, and passes fixed host strings. This keeps the bytes
  // independent of whichever ports the fixture happened to get.
  for (const Case& c : cases) {
    std::string page = RenderResultPage(c.keyword, c.pn, c.rn, c.results, "127.0.0.1:18090",
                                        "127.0.0.1:18092");
    EXPECT_EQ(KeywordHash(page), c.fingerprint) << c.keyword << " pn=" << c.pn;
  }
  // The engine serves that markup unless told otherwise.
  std::string served = Page(engine_.SearchHost(), "手机", 0);
  // The classic markup is recognised by its <span class="g"> lines and the absence of today's
  // result classes.
  EXPECT_TRUE(Has(served, "<span class=\"g\">"));
  EXPECT_FALSE(Has(served, "class=\"result c-container"));
  // The served bytes must equal the engine's own rendering of the same keyword, offset and page
  // size.
  EXPECT_EQ(served, engine_.ResultPageHtml("手机", 0, 50));
}


// ---------------------------------------------------------------- today's pages

TEST_F(SandboxMarkupTest, TodayPagesNumberTheirResultDivsAcrossPagesInVaryingAttributeOrder) {
  // Today's markup is set for the whole engine here, not for one keyword or one page.
  engine_.SetMarkup(Markup::kToday);
  for (int pn : {0, 50}) {
    std::vector<Block> blocks = TodayBlocks(Page(engine_.SearchHost(), "手机", pn));
    // Both pages must be full, with 50 blocks each, as the request's rn=50 asks.
    ASSERT_EQ(blocks.size(), 50u) << "pn=" << pn;
    std::set<std::vector<std::string>> orders;
    bool class_not_first = false, something_between_class_and_id = false;
    std::set<TodayBlock> kinds;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const Block& b = blocks[i];
      // Numbers continue across pages, so the first block at pn=50 is numbered 51.
      EXPECT_EQ(b.id, pn + 1 + static_cast<int>(i));
      TodayBlock kind = TodayBlockOf("手机", b.id);
      kinds.insert(kind);
      // Engine-made blocks carry the result-op class. Every other block carries result.
      EXPECT_EQ(b.Attr("class"), sandbox::IsEngineBlock(kind)
                                     ? "result-op c-container xpath-log new-pmd"
                                     : "result c-container xpath-log new-pmd")
          << b.id;
      // Each distinct sequence of attribute names goes into the set, and at least six different
      // orders must appear on a page.
      orders.insert(b.attributes);
      // front() is safe because each collected tag contains class=, so attributes is never empty.
      class_not_first |= b.attributes.front() != "class";
      // Gives an attribute's index in the tag, or the count of attributes when the name is absent.
      auto at = [&](const char* name) {
        return std::find(b.attributes.begin(), b.attributes.end(), name) - b.attributes.begin();
      };
      // A distance above 1 means some other attribute sits between class and id.
      something_between_class_and_id |= std::abs(at("class") - at("id")) > 1;
      // Nothing the classic patterns read.
      EXPECT_FALSE(Has(b.body, "class=\"g\"")) << b.id;
    }
    EXPECT_GT(orders.size(), 5u);
    EXPECT_TRUE(class_not_first);
    EXPECT_TRUE(something_between_class_and_id);
    // All six kinds listed at the end of the next test must appear on each of the two pages.
    EXPECT_EQ(kinds.size(), 6u) << "every kind of block on page pn=" << pn;
    // Ahead of the left column, a right column numbered like results.
    std::string page = Page(engine_.SearchHost(), "手机", pn);
    size_t right = page.find("<div id=\"content_right\"");
    ASSERT_NE(right, std::string::npos);
    EXPECT_LT(right, page.find("<div id=\"content_left\">"));
    // The right column's own id="1" and id="2" are the reason NumberedIds drops this column before
    // counting.
    std::string column = page.substr(right, page.find("<div id=\"content_left\">") - right);
    EXPECT_TRUE(Has(column, "id=\"1\"") && Has(column, "id=\"2\"")) << column;
  }
}

TEST_F(SandboxMarkupTest, TodayBlocksShowAndLeadToTheSitesOfTheClassicPages) {
  // Placed sites with and without a path and a trailing "/", beside generated ones.
  const std::string kw = "markup";
  // These placements cover a site with a trailing slash, one without, and one with a path, each at
  // one rank on each of the first two pages.
  engine_.Place(kw, "www.target.com/", {3, 37});
  engine_.Place(kw, "www.example.com", {8, 60});
  engine_.Place(kw, "shop.example.com/path", {12, 77});
  engine_.SetMarkup(Markup::kToday);
  const std::string host = engine_.SearchHost();
  std::map<TodayBlock, int> seen;
  for (int pn : {0, 50}) {
    for (const Block& b : TodayBlocks(Page(host, kw, pn))) {
      SCOPED_TRACE("result " + std::to_string(b.id));
      TodayBlock kind = TodayBlockOf(kw, b.id);
      ++seen[kind];
      const std::string site = engine_.SiteAt(kw, b.id);
      const std::string target = TodayTarget(kw, b.id, site);
      EXPECT_EQ(target.rfind("http://" + SiteWithSlash(site), 0), 0u) << target;

      // The title's link is the redirector, with the token that leads to the target; so
      // is the data-tools url where the block has one. The engine's news card has its
      // title in a <p>.
      std::string link = "http://" + host + "/link?url=" + LinkToken(target);
      // The news card holds its title in a <p>. The other kinds use an <h3>.
      const char* title_open = kind == TodayBlock::kCard ? "<p class=\"title_2e25d\">" : "<h3";
      const char* title_close = kind == TodayBlock::kCard ? "</p>" : "</h3>";
      std::string title = Between(b.body, title_open, title_close).value_or("");
      // Comparing positions checks that the first href in the title is the redirector's. If the
      // title had no href, both finds would give npos, so the next line rules that out.
      EXPECT_EQ(title.find("href=\"" + link + "\""), title.find("href=\"")) << title;
      EXPECT_NE(title.find("href=\""), std::string::npos);
      // Cards and answers carry no data-tools attribute. The other four kinds do.
      bool tools = kind != TodayBlock::kCard && kind != TodayBlock::kAnswer;
      EXPECT_EQ(Has(b.body, "data-tools='{\"title\":\""), tools);
      if (tools) {
        EXPECT_EQ(Between(b.body, "\"url\":\"", "\"}'"), link);
      }
      // Follows each block's redirector link, so every one of the 100 blocks costs one /link
      // request.
      httplib::Result r = Get(host, PathOn(link, host));
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 302);
      EXPECT_EQ(r->get_header_value("Location"), target);

      // The keyword is highlighted in the title.
      EXPECT_TRUE(Has(title, "<em>" + kw + "</em>"));

      // The shown address comes from either of two span classes, and the second is tried only when
      // the first is absent.
      std::optional<std::string> shown = Between(b.body, "class=\"c-showurl c-color-gray\">", "<");
      if (!shown) shown = Between(b.body, "class=\"cosc-source-text cos-line-clamp-1\">", "<");
      // The tag is included, so the address in mu is counted as well.
      std::vector<std::string> addresses = Addresses(b.tag + b.body);
      switch (kind) {
        case TodayBlock::kAddress:
          EXPECT_EQ(shown, site);
          EXPECT_FALSE(b.Attr("mu"));
          break;
        case TodayBlock::kCutAddress: {
          ASSERT_TRUE(shown);
          ASSERT_GT(shown->size(), 3u);
          EXPECT_EQ(shown->substr(shown->size() - 3), "...");
          std::string head = shown->substr(0, shown->size() - 3);
          EXPECT_GT(head.size(), site.size()) << "cut after the site, never inside it";
          EXPECT_EQ(target.find(head), std::string("http://").size());
          EXPECT_FALSE(b.Attr("mu"));
          break;
        }
        case TodayBlock::kSourceName:
          ASSERT_TRUE(shown);
          EXPECT_FALSE(Has(*shown, ".")) << *shown << " looks like an address";
          EXPECT_FALSE(b.Attr("mu"));
          // The redirector is the only way to the address.
          for (const std::string& a : addresses) EXPECT_EQ(a, link);
          break;
        // Engine blocks give the target in mu. A shown source, when there is one, is a name and
        // not an address.
        case TodayBlock::kEngine:
          EXPECT_EQ(b.Attr("mu"), target);
          if (shown) {
            EXPECT_FALSE(Has(*shown, "."));
          }
          break;
        case TodayBlock::kCard: {
          // A placeholder mu; the target behind the redirector, and in a data-url on some.
          EXPECT_EQ(b.Attr("mu"), "http://nourl.ubs.baidu.com/50352");
          EXPECT_FALSE(shown);
          std::optional<std::string> data_url = Between(b.body, "data-url=\"", "\"");
          if (sandbox::CardHasDataUrl(kw, b.id)) {
            EXPECT_EQ(data_url, target);
          } else {
            EXPECT_FALSE(data_url);
          }
          for (const std::string& a : addresses)
            EXPECT_TRUE(a == link || a == target || a == *b.Attr("mu")) << a;
          break;
        }
        case TodayBlock::kAnswer:
          // A placeholder mu, and a numbered entry inside that names another address.
          EXPECT_EQ(b.Attr("mu"), "http://nourl.ubs.baidu.com/61344");
          // The nested entry is numbered 1. Both TodayBlocks and NumberedIds skip it because of
          // its ai-entry class.
          EXPECT_TRUE(Has(b.body, "<div class=\"ai-entry result-op c-container\" id=\"1\""));
          EXPECT_TRUE(Has(b.body, sandbox::kAnswerEntryAddress));
          break;
      }
    }
  }
  // Over the two pages, each kind must have appeared at least once.
  for (TodayBlock kind : {TodayBlock::kAddress, TodayBlock::kCutAddress, TodayBlock::kSourceName,
                          TodayBlock::kEngine, TodayBlock::kCard, TodayBlock::kAnswer})
    EXPECT_GT(seen[kind], 0) << static_cast<int>(kind);
  // The count is exactly one /link request per block over two pages of 50, so nothing else touched
  // the redirector.
  EXPECT_EQ(engine_.RequestCount("/link"), 100);
}

TEST_F(SandboxMarkupTest, EachMarkupHasItsOwnNoResultsPage) {
  struct Case {
    Markup markup;
    std::vector<std::string> present, absent;
  } cases[] = {
      {Markup::kClassic, {"class=\"nors\"", "抱歉，没有找到与"}, {"很抱歉"}},
      {Markup::kToday, {"很抱歉，没有找到与"}, {"nors"}},
      // Nothing a reader knows, not even a notice.
      {Markup::kUnknown, {}, {"nors", "没有找到"}},
  };
  for (const Case& c : cases) {
    engine_.SetMarkup(c.markup);
    // Each markup's no-results page must show its own notice and none of the other markup's.
    std::string page = Page(engine_.SearchHost(), "nores 无结果", 0);
    for (const std::string& p : c.present) EXPECT_TRUE(Has(page, p)) << MarkupName(c.markup) << p;
    for (const std::string& a : c.absent) EXPECT_FALSE(Has(page, a)) << MarkupName(c.markup) << a;
    // No markup may number anything on its no-results page, so a reader counts zero results there.
    EXPECT_EQ(NumberedIds(page), std::vector<int>()) << MarkupName(c.markup);
  }
}

TEST_F(SandboxMarkupTest, PagesPastTheLastResultHoldNoBlocksInEveryMarkup) {
  // With 60 results, the page at pn=50 holds 51 through 60 and the page at pn=100 holds nothing,
  // in all three markups.
  engine_.SetResultCount("short", 60);
  for (Markup m : {Markup::kClassic, Markup::kToday, Markup::kUnknown}) {
    engine_.SetMarkup(m);
    EXPECT_EQ(NumberedIds(Page(engine_.SearchHost(), "short", 50)), Numbers(51, 60))
        << MarkupName(m);
    EXPECT_EQ(NumberedIds(Page(engine_.SearchHost(), "short", 100)), std::vector<int>())
        << MarkupName(m);
  }
}

TEST_F(SandboxMarkupTest, AKeywordsMarkupWinsOverAPagesWhichWinsOverTheEngines) {
  engine_.SetMarkup(Markup::kToday);
  engine_.SetPageMarkup(50, Markup::kUnknown);
  engine_.SetKeywordMarkup("own", Markup::kClassic);
  const std::string host = engine_.SearchHost();
  // The engine-wide setting gives today's markup on page 0.
  EXPECT_EQ(TodayBlocks(Page(host, "any", 0)).size(), 50u);
  std::string second = Page(host, "any", 50);
  // The page setting at pn=50 overrides it: no today blocks, yet still the numbers 51 through 100.
  EXPECT_TRUE(TodayBlocks(second).empty());
  EXPECT_EQ(NumberedIds(second), Numbers(51, 100));
  // The keyword's classic setting wins on both pages, including the page that has its own setting.
  for (int pn : {0, 50}) EXPECT_TRUE(Has(Page(host, "own", pn), "<span class=\"g\">"));
}

// ---------------------------------------------------------------- the redirector

TEST_F(SandboxMarkupTest, TheRedirectorAnswersAsAnEngineRequest) {
  const std::string host = engine_.SearchHost();
  const std::string target = "http://www.python.org/about/";
  // The correct token for the target, reused by several cases.
  const std::string to_target = "/link?url=" + LinkToken(target);
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string path;
    int status;
    std::string location;  // expected Location, or a part of the body when status is 200
  } cases[] = {
      {"302 to the target", [] {}, to_target, 302, target},
      {"a target without a scheme is http", [] {}, "/link?url=" + LinkToken("www.a.cn/x"), 302,
       "http://www.a.cn/x"},
      {"another scheme passes as it is", [] {}, "/link?url=" + LinkToken("ftp://f.cn/y"), 302,
       "ftp://f.cn/y"},
      {"a redirect to another redirect", [] {},
       "/link?url=" + LinkToken("http://" + host + to_target), 302, "http://" + host + to_target},
      {"a token naming nothing", [] {}, "/link?url=zz", 404, ""},
      {"no token", [] {}, "/link", 404, ""},
      {"meta refresh", [this] { engine_.SetLinkAnswer(LinkAnswer::kMetaRefresh); }, to_target,
       200, "content=\"0;URL='" + target + "'\""},
      {"verification", [this] { engine_.SetFault({0, false, true}); }, to_target, 200,
       "<title>百度安全验证</title>"},
      {"status fault", [this] { engine_.SetFault({503, false, false}); }, to_target, 503, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset clears the previous case's setup and request counts. Without it, a
    // one-request-per-case count could not hold.
    engine_.Reset();
    c.setup();
    httplib::Result r = Get(host, c.path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    if (c.status == 302) {
      EXPECT_EQ(r->get_header_value("Location"), c.location);
    }
    if (c.status == 200) {
      EXPECT_TRUE(Has(r->body, c.location)) << r->body;
    }
    // Every case, including 404s and faults, is counted as a single redirector request and never
    // as a search.
    EXPECT_EQ(engine_.RequestCount("/link"), 1);
    ASSERT_TRUE(engine_.LastRequest("/link"));
    // The recorded target is the exact path and query that was sent.
    EXPECT_EQ(engine_.LastRequest("/link")->target, c.path);
    EXPECT_EQ(engine_.RequestCount("/s"), 0);
  }
}

TEST_F(SandboxMarkupTest, TheRedirectorWaitsTheEnginesLatency) {
  // The latency set for the engine also applies to the redirector.
  engine_.SetLatency(std::chrono::milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  httplib::Result r = Get(engine_.SearchHost(), "/link?url=" + LinkToken("http://a.cn/"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  // A lower bound only: the answer cannot come before the latency has passed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// ---------------------------------------------------------------- mixed

TEST_F(SandboxMarkupTest, MixedServesSomePagesClassicAndSomeTodayAlwaysTheSameWay) {
  // The mixed setting picks classic or today's markup for each keyword and page.
  engine_.SetMarkup(Markup::kMixed);
  std::map<Markup, int> served;
  for (const char* kw : {"手机", "智能手机", "笔记本电脑", "二手车", "旅游攻略", "python"}) {
    for (int pn : {0, 50, 100, 150}) {
      SCOPED_TRACE(std::string(kw) + " pn=" + std::to_string(pn));
      std::string page = Page(engine_.SearchHost(), kw, pn);
      bool classic = Has(page, "<span class=\"g\">");
      bool today = !TodayBlocks(page).empty();
      // Each page shows exactly one of the two markups, never both and never neither.
      EXPECT_NE(classic, today);
      // MarkupOfPage predicts the choice the engine made for this keyword and offset.
      Markup m = MarkupOfPage(Markup::kMixed, kw, pn);
      EXPECT_EQ(m, classic ? Markup::kClassic : Markup::kToday);
      ++served[m];
      // Asking again gives identical bytes, so the choice and its rendering are deterministic.
      EXPECT_EQ(page, Page(engine_.SearchHost(), kw, pn));
    }
  }
  // Across these 24 pages, both markups must appear at least once.
  EXPECT_GT(served[Markup::kClassic], 0);
  EXPECT_GT(served[Markup::kToday], 0);
}

TEST_F(SandboxMarkupTest, KnownRanksOfTheDemoDataHoldInEveryMarkup) {
  PlaceKnownRanks(engine_);
  size_t count = 0;
  // The count comes back through the pointer argument, alongside the array of known ranks.
  const KnownRank* known = KnownRanks(&count);
  for (Markup m : {Markup::kToday, Markup::kMixed}) {
    engine_.SetMarkup(m);
    for (size_t i = 0; i < count; ++i) {
      // Entries with rank 0 have no page to look on and are skipped.
      if (known[i].rank == 0) continue;
      SCOPED_TRACE(std::string(known[i].keyword) + " in " + MarkupName(m));
      // Turns a rank into its page offset: rank 37 gives (36/50)*50 = 0, and rank 120 gives
      // (119/50)*50 = 100.
      int pn = (known[i].rank - 1) / 50 * 50;
      std::string page = Page(engine_.SearchHost(), known[i].keyword, pn);
      if (MarkupOfPage(m, known[i].keyword, pn) == Markup::kClassic) {
        // On a classic page the site must appear right after the g span, followed by a blank.
        EXPECT_TRUE(Has(page, "<span class=\"g\">" + std::string(known[i].site) + " "));
        continue;
      }
      bool found = false;
      for (const Block& b : TodayBlocks(page)) {
        if (b.id != known[i].rank) continue;
        found = true;
        std::string target = TodayTarget(known[i].keyword, b.id, known[i].site);
        EXPECT_EQ(target.rfind("http://" + SiteWithSlash(known[i].site), 0), 0u);
        // The token is checked rather than the address, because in some kinds the target appears
        // only through the redirector token.
        EXPECT_TRUE(Has(b.tag + b.body, LinkToken(target)));
      }
      EXPECT_TRUE(found);
    }
  }
}

// ---------------------------------------------------------------- the test hooks

class SandboxMarkupHooksTest : public ::testing::Test {
 protected:
  // Uses an in-memory database and port 0 for every listener, so each test gets free ports. It
  // turns on test_hooks, which enable /test/engine.
  void SetUp() override {
    SandboxOptions o;
    o.db_path = ":memory:";
    o.main_port = o.backup_port = o.search_port = o.suggest_port = o.cache_port = 0;
    o.test_hooks = true;
    sandbox_ = std::make_unique<Sandbox>(o);
    sandbox_->Start();
  }
  // Posts the settings as query parameters with an empty body. Returns the HTTP status, or -1 when
  // no response came.
  int Hook(const httplib::Params& params) {
    httplib::Client client("127.0.0.1", sandbox_->main_port());
    client.set_read_timeout(10);
    httplib::Result r = client.Post(httplib::append_query_params("/test/engine", params), "",
                                    "text/plain");
    return r ? r->status : -1;
  }
  std::string PageOf(const std::string& keyword) {
    return Page(sandbox_->engine().SearchHost(), keyword, 0);
  }
  // A page counts as unknown markup when it numbers 1 through 50 yet shows no classic, today or
  // no-results mark that a reader would know.
  static bool Unknown(const std::string& page) {
    return NumberedIds(page) == Numbers(1, 50) && !Has(page, "class=\"g\"") &&
           !Has(page, "class=\"result") && !Has(page, "nors") && !Has(page, "没有找到");
  }
  std::unique_ptr<Sandbox> sandbox_;
};

TEST_F(SandboxMarkupHooksTest, AKeywordOrEveryKeywordCanBeServedInAMarkupNoReaderKnows) {
  // The hook setting applies to this one keyword only.
  ASSERT_EQ(Hook({{"keyword", "坏词"}, {"markup", "unknown"}}), 200);
  EXPECT_TRUE(Unknown(PageOf("坏词")));
  // A keyword with no setting of its own still gets the default classic markup.
  EXPECT_TRUE(Has(PageOf("好词"), "<span class=\"g\">"));

  // Every keyword today; the keyword's own markup still wins.
  ASSERT_EQ(Hook({{"markup", "today"}}), 200);
  EXPECT_FALSE(TodayBlocks(PageOf("好词")).empty());
  EXPECT_TRUE(Unknown(PageOf("坏词")));

  // A keyword's own setting can be changed again.
  ASSERT_EQ(Hook({{"keyword", "坏词"}, {"markup", "classic"}}), 200);
  EXPECT_TRUE(Has(PageOf("坏词"), "<span class=\"g\">"));
  // With no own setting, the other keyword now follows the engine-wide unknown setting.
  ASSERT_EQ(Hook({{"markup", "unknown"}}), 200);
  EXPECT_TRUE(Unknown(PageOf("好词")));

  // An unrecognised markup name and an unrecognised link answer are both rejected with 400.
  EXPECT_EQ(Hook({{"markup", "modern"}}), 400);
  EXPECT_EQ(Hook({{"link", "301"}}), 400);
}

TEST_F(SandboxMarkupHooksTest, AMarkupOrLinkSettingLeavesTheKeywordsFaultAlone) {
  ASSERT_EQ(Hook({{"keyword", "k"}, {"fault", "503"}}), 200);
  ASSERT_EQ(Hook({{"keyword", "k"}, {"markup", "today"}}), 200);
  httplib::Result r = Get(sandbox_->engine().SearchHost(), "/s?wd=k&pn=0&rn=50");
  ASSERT_TRUE(r);
  // The fault set earlier still answers after the markup was set for the same keyword.
  EXPECT_EQ(r->status, 503);
  // A keyword without fault= or markup= clears its fault, as it always did.
  ASSERT_EQ(Hook({{"keyword", "k"}}), 200);
  // With the fault cleared, the page shows today's blocks, so the keyword's own markup survives
  // the clearing.
  EXPECT_FALSE(TodayBlocks(PageOf("k")).empty());

  // The refresh link answer makes the redirector reply 200 with a meta refresh that names the
  // target.
  ASSERT_EQ(Hook({{"link", "refresh"}}), 200);
  r = Get(sandbox_->engine().SearchHost(), "/link?url=" + LinkToken("http://a.cn/"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(Has(r->body, "URL='http://a.cn/'"));
}

}  // namespace
}  // namespace seo5::sandbox
