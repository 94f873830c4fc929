// The parse step of the suggestion client: which reply texts give which word lists, and
// which hold a readable list at all (an empty list does; a page of another kind does not).
#include "search/suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/gbk.h"

namespace seo5 {
namespace {

struct ReplyCase {
  const char* name;
  std::string reply;
  std::vector<std::string> words;
  bool readable = true;
};

// The case's name in test output instead of its bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ReplyCase>& ReplyCases() {
  static const std::vector<ReplyCase> cases = {
      {"threeWords", R"(window.bdsug.sug({q:"kw",p:false,s:["a","b c","d"]});)", {"a", "b c", "d"}},
      {"oneWord", R"(window.bdsug.sug({q:"kw",p:false,s:["only"]});)", {"only"}},
      {"emptyList", R"(window.bdsug.sug({q:"kw",p:false,s:[]});)", {}},
      // The engine writes the word a","b raw: it cannot be told from two words.
      {"wordHoldingSeparatorSplits", R"(s:["a","b","c"])", {"a", "b", "c"}},
      {"bracketInsideWord", R"(window.bdsug.sug({q:"kw",p:false,s:["a]b","c"]});)", {}, false},
      {"noList", "<html>blocked</html>", {}, false},
      {"emptyReply", "", {}, false},
      {"cutShort", R"(window.bdsug.sug({q:"kw",p:false,s:["a","b)", {}, false},
      {"firstListWins", R"(x(["one","two"]); y(["three"]);)", {"one", "two"}},
      {"emptyWordsKept", R"(s:["a","","b"])", {"a", "", "b"}},
      {"lineBreakInsideWord", "s:[\"a\nb\",\"c\"]", {"a\nb", "c"}},
      {"chineseWords",
       Gbk(R"(window.bdsug.sug({q:"手机",p:false,s:["手机壳","手机号"]});)"),
       {Gbk("手机壳"), Gbk("手机号")}},
      {"escapesKeptAsReceived", R"(s:["a\"b","c\u0041"])", {R"(a\"b)", R"(c\u0041)"}},
  };
  return cases;
}

class SuggestionReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(SuggestionReplyTest, GivesTheWordsInOrder) {
  EXPECT_EQ(ParseSuggestionReply(GetParam().reply), GetParam().words);
}

TEST_P(SuggestionReplyTest, SaysWhetherAListCanBeRead) {
  EXPECT_EQ(HasReadableSuggestionList(GetParam().reply), GetParam().readable);
}

INSTANTIATE_TEST_SUITE_P(Cases, SuggestionReplyTest, ::testing::ValuesIn(ReplyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace seo5
