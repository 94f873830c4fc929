// tmrNXLTimer against the sandbox suggestion service.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "console_engine_fixture.h"
#include "search/suggest.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using sandbox::Fault;

// Every test here drives the dropdown poller through the page: "nxlsb" starts at "0", so a tick
// does nothing until a test raises it to "1" with a keyword in "nxlkey".
class ConsoleDropdownTest : public testing::ConsoleEngineTest {
 protected:
  void SetUp() override {
    ConsoleEngineTest::SetUp();
    page_.AddInput("nxlsb", "0");
    page_.AddInput("nxlkey");
  }
  // Sets the keyword before raising the flag, so the tick that takes the flag sees this keyword.
  // Clears earlier messages, so each assertion sees only what this one tick showed.
  void Request(const std::string& keyword_gbk) {
    page_.SetValue("nxlkey", keyword_gbk);
    page_.SetValue("nxlsb", "1");
    ui_.messages.clear();
    console_.Tick(Poller::kTmrNxl);
  }
  // Every message starts with this line. Each served word then follows its own "\r\n", so a
  // keyword with no words leaves the headline plus one bare "\r\n" (see "nosug" below).
  static std::string Headline(const std::string& keyword_gbk) {
    return "\"" + keyword_gbk + "\" " + Gbk("百度实时下拉") + "\r\n";
  }
};

TEST_F(ConsoleDropdownTest, ShowsTheServedWordsInOrder) {
  engine_.SetSuggestions("手机", {"手机壳", "手机号码", "手机银行"});
  Request(Gbk("手机"));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], Gbk("\"手机\" 百度实时下拉\r\n\r\n手机壳\r\n手机号码\r\n手机银行"));
  EXPECT_EQ(engine_.RequestCount("/su"), 1);
  // The page gets exactly one "take" and one "end" and nothing else: the words reach the user only
  // through the UI message.
  EXPECT_EQ(page_.EventsOf("take").size() + page_.EventsOf("end").size(), 2u);
  EXPECT_EQ(page_.events().size(), 2u);  // the take and the end: no result in the page
}

TEST_F(ConsoleDropdownTest, DefaultListEqualsWhatTheClientFetches) {
  std::unique_ptr<HttpClient> client = NewHttpClient();
  // The expected text is built from the client's own fetch, so the console may neither add nor
  // drop a word; the sandbox serves ten for this keyword.
  auto words = FetchSuggestions(*client, GbkText(Gbk("北京")));
  ASSERT_TRUE(words.ok()) << words.status().ToString();
  ASSERT_EQ(words->size(), 10u);
  std::string expected = Headline(Gbk("北京"));
  for (const GbkText& word : *words) expected += "\r\n" + word.bytes;

  Request(Gbk("北京"));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], expected);

  Request("nosug");
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], Headline("nosug") + "\r\n");
}

TEST_F(ConsoleDropdownTest, FailedRequestEndsTheWaitAndSaysSo) {
  const std::string failed = Gbk("百度下拉词获取失败，请检查网络后再试!");
  // An HTTP 500 and a dropped connection both end the wait with one message: the headline, a blank
  // line and the fixed failure text in place of words.
  for (Fault fault : {Fault{500, false, false}, Fault{0, true, false}}) {
    SCOPED_TRACE(fault.status);
    engine_.SetFault(fault);
    Request(Gbk("手机"));
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0], Headline(Gbk("手机")) + "\r\n" + failed);
  }
}

// With a slow service the UI handles events while it waits; a request raised again
// meanwhile waits in the page and runs, with its own worker and its own words, once the
// first run has ended.
TEST_F(ConsoleDropdownTest, SlowServiceKeepsTheUiAliveAndServesTheNextRequestAfterwards) {
  // The latency keeps the first request waiting long enough for the UI to pump, and each pump
  // ticks the poller again while that run is still going.
  engine_.SetLatency(std::chrono::milliseconds(200));
  engine_.SetSuggestions("甲", {"甲1", "甲2"});
  engine_.SetSuggestions("乙", {"乙1"});
  // As soon as the first run takes the flag, the page raises it again with a second keyword, so a
  // second request is pending during the whole first run.
  page_.React("take", "nxlsb", [&] {
    page_.SetValue("nxlkey", Gbk("乙"));
    page_.SetValue("nxlsb", "1");
  });
  std::vector<std::string> shown;
  ui_.on_modal = [&] { shown.push_back(ui_.messages.back()); };
  ui_.on_pump = [&] { console_.Tick(Poller::kTmrNxl); };
  page_.SetValue("nxlkey", Gbk("甲"));
  page_.SetValue("nxlsb", "1");
  console_.Tick(Poller::kTmrNxl);
  // After the first outer tick only one result was shown, despite the nested ticks, and the flag
  // still reads "1": the second request is still waiting.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(page_.value("nxlsb"), "1");
  console_.Tick(Poller::kTmrNxl);

  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], Headline(Gbk("甲")) + "\r\n" + Gbk("甲1") + "\r\n" + Gbk("甲2"));
  EXPECT_EQ(shown[1], Headline(Gbk("乙")) + "\r\n" + Gbk("乙1"));
  // One "/su" request for each run, none repeated or lost.
  EXPECT_EQ(engine_.RequestCount("/su"), 2);
}

}  // namespace
}  // namespace seo5
