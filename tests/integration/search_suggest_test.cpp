// The suggestion client against the sandbox suggestion service over real sockets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/suggest.h"
#include "search_fixture.h"
#include "test_server.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using sandbox::Fault;
using testing::SearchEngineTest;

using SuggestTest = SearchEngineTest;
using Words = std::vector<std::string>;

// The words of the dropdown of `keyword_gbk` (GBK), or nullopt when the fetch failed; then
// `failure`, when given, says why.
std::optional<Words> Ask(const std::string& keyword_gbk, Status* failure = nullptr) {
  auto client = NewHttpClient();
  Result<std::vector<GbkText>> fetched = FetchSuggestions(*client, GbkText(keyword_gbk));
  if (!fetched.ok()) {
    if (failure) *failure = fetched.status();
    return std::nullopt;
  }
  Words words;
  for (GbkText& word : *fetched) words.push_back(std::move(word.bytes));
  return words;
}

TEST_F(SuggestTest, WordListsComeBackInOrder) {
  struct Case {
    const char* keyword;  // UTF-8
    Words served;         // UTF-8, written raw by the engine
    Words expected;       // GBK
  };
  const Case cases[] = {
      {"手机",
       {"手机壳", "手机号码", "手机银行"},
       {Gbk("手机壳"), Gbk("手机号码"), Gbk("手机银行")}},
      {"empty", {}, {}},
      {"comma", {"a\",\"b", "c"}, {"a", "b", "c"}},
      {"bracket", {"a]b", "c"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    // The served list is set per keyword, so each case reads back only the words it set itself.
    engine_.SetSuggestions(c.keyword, c.served);
    std::optional<Words> words = Ask(Gbk(c.keyword));
    ASSERT_TRUE(words.has_value());
    // The comma case shows that the engine writes each word raw, so a word holding `","` reads
    // back as two words. A `]` inside a word ends the list early, and that reply still counts as
    // an empty list, not as a failed fetch.
    EXPECT_EQ(*words, c.expected);
  }
}

TEST_F(SuggestTest, DefaultListsAreDeterministicPerKeyword) {
  // A keyword with no list set gets a list from the engine. That list has ten words, is the same
  // on every ask for the keyword, and differs between keywords.
  std::optional<Words> first = Ask(Gbk("北京"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), 10u);
  EXPECT_EQ(Ask(Gbk("北京")), first);
  EXPECT_NE(Ask(Gbk("上海")), first);
  // These keywords are passed unconverted, and they get the engine's own replies. The expected
  // results match the shapes of the comma and bracket cases above: an empty list, three split
  // words, and an empty list again.
  EXPECT_EQ(Ask("nosug"), Words{});
  EXPECT_EQ(Ask("sugcomma"), (Words{Gbk("甲"), Gbk("乙"), Gbk("丙")}));
  EXPECT_EQ(Ask("sugbracket"), Words{});
}

TEST_F(SuggestTest, SendsTheSuggestionRequest) {
  struct Case {
    std::string keyword;  // GBK
    const char* encoded;
  };
  const Case cases[] = {
      {"a b", "a%20b"},
      {"a+b", "a%2Bb"},
      {Gbk("手机"), "%E6%89%8B%E6%9C%BA"},
      {"x_-.*@~", "x_-.*@%7E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    ASSERT_TRUE(Ask(c.keyword).has_value());
    // Only the most recent request to "/su" is checked, so each case sees the request its own Ask
    // just sent.
    std::optional<sandbox::SeenRequest> seen = engine_.LastRequest("/su");
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->target,
              std::string("/su?wd=") + c.encoded + "&p=3&cb=window.bdsug.sug&t=1303353186614");
    EXPECT_EQ(seen->Header("Referer"), "http://" + engine_.SearchHost() + "/");
    EXPECT_EQ(seen->Header("User-Agent"), kSuggestUserAgent);
    EXPECT_EQ(seen->Header("Content-Type"), "application/x-www-form-urlencoded");
  }
}

TEST_F(SuggestTest, SameKeywordSendsIdenticalUrls) {
  Ask(Gbk("手机"));
  Ask(Gbk("手机"));
  std::vector<sandbox::SeenRequest> seen = engine_.Requests("/su");
  // Two asks for one keyword record exactly two requests with equal targets, so nothing in the URL
  // varies from call to call.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, seen[1].target);
}

TEST_F(SuggestTest, FailedRequestsGiveNoListAndSayWhy) {
  // An error status, a redirect and a reply cut after its headers are all answers that
  // cannot be used; none of them is an empty list.
  const Fault faults[] = {{500, false, false}, {302, false, false}, {0, true, false}};
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.status);
    engine_.SetFault(f);
    Status failure;
    EXPECT_EQ(Ask("kw", &failure), std::nullopt);
    // All three faults give kCouldNotRead. That keeps them apart from the kCannotConnect of a
    // refused connection below.
    EXPECT_EQ(failure.code(), Status::Code::kCouldNotRead) << failure.ToString();
  }
}

TEST(SuggestWithoutNetwork, ConnectionRefusedGivesNoList) {
  int closed_port;
  {
    testing::TestServer gone;
    gone.Start();
    closed_port = gone.port();
  }
  config::SetSuggestHost("127.0.0.1:" + std::to_string(closed_port));
  Status failure;
  EXPECT_EQ(Ask("kw", &failure), std::nullopt);
  EXPECT_EQ(failure.code(), Status::Code::kCannotConnect) << failure.ToString();
  // The suggestion host is global configuration. It is put back here so later tests reach the
  // default host again; the EXPECTs above do not stop the test early.
  config::ResetForTesting();
}

}  // namespace
}  // namespace seo5
