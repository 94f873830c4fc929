#include "search/pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/pcre2/pcre2_pattern.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// Every matching case runs once with the JIT and once with the interpreter; both must
// give the same answers.
class PatternTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !pcre2::JitAvailable()) GTEST_SKIP() << "PCRE2 JIT not available here";
    saved_ = pcre2::JitEnabled();
    pcre2::SetJitEnabled(GetParam());
  }
  void TearDown() override { pcre2::SetJitEnabled(saved_); }

 private:
  bool saved_ = true;
};

INSTANTIATE_TEST_SUITE_P(Matchers, PatternTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Jit" : "Interpreter"; });

struct FirstCase {
  const char* what;
  std::string input, templ, pattern, want;
};

TEST_P(PatternTest, RegexFirstRules) {
  const FirstCase cases[] = {
      {"marker closes with a quote", "<div id=\"12\">x</div><div id=\"1\">y</div>", "$1",
       "id=\"1\">(.)<", "y"},
      {"id 1 is not found in 12 or 100", "id=\"12\">a id=\"100\">b", "$1", "id=\"1\">(.)", ""},
      {"greedy gap takes the furthest >", "id=\"1\" a>b>c>TITLE</a>", "$1",
       "id=\"1\".{1,110}>([^<]+)</a>", "TITLE"},
      {"greedy gap limited by its bound", "id=\"1\"xx>AB>CD</a>", "$1",
       "id=\"1\".{1,4}>([^<]+)</a>", "AB>CD"},
      {"dot spans line breaks", "a\r\nb", "[$1]", "a(.+)b", "[\r\n]"},
      {"negated class spans line breaks", "<x\ny>", "$1", "<([^>]+)>", "x\ny"},
      {"case-sensitive", "ABC abc", "$0", "abc", "abc"},
      {"case-sensitive, no match", "ABC", "$0", "abc", ""},
      {"no match gives empty", "nothing here", "$1", "(x+)", ""},
      {"template copies other text", "k=v", "<$1|$2>", "(\\w)=(\\w)", "<k|v>"},
      {"$0 is the whole match", "xx42yy", "[$0]", "\\d+", "[42]"},
      {"backslash takes the next char", "k=v", "\\$1\\\\$2\\n", "(\\w)=(\\w)", "$1\\vn"},
      {"lone $ and trailing backslash copied", "k", "$ $x \\", "k", "$ $x \\"},
      {"group that took no part is empty", "b", "[$1][$2]", "(a)|(b)", "[][b]"},
      {"group beyond the pattern is empty", "ab", "[$1][$7]", "(a)b", "[a][]"},
      {"$1 followed by digit is group 1 then the digit", "ab", "$10", "(a)b", "a0"},
      {"several-digit bounds", std::string(1700, 'x') + "END", "$1", "(x{1000,1700})END",
       std::string(1700, 'x')},
      {"several-digit bounds, too few", std::string(999, 'x') + "END", "$1", "(x{1000,1700})END",
       ""},
      {"escaped brackets and slash", "[\"a\",\"b\"] http://h/", "$1|$2",
       "\\[\"([^\\]]+)\"\\].*http:\\/\\/(\\w)", "a\",\"b|h"},
      {"leftmost match wins over longer later", "ab aab", "$0", "a+b", "ab"},
      {"lazy quantifier", "<a><b>", "$1", "<(.*?)>", "a"},
      {"digits only ASCII",
       "\xef\xbc\x91"
       "7",
       "$0", "\\d", "7"},
      {"GBK bytes are plain bytes", Gbk("3小时前"), "$1", "(\\d)" + Gbk("小时"), "3"},
      {"bad pattern gives empty", "abc", "$0", "(abc", ""},
      {"empty input", "", "[$0]", "x*", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(RegexFirst(c.input, c.templ, c.pattern), c.want) << c.what;
}

// A later call that finds nothing must not hand back an earlier call's text.
TEST_P(PatternTest, NoMatchDoesNotRepeatThePreviousResult) {
  EXPECT_EQ(RegexFirst("id=\"1\">one<", "$1", "id=\"1\">([^<]+)<"), "one");
  EXPECT_EQ(RegexFirst("id=\"2\">two<", "$1", "id=\"1\">([^<]+)<"), "");
}

TEST_P(PatternTest, RegexReplaceAll) {
  struct Case {
    const char* what;
    std::string pattern, input, replacement, want;
  } cases[] = {
      {"deletes every match", "<[^>]*>", "<b>bold</b> and <i>it</i>", "", "bold and it"},
      {"no match keeps input", "<[^>]*>", "plain", "", "plain"},
      {"replacement is literal", "o", "foo", "$1\\", "f$1\\$1\\"},
      {"resumes after each match", "aa", "aaaaa", "X", "XXa"},
      {"empty matches advance one byte", "x*", "abc", "-", "-a-b-c-"},
      {"empty match after a match", "a*", "aab", "X", "XXbX"},
      {"empty pattern", "", "ab", ".", ".a.b."},
      {"empty input, empty match", "x*", "", "-", "-"},
      {"empty input, no match", "x", "", "-", ""},
      {"matches across lines", "<[^>]*>", "a<b\nc>d", "", "ad"},
      {"bad pattern keeps input", "(", "a(b", "", "a(b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegexReplaceAll(c.pattern, c.input, c.replacement), c.want) << c.what;
}

TEST_P(PatternTest, StripTags) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"   <b>word</b>   ", "word"},
      {"\t<a href=\"x\">link</a> text\r\n", "link text"},
      {"<>a<b", "a<b"},  // "<" without a closing ">" is text
      {"<p>\n</p>", ""},
      {"", ""},
      {Gbk(" <em>百度</em>一下 "), Gbk("百度一下")},
  };
  for (const auto& c : cases) EXPECT_EQ(StripTags(c.in), c.want) << c.in;
}

TEST(PatternText, FixedPatternsAreExact) {
  EXPECT_EQ(TagStripPattern(),
            "</font>|<font[^>]*>|<em>|</em>|<b>|</b>|<p>|<p s[^>]*>|</p>|<tr[^>]*>|</tr>|"
            "<div[^>]*>|</div>|<td[^>]*>|</td>|<h3[^>]*>|</h3>|<br>|</br>");
  EXPECT_EQ(FontStripPattern(), "</font>|<font[^>]+>|<em>|</em>|<b>|</b>");
  EXPECT_EQ(LinkStripPattern("s.example:80", "c.example"),
            "mu=\"http://s.example:80/[^\"]+\"|href=\"http://s.example:80/[^\"]+\"|"
            "href=\"http://c.example/[^\"]+\"|data-click=\"[^\"]+\"");
  EXPECT_EQ(ResultRowPattern(37),
            "id=\"37\".{1,110}>([^<]+)</a>[^<]+<[^>]*class=\"g\">([^<]+) "
            "(\\d{4}-\\d{1,2}-\\d{1,2}|\\d{1,2}\xd0\xa1\xca\xb1)");
  EXPECT_EQ(WideRowPattern(200),
            "id=\"200\".{1,1700}href=\"http:\\/\\/([^\"]+)\"[^>]+>([^<]+)</a>.{1,1000}"
            "class=\"g\">([^<]+)\\d{4}-\\d{1,2}-\\d{1,2}");
  for (int n : {1, 50, 200}) {
    EXPECT_TRUE(pcre2::Compiles(ResultRowPattern(n)));
    EXPECT_TRUE(pcre2::Compiles(WideRowPattern(n)));
  }
  EXPECT_TRUE(pcre2::Compiles(TagStripPattern()));
  EXPECT_TRUE(pcre2::Compiles(FontStripPattern()));
  EXPECT_TRUE(pcre2::Compiles(LinkStripPattern("127.0.0.1:18090", "127.0.0.1:18092")));
}

// A result block as the engine serves it (converted to GBK), with the markup that the
// cleaning patterns remove, followed by filler without links or dates that keeps the
// greedy gaps of one block from reaching the next block's links. The marker sits on a
// <table>, which the tag cleaning keeps (it removes <div>, <tr>, <td>).
std::string ResultBlock(int n, const std::string& site, const std::string& when) {
  std::string id = std::to_string(n);
  std::string filler = "<div class=\"c-recommend\">";
  while (filler.size() < 1800) filler += "<span>" + Gbk("相关搜索") + "</span>";
  return "<table cellpadding=\"0\" class=\"result\" id=\"" + id +
         "\" mu=\"http://www.baidu.com/link?url=mu" + id +
         "\" data-click=\"{'rsv_bdr':'0','p5':" + id +
         "}\"><tr><td class=\"f\">\n"
         "<h3 class=\"t\"><a data-click=\"{'F':'778717EA','T':" +
         id + "}\"\n href=\"http://www.baidu.com/link?url=AbC" + id + "\" target=\"_blank\"><em>" +
         Gbk("优化") + "</em>" + Gbk("标题") + id + "</a></h3>\n<font size=\"-1\">" + Gbk("摘要") +
         "<font color=\"#CC0000\">" + Gbk("优化") + "</font>" + Gbk("内容") +
         " <b>seo</b><br><span class=\"g\">" + site + "&nbsp;" + when +
         "&nbsp;</span> - <a href=\"http://cache.example/c?m=" + id +
         "\" target=\"_blank\" class=\"m\">" + Gbk("百度快照") +
         "</a></font><br>\n</td></tr></table>\n" + filler + "</div>\n";
}

// The block with blanks in place of the "&nbsp;" entities, which is what the rank
// finders' patterns read ("display URL, blank, date").
std::string PlainBlock(int n, const std::string& site, const std::string& when) {
  std::string block = ResultBlock(n, site, when);
  for (size_t at; (at = block.find("&nbsp;")) != std::string::npos;) block.replace(at, 6, " ");
  return block;
}

std::string CleanForRows(const std::string& page) {
  std::string text = RegexReplaceAll(TagStripPattern(), page, "");
  return RegexReplaceAll(LinkStripPattern("www.baidu.com", "cache.example"), text, "");
}

TEST_P(PatternTest, ResultRowPatternOnResultBlocks) {
  std::string page = PlainBlock(1, "www.first.com/", "2026-12-01") +
                     PlainBlock(2, "www.second.cn/a/b", "3" + Gbk("小时") + Gbk("前")) +
                     PlainBlock(12, "m.twelve.com/", "2026-1-5") +
                     PlainBlock(3, "bad.example/", "yesterday");
  std::string text = CleanForRows(page);
  EXPECT_EQ(text.find("data-click"), std::string::npos);
  EXPECT_EQ(text.find("link?url"), std::string::npos);
  EXPECT_EQ(text.find("<em>"), std::string::npos);
  EXPECT_EQ(text.find("<font"), std::string::npos);

  struct Case {
    int n;
    std::string title, site, when;
  } cases[] = {
      {1, Gbk("优化标题1"), "www.first.com/", "2026-12-01"},
      {2, Gbk("优化标题2"), "www.second.cn/a/b", "3" + Gbk("小时")},
      {12, Gbk("优化标题12"), "m.twelve.com/", "2026-1-5"},
      {3, "", "", ""},  // no date: the result does not fit
      {4, "", "", ""},  // not on the page
  };
  for (const auto& c : cases) {
    std::string pattern = ResultRowPattern(c.n);
    EXPECT_EQ(RegexFirst(text, "$1", pattern), c.title) << "result " << c.n;
    EXPECT_EQ(Trim(RegexFirst(text, "$2", pattern)), c.site) << "result " << c.n;
    EXPECT_EQ(RegexFirst(text, "$3", pattern), c.when) << "result " << c.n;
  }
}

TEST_P(PatternTest, WideRowPatternOnResultBlocks) {
  std::string page = PlainBlock(1, "www.first.com/", "2026-12-01") +
                     PlainBlock(2, "www.second.cn/a/b", "3" + Gbk("小时")) +
                     PlainBlock(3, "www.third.com/  ", "2026-11-30") +
                     PlainBlock(10, "www.ten.com/", "2025-2-3");
  std::string text = RegexReplaceAll(FontStripPattern(), page, "");
  EXPECT_EQ(text.find("<font"), std::string::npos);
  EXPECT_EQ(text.find("<em>"), std::string::npos);

  struct Case {
    int n;
    std::string link, title, site;
  } cases[] = {
      {1, "www.baidu.com/link?url=AbC1", Gbk("优化标题1"), "www.first.com/ "},
      // An hour count instead of a date: no full date within reach.
      {2, "", "", ""},
      {3, "www.baidu.com/link?url=AbC3", Gbk("优化标题3"), "www.third.com/   "},
      {10, "www.baidu.com/link?url=AbC10", Gbk("优化标题10"), "www.ten.com/ "},
      {11, "", "", ""},
  };
  for (const auto& c : cases) {
    std::string pattern = WideRowPattern(c.n);
    EXPECT_EQ(RegexFirst(text, "$1", pattern), c.link) << "result " << c.n;
    EXPECT_EQ(RegexFirst(text, "$2", pattern), c.title) << "result " << c.n;
    EXPECT_EQ(RegexFirst(text, "$3", pattern), c.site) << "result " << c.n;
  }
}

// Greedy gaps: the pattern for N captures what the matching rules give, even the
// display line of a later result when its own block has none within reach.
TEST_P(PatternTest, GreedyGapsReachTheFurthestCandidate) {
  std::string text =
      "id=\"5\" <a href=\"http://one/\" x>first</a> class=\"g\">a.com 2026-1-1 "
      "<a href=\"http://two/\" y>second</a> class=\"g\">b.com 2026-1-2";
  EXPECT_EQ(RegexFirst(text, "$1|$2|$3", WideRowPattern(5)), "two/|second|b.com ");
}

TEST_P(PatternTest, BigPageWithLongGaps) {
  // 400 KB of results: matching still succeeds with gaps near their bounds.
  std::string page;
  int n = 0;
  while (page.size() < 400 * 1024) {
    ++n;
    page += "<div id=\"" + std::to_string(n) + "\">" + std::string(1500, 'z') +
            "<a href=\"http://x/" + std::to_string(n) + "\" t>T" + std::to_string(n) + "</a>" +
            std::string(900, 'y') + "<span class=\"g\">site" + std::to_string(n) +
            ".com 2026-12-01</span></div>\n";
  }
  ASSERT_GT(n, 150);
  for (int k : {1, n / 2, n}) {
    EXPECT_EQ(RegexFirst(page, "$3", WideRowPattern(k)), "site" + std::to_string(k) + ".com ") << k;
  }
  EXPECT_EQ(RegexFirst(page, "$1", WideRowPattern(n + 1)), "");
}

// The marker index must give exactly what RegexFirst gives on the whole text, for every
// number and group, including texts where the first marker of a number does not fit.
TEST_P(PatternTest, MarkerIndexAgreesWithRegexFirst) {
  std::string rows = CleanForRows(PlainBlock(1, "www.first.com/", "2026-12-01") +
                                  PlainBlock(2, "www.second.cn/", "3" + Gbk("小时")) +
                                  PlainBlock(12, "m.twelve.com/", "2026-1-5"));
  std::string wide = RegexReplaceAll(
      FontStripPattern(),
      PlainBlock(3, "www.third.com/ ", "2026-11-30") + PlainBlock(10, "www.ten.com/", "2025-2-3"),
      "");
  const std::string texts[] = {
      rows,
      wide,
      // The first marker of 5 has no date within reach; the second one fits.
      "id=\"5\" x>t0</a> y<i class=\"g\">nodate " + std::string(200, '.') +
          "id=\"5\" <a href=\"http://h/\" a>t5</a> b class=\"g\">five.com 2026-1-2",
      // Markers that are not markers of 5 or 7: leading zero, not closed, a run of digits.
      "id=\"05\" a>x</a> b<i class=\"g\">zero.com 2026-1-1 id=\"7 id=\"12345678901\" "
      "id=\"id=\"7\" c>t7</a> d<i class=\"g\">seven.com 2026-1-3 id=\"5",
      "",
  };
  for (const std::string& text : texts) {
    MarkerIndex index(text);
    for (int n : {1, 2, 3, 5, 7, 10, 12, 13}) {
      for (const std::string& pattern : {ResultRowPattern(n), WideRowPattern(n)}) {
        EXPECT_EQ(index.First(n, "$0|$1|$2|$3", pattern), RegexFirst(text, "$0|$1|$2|$3", pattern))
            << "result " << n << " on: " << text.substr(0, 60);
      }
    }
    // A pattern that does not begin with the marker of n is searched the plain way.
    EXPECT_EQ(index.First(5, "$0", "class=\"g\">[a-z]+"),
              RegexFirst(text, "$0", "class=\"g\">[a-z]+"));
  }
  MarkerIndex tricky(texts[2]);
  EXPECT_EQ(tricky.First(5, "$3", WideRowPattern(5)), "five.com ");
  MarkerIndex nested(texts[3]);
  EXPECT_EQ(Trim(nested.First(7, "$2", ResultRowPattern(7))), "seven.com");
  EXPECT_EQ(nested.First(5, "$2", ResultRowPattern(5)), "");
}

// A hit limit at the first marker ends the search, as it ends an unanchored one.
TEST_P(PatternTest, MarkerIndexStopsAtAHitLimit) {
  std::string text = "id=\"1\"" + std::string(32, 'a') + "b id=\"1\"c";
  std::string pattern = "id=\"1\"(a+)+c|id=\"1\"c";
  EXPECT_EQ(RegexFirst(text, "$0", pattern), "");
  EXPECT_EQ(MarkerIndex(text).First(1, "$0", pattern), "");
  EXPECT_EQ(MarkerIndex("id=\"1\"ab id=\"1\"c").First(1, "$0", pattern), "id=\"1\"c");
}

// Exponential backtracking at the first position: an unlimited matcher would, after
// about 2^32 steps, go on to find the "X" at the end. The match limit stops the search
// and the whole call counts as "no match".
TEST_P(PatternTest, MatchLimitGivesNoMatch) {
  std::string input = std::string(32, 'a') + "bX";
  EXPECT_EQ(RegexFirst(input, "$0", "(a+)+c|X"), "");
  EXPECT_EQ(RegexReplaceAll("(a+)+c|X", input, ""), input);
  // The same pattern where no backtracking storm happens still finds the "X".
  EXPECT_EQ(RegexFirst("aabX", "$0", "(a+)+c|X"), "X");
}

// A repeated group costs one backtracking frame (or JIT stack entry) per repeat. Every
// start position repeats the work, so without a budget for the whole search this takes
// minutes; the interpreter stops at the depth limit, the JIT at the time budget.
TEST_P(PatternTest, QuadraticSearchGivesNoMatch) {
  auto saved = pcre2::DefaultBudget();
  pcre2::SetDefaultBudget(std::chrono::milliseconds(200));
  std::string input = std::string(300000, 'a') + "X";
  EXPECT_EQ(RegexFirst(input, "$0", "(?:a|b)+c|X"), "");
  EXPECT_EQ(RegexFirst("aaaX", "$0", "(?:a|b)+c|X"), "X");
  pcre2::SetDefaultBudget(saved);
}

// A budget shared by many calls: answers come while it lasts; once a search gives up
// (time out or a matcher limit), it is spent and every later call gives up at once.
TEST_P(PatternTest, SharedBudgetEndsARunOfSearches) {
  const std::string text = "id=\"1\" x>t</a> y<i class=\"g\">one.com 2026-1-1";
  SearchBudget lasting;
  EXPECT_EQ(RegexFirst("ab", "$0", "b", lasting), "b");
  EXPECT_EQ(RegexFirst("ab", "$0", "c", lasting), "");
  EXPECT_EQ(RegexReplaceAll("b", "abab", "", lasting), "aa");
  EXPECT_EQ(Trim(MarkerIndex(text).First(1, "$2", ResultRowPattern(1), lasting)), "one.com");
  EXPECT_FALSE(lasting.spent()) << "no match is not giving up";

  SearchBudget limited;
  EXPECT_EQ(RegexFirst(std::string(32, 'a') + "bX", "$0", "(a+)+c|X", limited), "");
  EXPECT_TRUE(limited.spent()) << "a hit match limit spends the budget";

  SearchBudget expired(std::chrono::milliseconds(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(RegexFirst("ab", "$0", "b", expired), "");
  EXPECT_TRUE(expired.spent());

  for (SearchBudget* spent : {&limited, &expired}) {
    EXPECT_EQ(RegexFirst("ab", "$0", "b", *spent), "");
    EXPECT_EQ(RegexReplaceAll("b", "abab", "", *spent), "abab");
    EXPECT_EQ(MarkerIndex(text).First(1, "$2", ResultRowPattern(1), *spent), "");
    EXPECT_TRUE(spent->spent());
  }
}

// Patterns are wrapped internally; what they mean must not change.
TEST_P(PatternTest, PatternFormsSurviveTheWrapping) {
  struct Case {
    std::string input, templ, pattern, want;
  } cases[] = {
      {"ab", "$0", "x|b", "b"},       {"ab", "$0", "(*LIMIT_MATCH=1000)a|b", "a"},
      {"a)b", "$0", "\\Q)b", ")b"},   {"ab", "$0", "a)(b", ""},  // unbalanced: does not compile
      {"ab", "$0", "(?#note)b", "b"}, {"xab", "$1", "(?<=x)(a)", "a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegexFirst(c.input, c.templ, c.pattern), c.want) << c.pattern;
}

TEST(PatternThreads, ThreadsGetTheSameAnswers) {
  std::string text = CleanForRows(PlainBlock(7, "www.seven.com/", "2026-12-01"));
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round)
        results[t] = RegexFirst(text, "$2", ResultRowPattern(7));
    });
  for (auto& thread : threads) thread.join();
  for (const auto& r : results) EXPECT_EQ(r, "www.seven.com/");
}

}  // namespace
}  // namespace seo5
