// The console's account-wide update (the tmr6 handler) against the real sandbox over real
// sockets: the uploads that reach the back-end are the cumulative lists, exactly those
// that seo5-cli rerank sends for the same keywords (tests/integration/cli_rerank_test.sh
// expects the same lists); a keyword the engine fails is left out of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "batch/account_update.h"
#include "config/config.h"
#include "search/pacing.h"
#include "memory_page.h"
#include "recording_ui.h"
#include "sandbox.h"
#include "service/cipher.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using testing::MemoryPage;
using testing::RecordingUi;

sandbox::SandboxOptions FreePorts() {
  sandbox::SandboxOptions o;
  o.db_path = ":memory:";
  o.main_port = o.backup_port = o.search_port = o.suggest_port = o.cache_port = 0;
  return o;
}

Page::TableRow Row(const std::string& id, const std::string& keyword, const std::string& site,
                   bool ticked) {
  Page::TableRow row;
  row.cells = {GbkText("<input type=\"checkbox\" value=\"" + id + "\">"), GbkText(id),
               GbkText(keyword), GbkText(site)};
  row.has_check_box = true;
  row.checked = ticked;
  row.check_box_value = GbkText(id);
  return row;
}

class AccountUpdateSandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.Start();
    config::SetServerUrl(sandbox_.MainUrl());
    config::SetSearchHost("127.0.0.1:" + std::to_string(sandbox_.search_port()));
    config::SetCacheHost("127.0.0.1:" + std::to_string(sandbox_.cache_port()));
    config::SetSession("demo", PasswordHash("demo123"));
    page_.AddInput("ExeType", "0");
  }
  void TearDown() override {
    sandbox_.Stop();
    config::ResetForTesting();
  }

  // `every_keyword`: the lists go out after each keyword, so the tests can name every
  // upload; otherwise at the job's own interval.
  void Run(const std::string& mode, bool every_keyword = true) {
    page_.SetValue("ExeType", mode);
    UploadPacing uploads;
    if (every_keyword) uploads.interval = std::chrono::milliseconds(0);
    AccountUpdateHandler(stop_, RealAccountNetwork(), PacingPolicy{}, uploads)(page_, ui_, mode);
  }

  // "ids | ranks | type" of every UpKeyPM500V5 upload.
  std::vector<std::string> Uploads() {
    std::vector<std::string> out;
    for (const sandbox::Upload& u : sandbox_.Uploads())
      if (u.operation == "UpKeyPM500V5")
        out.push_back(u.row_ids + " | " + u.ranks + " | " + std::to_string(u.type));
    return out;
  }

  sandbox::Sandbox sandbox_{FreePorts()};
  MemoryPage page_;
  RecordingUi ui_;
  StopFlag stop_;
};

TEST_F(AccountUpdateSandboxTest, AllKeywordsUploadTheCumulativeLists) {
  Run("4");
  EXPECT_EQ(Uploads(), (std::vector<std::string>{"601 | 8 | 2", "601,602 | 8,51 | 2",
                                                 "601,602,603 | 8,51,0 | 2"}));
  EXPECT_EQ(page_.EventsOf("call").back().text, "3,3," + Gbk("笔记本推荐") + ",www.example.net,1");
  EXPECT_EQ(sandbox_.backend().store().KeywordRank(602), 51);
}

TEST_F(AccountUpdateSandboxTest, KeywordTheEngineFailsIsLeftOut) {
  sandbox_.engine().SetKeywordFault("手机报价", sandbox::Fault{503, false, false});
  Run("4");
  EXPECT_EQ(Uploads(), (std::vector<std::string>{"601 | 8 | 2", "601,603 | 8,0 | 2"}));
}

// A keyword whose result page no reader can read is could-not-look, left out like a
// failed one, never uploaded as "not found".
TEST_F(AccountUpdateSandboxTest, KeywordWithAnUnreadablePageIsLeftOut) {
  sandbox_.engine().SetKeywordMarkup("手机报价", sandbox::Markup::kUnknown);
  Run("4");
  EXPECT_EQ(Uploads(), (std::vector<std::string>{"601 | 8 | 2", "601,603 | 8,0 | 2"}));
  ASSERT_EQ(ui_.boxes.size(), 1u);  // the usual tally of keywords not updated
  EXPECT_NE(ui_.boxes[0].text.find(Gbk("手机报价")), std::string::npos);
}

// Three unreadable keywords in a row: the job ends there, uploads nothing more, and says
// why; the page gets its final call.
TEST_F(AccountUpdateSandboxTest, StopsAfterThreeUnreadableKeywordsInARow) {
  std::vector<Page::TableRow> table(5, Row("1", "h", "h", true));
  const char* keywords[] = {"手机", "智能手机", "手机报价", "二手车", "笔记本电脑"};
  for (int i = 0; i < 5; ++i)
    table.push_back(Row(std::to_string(501 + i), Gbk(keywords[i]), "www.example.com", true));
  page_.SetTable("DataList", table);
  for (int i = 1; i <= 3; ++i)
    sandbox_.engine().SetKeywordMarkup(keywords[i], sandbox::Markup::kUnknown);
  Run("1");
  EXPECT_EQ(Uploads(), (std::vector<std::string>{"501 | 3 | 1"}));
  EXPECT_EQ(sandbox_.engine().RequestCount("/s"), 4);  // 笔记本电脑 was never asked for
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text.rfind(UnreadableStopNote(), 0), 0u) << GbkToUtf8(ui_.boxes[0].text);
  EXPECT_EQ(page_.EventsOf("call").back().text, "5,1," + Gbk("二手车") + ",www.example.com,1");
}

// At the job's own interval a short job uploads fewer times, each upload the lists so
// far, the last one every rank.
TEST_F(AccountUpdateSandboxTest, AtTheJobsIntervalTheLastUploadHoldsEveryRank) {
  Run("4", false);
  const std::vector<std::string> each = {"601 | 8 | 2", "601,602 | 8,51 | 2",
                                         "601,602,603 | 8,51,0 | 2"};
  std::vector<std::string> uploads = Uploads();
  ASSERT_FALSE(uploads.empty());
  EXPECT_EQ(uploads.back(), each.back());
  for (const std::string& u : uploads)
    EXPECT_NE(std::find(each.begin(), each.end(), u), each.end()) << u;
  EXPECT_EQ(page_.EventsOf("call").back().text, "3,3," + Gbk("笔记本推荐") + ",www.example.net,1");
}

// The back-end refuses lists that hold an id not of the account: the keyword before it
// is uploaded, the refused one is sent again with the next upload (at the end), and the
// job ends with the count of ranks taken and an error box that says one was not.
TEST_F(AccountUpdateSandboxTest, ARefusedUploadIsToldAtTheEnd) {
  std::vector<Page::TableRow> table(5, Row("1", "h", "h", true));
  table.push_back(Row("501", Gbk("手机"), "www.example.com", true));
  table.push_back(Row("999", Gbk("智能手机"), "www.example.com", true));
  page_.SetTable("DataList", table);
  Run("1");
  EXPECT_EQ(Uploads(), (std::vector<std::string>{"501 | 3 | 1"}));  // the ones taken
  EXPECT_EQ(page_.EventsOf("call").back().text, "2,1," + Gbk("智能手机") + ",www.example.com,1");
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
  EXPECT_EQ(ui_.boxes[0].text,
            Gbk("已上传 1 个关键词的排名，1 个未上传：\n1 个排名上传失败（服务器未接受）"));
  EXPECT_EQ(sandbox_.backend().store().KeywordRank(501), 3);
}

TEST_F(AccountUpdateSandboxTest, TickedRowsOfTheTable) {
  std::vector<Page::TableRow> table(5, Row("1", "h", "h", true));  // header rows, never read
  table.push_back(Row("501", Gbk("手机"), "www.example.com", true));
  table.push_back(Row("502", Gbk("智能手机"), "www.example.com", false));
  table.push_back(Row("503", Gbk("笔记本电脑"), "<a>www.example.net</a>", true));
  page_.SetTable("DataList", table);
  Run("1");
  EXPECT_EQ(Uploads(), (std::vector<std::string>{"501 | 3 | 1", "501,503 | 3,64 | 1"}));
}

}  // namespace
}  // namespace seo5
