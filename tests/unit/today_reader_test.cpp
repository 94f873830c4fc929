// The reader of today's result markup, the markup scanner under it, and the rule by which
// a site matches a result's address.
#include "search/today_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/markup.h"
#include "search/result_page.h"
#include "search/site_match.h"
#include "text/gbk.h"
#include "today_markup.h"

namespace seo5 {
namespace {

using testing::TodayPage;
using testing::TodayResult;
using testing::TodayResults;

// Every UTF-8 page is turned into GBK first, because the reader works on GBK bytes. A fresh,
// unspent budget goes to each call. A nullopt fails the expectation and then yields an empty list,
// so later checks report a wrong count instead of throwing from value().
std::vector<ResultBlock> Read(const std::string& utf8) {
  SearchBudget budget;
  std::optional<std::vector<ResultBlock>> blocks = ReadTodayBlocks(Utf8ToGbk(utf8), budget);
  EXPECT_TRUE(blocks.has_value());
  return blocks.value_or(std::vector<ResultBlock>{});
}

// The numbers of the blocks a page's results area holds, and of those passed over.
struct Numbers {
  // Numbers of the blocks ReadTodayBlocks returned, in the order it returned them.
  std::vector<int> read;
  // Numbers skipped with kOutsideLeftColumn. A block with the same number as a read one can appear
  // here as well.
  std::vector<int> outside;
  // Numbers skipped with kNested, meaning blocks that sit inside a block already taken.
  std::vector<int> nested;
};
// Reads the way Read does, but also passes a vector for skipped blocks and sorts each skip by its
// reason. A skip with any other reason is dropped and lands in neither list.
Numbers NumbersOf(const std::string& utf8) {
  SearchBudget budget;
  std::vector<SkippedBlock> skipped;
  Numbers numbers;
  std::optional<std::vector<ResultBlock>> blocks = ReadTodayBlocks(Utf8ToGbk(utf8), budget, &skipped);
  EXPECT_TRUE(blocks.has_value());
  for (const ResultBlock& b : blocks.value_or(std::vector<ResultBlock>{}))
    numbers.read.push_back(b.number);
  for (const SkippedBlock& s : skipped) {
    if (s.reason == SkipReason::kOutsideLeftColumn) numbers.outside.push_back(s.number);
    if (s.reason == SkipReason::kNested) numbers.nested.push_back(s.number);
  }
  return numbers;
}

// Markup goes in as GBK and the text comes back through GbkToUtf8. That is why a character or
// entity with no GBK form reads as '?'. Entities that are unknown, malformed or out of range stay
// as written, and a lone '<' or '>' that starts no tag is kept as text.
TEST(MarkupText, RemovesTagsDecodesEntitiesAndFoldsBlanks) {
  struct Case {
    const char* markup;  // UTF-8
    const char* text;
  } cases[] = {
      {"<a href=\"x\">Python <em>官网</em></a>", "Python 官网"},
      {"  a \n\t b  ", "a b"},
      {"A&amp;B &lt;b&gt; &quot;q&quot; &#39;s&#39;", "A&B <b> \"q\" 's'"},
      {"&#20013;&#x6587;", "中文"},
      {"x&nbsp;&nbsp;y", "x y"},
      {"&unknown; & &#xZZ;", "&unknown; & &#xZZ;"},
      // A character GBK lacks, whether written or as an entity.
      {"a&#x1F600;b 😀", "a?b ?"},
      {"&#0;&#xD800;&#99999999;", "??&#99999999;"},
      {"<!-- <b>note</b> -->seen", "seen"},
      {"1 < 2 > 0", "1 < 2 > 0"},
  };
  // The markup is echoed in UTF-8 on failure, so the failing case can be read.
  for (const Case& c : cases)
    EXPECT_EQ(GbkToUtf8(MarkupText(Utf8ToGbk(c.markup))), c.text) << c.markup;
}

// Names match without regard to case, so "ID=3" answers "id". A longer name ending in the same
// letters, such as data-id, does not match. A '>' inside quotes does not end the value. A bare
// attribute gives "", an absent one gives nullopt, and an unclosed quote runs to the end of the
// text.
TEST(AttrValue, FindsAttributesInAnyFormAndOrder) {
  struct Case {
    const char* attrs;
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {" class=\"a b\" id=\"3\"", "id", "3"},
      {" id='3' class=\"a\"", "id", "3"},
      {" ID=3 class=x", "id", "3"},
      {" data-id=\"9\" id=\"4\"", "id", "4"},
      {" class = \"spaced\" ", "class", "spaced"},
      {" title=\"a>b\" mu=\"http://x/\"", "mu", "http://x/"},
      {" hidden id=\"5\"", "hidden", ""},
      {" class=\"a\"", "id", std::nullopt},
      {" id=\"never closed", "id", "never closed"},
  };
  // The cases compare against optional<string>, so "" and nullopt are told apart.
  for (const Case& c : cases) EXPECT_EQ(AttrValue(c.attrs, c.name), c.value) << c.attrs;
}

// tag->end is the offset just past the tag's closing '>', so the text from there on starts with
// the element's content.
TEST(NextTag, QuotedGreaterThanAndOverlongTags) {
  std::string text = "<div title=\"a>b\" id=\"1\">x</div>";
  std::optional<Tag> tag = NextTag(text, 0);
  ASSERT_TRUE(tag);
  EXPECT_TRUE(tag->NameIs("div"));
  EXPECT_EQ(AttrValue(tag->attrs, "id"), "1");
  EXPECT_EQ(text.substr(tag->end), "x</div>");
  // A quote that never closes within the tag limit: not a tag, and the scan goes on.
  std::string open = "<div title=\"" + std::string(kMaxTagBytes, 'x') + "<b>y</b>";
  // The quote opened in the div never closes within kMaxTagBytes. NextTag gives that '<' up and
  // resumes scanning, so the first tag it returns is the later <b>.
  tag = NextTag(open, 0);
  ASSERT_TRUE(tag);
  EXPECT_TRUE(tag->NameIs("b"));
}

// The site is compared after its scheme, the case of its host, surrounding blanks and a trailing
// slash are set aside. Hosts must be equal, with no parent domain, longer host or port. A site
// path must end at '/', '?' or the end of the address. When the engine cut the shown address with
// "...", the match is kYes only if the site ends inside the visible part at a boundary. It is kNo
// if the two already differ before the cut, and kUnknown otherwise. For example, "/py" against
// "/py..." cannot tell whether "/py" ends there.
TEST(MatchSite, HostEqualityAndPathBoundaries) {
  struct Case {
    const char* site;
    const char* address;
    SiteMatch match;
  } cases[] = {
      {"www.python.org", "https://www.python.org/", SiteMatch::kYes},
      {"http://www.python.org/", "www.python.org/", SiteMatch::kYes},
      {"WWW.Python.ORG", "http://www.python.org/downloads/", SiteMatch::kYes},
      {" www.python.org/ ", "www.python.org", SiteMatch::kYes},
      {"python.org", "www.python.org/", SiteMatch::kNo},
      {"www.python.org", "www.python.org.evil.com/", SiteMatch::kNo},
      {"www.python.org", "www.python.org:8080/", SiteMatch::kNo},
      {"www.a.com/blog", "http://www.a.com/blog", SiteMatch::kYes},
      {"www.a.com/blog/", "http://www.a.com/blog/2020/x.html", SiteMatch::kYes},
      {"www.a.com/blog", "http://www.a.com/blog?p=1", SiteMatch::kYes},
      {"www.a.com/blog", "http://www.a.com/blogger", SiteMatch::kNo},
      {"www.a.com/blog", "http://www.a.com/", SiteMatch::kNo},
      {"www.a.com/Blog", "http://www.a.com/blog", SiteMatch::kNo},  // paths keep their case
      // Display addresses the engine cut short.
      {"www.runoob.com", "www.runoob.com/python/python-t...", SiteMatch::kYes},
      {"www.runoob.com/python", "www.runoob.com/python/python-t...", SiteMatch::kYes},
      {"www.runoob.com/python/python-tutorial", "www.runoob.com/python/python-t...",
       SiteMatch::kUnknown},
      {"www.runoob.com/java", "www.runoob.com/python/python-t...", SiteMatch::kNo},
      {"www.runoob.com/py", "www.runoob.com/py...", SiteMatch::kUnknown},
      {"www.runoob.com", "www.runoob.c...", SiteMatch::kUnknown},
      {"www.other.com", "www.runoob.c...", SiteMatch::kNo},
      {"", "www.a.com/", SiteMatch::kNo},
      {"http://", "www.a.com/", SiteMatch::kNo},
  };
  // Both sides are printed, so a failure shows which pair disagreed.
  for (const Case& c : cases)
    EXPECT_EQ(MatchSite(c.site, c.address), c.match) << c.site << " vs " << c.address;
}

// Tells a shown address from a source name. What passes has an ASCII host with a dot, and may
// carry a scheme, a query, or a trailing "..." or GBK ellipsis. Non-ASCII text, a word with no
// dot, an empty string and a space inside the address all fail.
TEST(LooksLikeAddress, AddressesAndSourceNames) {
  for (const char* yes : {"www.python.org/", "www.runoob.com/python/python-t...", "baike.baidu.com",
                          "https://a.cn/x?y=1", "www.x.com/…"})
    EXPECT_TRUE(LooksLikeAddress(Utf8ToGbk(yes))) << yes;
  for (const char* no : {"知乎", "CSDN技术社区", "python", "", "www.a.com/ b", "百度.com"})
    EXPECT_FALSE(LooksLikeAddress(Utf8ToGbk(no))) << no;
}

// The three blocks come from the shared page builder. In order, they carry a mu target, a shown
// display address, and a source name whose real target sits behind the redirect link.
TEST(ReadTodayBlocks, ReadsTheThreeKindsOfBlock) {
  std::vector<ResultBlock> blocks = Read(TodayPage({
      {1, TodayResult::kEngineOwn, "https://baike.baidu.com/item/Python/407313"},
      {2, TodayResult::kShowsAddress, "www.python.org/", "Welcome to <em>Python</em>.org"},
      {3, TodayResult::kSourceName, "https://zhuanlan.zhihu.com/p/1", "Python &amp; 我"},
  }));
  // Titles are checked against GBK bytes. Tags are stripped and entities decoded, so "<em>"
  // vanishes and "&amp;" becomes '&'.
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].number, 1);
  EXPECT_EQ(blocks[0].mu, "https://baike.baidu.com/item/Python/407313");
  EXPECT_EQ(blocks[0].shown, "");
  EXPECT_EQ(blocks[0].KnownAddress(), blocks[0].mu);
  EXPECT_EQ(blocks[1].title, "Welcome to Python.org");
  EXPECT_EQ(blocks[1].shown, "www.python.org/");
  // The redirect links have the form the page builder writes for each block number.
  EXPECT_EQ(blocks[1].link, "http://www.baidu.com/link?url=T2");
  EXPECT_EQ(blocks[2].title, Gbk("Python & 我"));
  EXPECT_EQ(blocks[2].shown, "");  // 知乎 is a source name, not an address
  EXPECT_EQ(blocks[2].link, "http://www.baidu.com/link?url=T3");  // from data-tools
}

// A block is a div whose class list holds "result" as a whole word and whose id is a non-empty run
// of digits. It also needs an address source: a mu or a title link, as block 8 shows. When numbers
// repeat, the first block wins. A block inside another is not returned on its own.
TEST(ReadTodayBlocks, WhatIsAndIsNotABlock) {
  struct Case {
    const char* name;
    std::string page;
    std::vector<int> numbers;
  } cases[] = {
      {"attributesInAnyOrder",
       "<div mu=\"http://a.cn/\" id=\"7\" data-x=\"1\" class=\"result-op c-container\"></div>"
       "<DIV ID=8 CLASS='result'><h3><a href=\"http://b.cn/\">b</a></h3></DIV>",
       {7, 8}},
      {"classListMustHoldResult",
       "<div class=\"c-container result\" id=\"1\" mu=\"http://a.cn/\"></div>"
       "<div class=\"results\" id=\"2\" mu=\"http://a.cn/\"></div>"
       "<div class=\"result\" id=\"3\" mu=\"http://a.cn/\"></div>"
       "<div class=\"result-molecule\" id=\"4\" mu=\"http://a.cn/\"></div>",
       {1, 3}},
      {"idMustBeANumber",
       "<div class=\"result\" id=\"3a\" mu=\"http://a.cn/\"></div>"
       "<div class=\"result\" id=\"\" mu=\"http://a.cn/\"></div>"
       "<span class=\"result\" id=\"4\" mu=\"http://a.cn/\"></span>",
       {}},
      {"noAddressSourceNoBlock",
       "<div class=\"result\" id=\"1\"><h3>title only</h3></div>"
       "<div class=\"result\" id=\"2\" mu=\"http://a.cn/\"></div>",
       {2}},
      {"firstOfANumberWins",
       "<div class=\"result\" id=\"5\" mu=\"http://a.cn/\"></div>"
       "<div class=\"result\" id=\"5\" mu=\"http://b.cn/\"></div>",
       {5}},
      // The AI answer card nests numbered entries: they are part of the card.
      {"nestedBlockBelongsToTheOuter",
       "<div class=\"result\" id=\"1\" mu=\"http://outer.cn/\"><div class=\"result\" id=\"2\" "
       "mu=\"http://inner.cn/\"><h3>inner</h3></div><h3>outer</h3></div>"
       "<div class=\"result\" id=\"3\" mu=\"http://next.cn/\"></div>",
       {1, 3}},
  };
  // Only the numbers and their order are compared, so each case shows which divs became blocks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> numbers;
    for (const ResultBlock& b : Read(c.page)) numbers.push_back(b.number);
    EXPECT_EQ(numbers, c.numbers);
  }
}

// Inside a block, the title's blanks are folded and entities in the href are decoded. A data-tools
// value that does not parse gives way to the title link. A parsed one has its escaped slashes
// undone. Block 3 shows no title, and its title stays empty.
TEST(ReadTodayBlocks, PartsOfABlock) {
  // A title link without data-tools; a data-tools value that is not JSON falls back to it.
  std::vector<ResultBlock> blocks = Read(
      "<div class=\"result c-container\" id=\"1\"><h3 class=\"t\"><a href=\"http://www.baidu.com/"
      "link?url=A&amp;b=1\">A  \n title</a></h3></div>"
      "<div class=\"result\" id=\"2\" data-tools='{not json'><h3><a href=\"/link?url=B\">B</a></h3>"
      "</div>"
      "<div class=\"result\" id=\"3\" data-tools=\"{&quot;title&quot;:&quot;t&quot;,&quot;url&quot;:"
      "&quot;http:\\/\\/www.baidu.com\\/link?url=C&quot;}\"><span class=\"c-showurl\">"
      "www.runoob.com/python/python-t...</span></div>"
      "<div class=\"result\" id=\"4\"><h3>no link</h3><span class=\"c-showurl\"> CSDN技术社区 </span>"
      "<a class=\"c-showurl\" href=\"x\">www.second.com/</a></div>");
  ASSERT_EQ(blocks.size(), 3u);  // 4 has no address source: the first c-showurl is a name
  EXPECT_EQ(blocks[0].title, "A title");
  EXPECT_EQ(blocks[0].link, "http://www.baidu.com/link?url=A&b=1");
  EXPECT_EQ(blocks[1].link, "/link?url=B");
  EXPECT_EQ(blocks[2].link, "http://www.baidu.com/link?url=C");
  EXPECT_EQ(blocks[2].shown, "www.runoob.com/python/python-t...");
  EXPECT_EQ(blocks[2].title, "");
}

// Three kinds of hostile page are tried: many blocks, a title far over the limit, and deep or
// unclosed nesting. After these, a budget that is already spent must stop the read before it
// starts.
TEST(ReadTodayBlocks, HostilePagesStayBounded) {
  // Thousands of blocks: all read, each once.
  std::string many = TodayPage(TodayResults(1, 5000));
  EXPECT_EQ(Read(many).size(), 5000u);
  // A 1 MiB title is cut, never kept whole.
  std::string huge = TodayPage({{1, TodayResult::kShowsAddress, "www.a.com/",
                                 std::string(1 << 20, 'x')}});
  std::vector<ResultBlock> blocks = Read(huge);
  ASSERT_EQ(blocks.size(), 1u);
  // The title cut matches AbridgeGbk, keeping kMaxTitleChars - 1 characters plus the GBK ellipsis.
  EXPECT_EQ(blocks[0].title.size(), kMaxTitleChars - 1 + Gbk("…").size());
  // Blocks nested a thousand deep: one result, the rest inside it.
  std::string nested;
  for (int n = 1; n <= 1000; ++n)
    nested += "<div class=\"result\" id=\"" + std::to_string(n) + "\" mu=\"http://a.cn/\"><h3>t</h3>";
  std::string closing;
  for (int n = 1; n <= 1000; ++n) closing += "</div>";
  // With every block closed inside the left column, only the outermost is read. The other 999 are
  // skipped as nested.
  Numbers closed = NumbersOf("<div id=\"content_left\">" + nested + closing + "</div>");
  EXPECT_EQ(closed.read, std::vector<int>{1});
  EXPECT_EQ(closed.nested.size(), 999u);
  // Never closed, in a left column that never closes either: each block ends where the
  // next begins, and the page's numbers are not those of any page.
  EXPECT_EQ(Read("<div id=\"content_left\">" + nested).size(), 1000u);
  // ReadResultPage reads the same markup as page index 0 and rejects it as kUnreadable, even
  // though ReadTodayBlocks found 1000 blocks in it.
  EXPECT_EQ(ReadResultPage(std::string("<div id=\"content_left\">") + nested, 0, true).kind,
            PageKind::kUnreadable);
  // A spent budget: the page is not read at all, never read in part.
  SearchBudget spent(std::chrono::milliseconds(0));
  EXPECT_EQ(ReadTodayBlocks(Utf8ToGbk(many), spent), std::nullopt);
}

// Builds a minimal valid block: a "result" class token, a numeric id, a mu, and an h3 title "r"
// plus the number.
std::string Block(int n, const std::string& mu) {
  return "<div class=\"result c-container\" id=\"" + std::to_string(n) + "\" mu=\"" + mu +
         "\"><h3>r" + std::to_string(n) + "</h3></div>";
}

// Once a content_left div exists, only blocks inside the first one are read. All others are
// reported as outside, in document order. A page with only a right column reads nothing. A page
// with neither column reads every block. A left column that never closes runs to the end of the
// page.
TEST(ReadTodayBlocks, OnlyTheLeftColumnHoldsResults) {
  const std::string right = "<div id=\"content_right\">" + Block(1, "https://top.baidu.com/board") +
                            Block(2, "https://hot.example.org/") + "</div>";
  const std::string left = "<div id=\"content_left\">" + Block(1, "http://a.cn/") +
                           Block(2, "http://b.cn/") + Block(3, "http://c.cn/") + "</div>";
  struct Case {
    const char* name;
    std::string page;
    std::vector<int> read, outside;
  } cases[] = {
      {"rightColumnAheadOfTheLeft", right + left, {1, 2, 3}, {1, 2}},
      {"rightColumnAfterTheLeft", left + right, {1, 2, 3}, {1, 2}},
      {"aRightColumnAndNoLeftOne", right + Block(3, "http://c.cn/"), {}, {1, 2, 3}},
      {"neitherColumn", Block(1, "http://a.cn/") + Block(2, "http://b.cn/"), {1, 2}, {}},
      {"blocksAroundTheLeftColumn",
       Block(9, "http://before.cn/") + left + Block(8, "http://after.cn/"), {1, 2, 3}, {9, 8}},
      {"twoLeftColumnsTheFirstCounts",
       left + "<div id=\"content_left\">" + Block(4, "http://d.cn/") + "</div>", {1, 2, 3}, {4}},
      {"aLeftColumnThatNeverCloses",
       right + "<div id='content_left'>" + Block(1, "http://a.cn/") + Block(2, "http://b.cn/"),
       {1, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Numbers numbers = NumbersOf(c.page);
    EXPECT_EQ(numbers.read, c.read);
    EXPECT_EQ(numbers.outside, c.outside);
  }
  // The left column's blocks, not the right column's of the same numbers.
  std::vector<ResultBlock> blocks = Read(right + left);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].mu, "http://a.cn/");
  EXPECT_EQ(blocks[1].mu, "http://b.cn/");
}

// The outer block and its nested entry share id 1, and only the outer is read. Its title and link
// come from the h3 after the entry. Its known address stays empty because the outer mu is a
// placeholder, and the entry's own mu, data-url and source text are not taken for the card.
TEST(ReadTodayBlocks, ANestedEntryNamesNothingOfItsCard) {
  // The AI answer card: a placeholder mu, its title and link in an h3 after a numbered
  // entry that shows an address and a title of its own.
  std::vector<ResultBlock> blocks = Read(
      "<div id=\"content_left\"><div class=\"result-op c-container\" id=\"1\" "
      "mu=\"http://nourl.ubs.baidu.com/61344\"><div class=\"ai-entry result-op\" id=\"1\" "
      "mu=\"https://cited.example.org/\" data-url=\"https://cited.example.org/a\"><h3><a "
      "href=\"https://cited.example.org/\">cited</a></h3><span class=\"cosc-source-text\">"
      "cited.example.org/</span></div><h3><a href=\"http://www.baidu.com/link?url=AI\">"
      "answer</a></h3></div>" +
      Block(2, "http://b.cn/") + "</div>");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].number, 1);
  EXPECT_EQ(blocks[0].title, "answer");
  EXPECT_EQ(blocks[0].KnownAddress(), "");
  EXPECT_EQ(blocks[0].link, "http://www.baidu.com/link?url=AI");
  EXPECT_TRUE(blocks[0].placeholder);
  EXPECT_EQ(blocks[1].number, 2);
}

// Matching works on the host, after trimming and folding case. Both the bare recommend_list host
// and any numbered subdomain of it count. The same names as a longer host's prefix, or inside a
// path, do not count, and neither does the ubs parent host or an empty string.
TEST(IsPlaceholderTarget, TheEnginesStandInsAreNoAddresses) {
  struct Case {
    const char* address;
    bool placeholder;
  } cases[] = {
      {"http://nourl.ubs.baidu.com/50352", true},
      {"HTTP://NOURL.UBS.BAIDU.COM/61344", true},
      {"http://28608.recommend_list.baidu.com", true},
      {"http://50352.recommend_list.baidu.com/x?y=1", true},
      {" http://recommend_list.baidu.com ", true},
      // The engine's own sites are real targets.
      {"https://baike.baidu.com/item/hello/38467", false},
      {"http://zhidao.baidu.com/question/1.html", false},
      {"http://tieba.baidu.com/f?kw=hello", false},
      {"https://top.baidu.com/board", false},
      {"http://ubs.baidu.com/50352", false},
      {"http://nourl.ubs.baidu.com.evil.cn/", false},
      {"http://recommend_list.baidu.com.evil.cn/", false},
      {"http://www.a.cn/nourl.ubs.baidu.com", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlaceholderTarget(c.address), c.placeholder) << c.address;
}

// When the mu is a placeholder, the block's mu is cleared and placeholder is set. Its known
// address comes first from a display address, then from a data-url, else it stays empty with the
// redirect link left to resolve. A data-url starting with "javascript:" in any case, even after
// blanks, is ignored. A link outside a title gives no link. NamesNoTarget holds when both the
// address and the link are empty.
TEST(ReadTodayBlocks, APlaceholderMuNamesNoAddress) {
  auto card = [](const std::string& inside) {
    return "<div class=\"result-op c-container\" id=\"1\" mu=\"http://nourl.ubs.baidu.com/50352\">" +
           inside + "</div>";
  };
  struct Case {
    const char* name;
    std::string page;
    std::string known;  // the address read without a request
    std::string link;
    bool no_target;
  } cases[] = {
      {"displayAddressFirst",
       card("<span class=\"c-showurl\">www.shown.com/</span><div data-url=\"http://d.cn/\"></div>"
            "<h3><a href=\"http://www.baidu.com/link?url=L\">t</a></h3>"),
       "www.shown.com/", "http://www.baidu.com/link?url=L", false},
      {"thenDataUrl",
       card("<div data-url=\"https://d.cn/x\"></div><h3><a href=\"http://www.baidu.com/link?url=L\">"
            "t</a></h3>"),
       "https://d.cn/x", "http://www.baidu.com/link?url=L", false},
      {"thenTheRedirectLink", card("<p class=\"title_2e25d\"><a href=\"http://www.baidu.com/"
                                   "link?url=L\">t</a></p>"),
       "", "http://www.baidu.com/link?url=L", false},
      {"aScriptInDataUrlIsNoAddress",
       card("<div data-url=\"javascript:alert(1)\"></div><div data-url=\" JavaScript:x\"></div>"),
       "", "", true},
      {"nothingElseTheEnginesOwnCard",
       card("<a href=\"/s?wd=other\">大家还在搜</a>"), "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ResultBlock> blocks = Read(c.page);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].mu, "");
    EXPECT_TRUE(blocks[0].placeholder);
    EXPECT_EQ(blocks[0].KnownAddress(), c.known);
    EXPECT_EQ(blocks[0].link, c.link);
    EXPECT_EQ(blocks[0].NamesNoTarget(), c.no_target);
  }
  // A placeholder on every block of a page: every one needs its link, none is dropped.
  std::string all;
  // All fifty blocks share one placeholder mu and differ only in their redirect links. None may be
  // merged or dropped for lack of an address.
  for (int n = 1; n <= 50; ++n)
    all += "<div class=\"result\" id=\"" + std::to_string(n) +
           "\" mu=\"http://nourl.ubs.baidu.com/1\"><h3><a href=\"http://www.baidu.com/link?url=" +
           std::to_string(n) + "\">t</a></h3></div>";
  std::vector<ResultBlock> blocks = Read(all);
  ASSERT_EQ(blocks.size(), 50u);
  for (const ResultBlock& b : blocks) EXPECT_EQ(b.KnownAddress(), "") << b.number;
}

// An h3 title is preferred over an earlier title_ paragraph. Without an h3, a title_ paragraph or
// a c-title link gives the title. Private-use glyphs are dropped whether written as entities or as
// raw characters, and the blank they leave folds away. A data-tools url beats the title's href as
// the link.
TEST(ReadTodayBlocks, EveryTitleWithoutItsIconGlyphs) {
  struct Case {
    const char* name;
    const char* page;  // UTF-8
    const char* title;
    const char* link;
  } cases[] = {
      {"firstH3", "<div class=\"result\" id=\"1\" mu=\"http://a.cn/\"><p class=\"title_x\">p</p>"
                  "<h3><a href=\"http://www.baidu.com/link?url=H\">h3</a></h3></div>",
       "h3", "http://www.baidu.com/link?url=H"},
      {"titleClassWithoutH3", "<div class=\"result\" id=\"1\" mu=\"http://a.cn/\"><p "
                              "class=\"title_2e25d\"><a href=\"http://www.baidu.com/link?url=P\">荷兰"
                              "<em>阿根廷</em></a></p></div>",
       "荷兰阿根廷", "http://www.baidu.com/link?url=P"},
      {"cTitleLinkItself", "<div class=\"result\" id=\"1\" mu=\"http://a.cn/\"><a class=\"c-title "
                           "x\" href=\"http://www.baidu.com/link?url=A\">a title</a></div>",
       "a title", "http://www.baidu.com/link?url=A"},
      {"iconEntityAndGlyph", "<div class=\"result\" id=\"1\" mu=\"http://a.cn/\"><h3>资讯 &#xe613;"
                             "<i>\xEE\x98\xAB</i>&#xF8FF;</h3></div>",
       "资讯", ""},
      {"privateUseOnly", "<div class=\"result\" id=\"1\" mu=\"http://a.cn/\"><h3>&#xe000;&#xE62B;"
                         "</h3></div>",
       "", ""},
      // The data-tools url is the block's link, ahead of the title's href.
      {"dataToolsAheadOfTheTitle",
       "<div class=\"result\" id=\"1\" data-tools='{\"title\":\"t\",\"url\":\"http://www.baidu.com/"
       "link?url=TOOLS\"}'><h3><a href=\"http://www.baidu.com/link?url=TITLE\">t</a></h3></div>",
       "t", "http://www.baidu.com/link?url=TOOLS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Through the page reader, which also drops the glyphs written as characters.
    ResultPage page = ReadResultPage(std::string(c.page), 0, true);
    // page.today holds the blocks as GBK, which is why the title goes through GbkToUtf8 before the
    // comparison.
    ASSERT_EQ(page.today.size(), 1u);
    EXPECT_EQ(GbkToUtf8(page.today[0].title), c.title);
    EXPECT_EQ(page.today[0].link, c.link);
  }
}

}  // namespace
}  // namespace seo5
