// tmrNXLTimer and its nxl worker: the dropdown dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/dropdown_command.h"
#include "console_fixture.h"

namespace seo5 {
namespace {

class DropdownTest : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    page_.AddInput("nxlsb", "0");
    page_.AddInput("nxlkey");
  }
  void Request(const std::string& keyword_gbk) {
    page_.SetValue("nxlkey", keyword_gbk);
    page_.SetValue("nxlsb", "1");
    console_.Tick(Poller::kTmrNxl);
  }
};

// A reply of 20,000 words (a broken or hostile service), or words and a keyword of
// hundreds of kilobytes: the dialog lists the first twenty words, each cut, and says how
// many more there were.
TEST_F(DropdownTest, HugeRepliesShowABoundedDialog) {
  std::vector<std::string> words;
  for (int i = 1; i <= 20000; ++i) words.push_back("w" + std::to_string(i));
  words[1] = std::string(100 << 10, 'y');
  SetSuggestions("many", words);
  Request("many");
  ASSERT_EQ(ui_.messages.size(), 1u);
  const std::string& text = ui_.messages[0];
  EXPECT_LT(text.size(), 2000u);
  std::string want = "\"many\" " + Gbk("百度实时下拉") + "\r\n\r\nw1\r\n" +
                     std::string(kDropdownWordChars - 1, 'y') + Gbk("…");
  for (int i = 3; i <= 20; ++i) want += "\r\nw" + std::to_string(i);
  want += "\r\n" + Gbk("……（另有 19980 个词未列出）");
  EXPECT_EQ(text, want);

  // The service refuses an address that long; the dialog says so, under a cut keyword.
  std::string keyword(100 << 10, 'k');
  Request(keyword);
  ASSERT_EQ(ui_.messages.size(), 2u);
  std::string headline = "\"" + std::string(kDropdownWordChars - 1, 'k') + Gbk("…") + "\" " +
                         Gbk("百度实时下拉") + "\r\n";
  EXPECT_EQ(ui_.messages[1].substr(0, headline.size()), headline);
  EXPECT_LT(ui_.messages[1].size(), 500u);
}

TEST_F(DropdownTest, ShowsTheKeywordThenOneWordPerLine) {
  SetSuggestions("手机", {"手机壳", "手机号码", "手机银行"});
  Request(Gbk("手机"));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], Gbk("\"手机\" 百度实时下拉\r\n\r\n手机壳\r\n手机号码\r\n手机银行"));
  EXPECT_TRUE(ui_.boxes.empty());
  // The take, and the end once the dialog has closed; no result goes into the page.
  ASSERT_EQ(page_.events().size(), 2u);
  EXPECT_EQ(page_.events()[0].op, "take");
  EXPECT_EQ(page_.events()[1].op, "end");
  EXPECT_EQ(page_.value("nxlsb"), "0");
}

TEST_F(DropdownTest, EmptyListAndEmptyKeywordShowTheHeadlineAndAnEmptyLine) {
  Request("nothing");
  Request("");
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(ui_.messages[0], "\"nothing\" " + Gbk("百度实时下拉") + "\r\n\r\n");
  EXPECT_EQ(ui_.messages[1], "\"\" " + Gbk("百度实时下拉") + "\r\n\r\n");
  auto targets = SuggestionTargets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[1].rfind("/su?wd=&", 0), 0u) << targets[1];
}

TEST_F(DropdownTest, FailedRequestEndsTheWaitAndSaysSo) {
  for (int status : {500, 404, 302}) {
    SCOPED_TRACE(status);
    FailSuggestions(status);
    ui_.messages.clear();
    Request("kw");
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0], "\"kw\" " + Gbk("百度实时下拉") + "\r\n\r\n" +
                                   Gbk("百度下拉词获取失败，请检查网络后再试!"));
  }
}

TEST_F(DropdownTest, UnreachableServiceEndsTheWaitToo) {
  config::SetSuggestHost("127.0.0.1:1");  // nothing listens on port 1
  Request("kw");
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_NE(ui_.messages[0].find(Gbk("获取失败")), std::string::npos);
}

// The UI keeps handling events while the worker waits for its answer, with the flag
// already down; the dialog names the keyword that was asked for even when the page has
// changed the field meanwhile.
TEST_F(DropdownTest, WaitKeepsTheUiAliveAndTheDialogNamesTheKeywordAskedFor) {
  SetSuggestions("old", {"o1", "o2"});
  DelaySuggestions(std::chrono::milliseconds(300));
  std::string flag_during_wait;
  ui_.on_pump = [&] {
    flag_during_wait = page_.value("nxlsb");
    page_.SetValue("nxlkey", "new");
  };
  Request("old");
  EXPECT_GE(ui_.pumps, 1);
  EXPECT_EQ(ui_.wakes.load(), 1);  // the worker woke the wait when it was done
  EXPECT_EQ(flag_during_wait, "0");
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], "\"old\" " + Gbk("百度实时下拉") + "\r\n\r\no1\r\no2");
}

}  // namespace
}  // namespace seo5
