// The batch update commands on an in-memory console page against the whole sandbox
// (back-end and search engine) on loopback: the page writes, the uploads that arrive, and
// what happens to rows whose rank could not be measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_commands.h"
#include "batch/batch_run.h"
#include "batch/fragments.h"
#include "config/config.h"
#include "console/console.h"
#include "memory_page.h"
#include "result_markup.h"
#include "recording_ui.h"
#include "sandbox.h"
#include "scripted_gateway_client.h"
#include "search/result_page.h"
#include "seed.h"
#include "service/cipher.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using sandbox::Sandbox;
using sandbox::SandboxOptions;

SandboxOptions FreePorts() {
  SandboxOptions o;
  o.db_path = ":memory:";
  o.main_port = o.backup_port = o.search_port = o.suggest_port = o.cache_port = 0;
  return o;
}

// Wraps the real client; a search for `keyword` (as it stands in the URL, escaped) is
// answered by `answer` instead of the engine while `answer` gives a result.
class InterceptingClient : public HttpClient {
 public:
  using Answer = std::function<std::optional<HttpResult>()>;
  InterceptingClient(std::string keyword, Answer answer)
      : real_(NewHttpClient()), keyword_(std::move(keyword)), answer_(std::move(answer)) {}
  HttpResult Get(const std::string& url) override {
    Forward();
    if (!keyword_.empty() && url.find("wd=" + keyword_) != std::string::npos)
      if (std::optional<HttpResult> instead = answer_()) return *instead;
    return real_->Get(url);
  }
  HttpResult Post(const std::string& url, const std::string& body) override {
    Forward();
    return real_->Post(url, body);
  }

 private:
  void Forward() {
    real_->SetReferer(referer_);
    real_->SetUserAgent(user_agent_);
    real_->SetContentType(content_type_);
    real_->SetLimits(limits_);
    real_->SetStopFlag(stop_);
  }
  std::unique_ptr<HttpClient> real_;
  std::string keyword_;
  Answer answer_;
};

// Every search for `keyword` fails, so it cannot be measured.
std::unique_ptr<HttpClient> RefusingClient(const std::string& keyword) {
  return std::make_unique<InterceptingClient>(keyword, [] {
    HttpResult failed;
    failed.failure = HttpFailure::kCannotConnect;
    return std::optional<HttpResult>(failed);
  });
}

// The first `blocked` searches for `keyword` get the engine's verification page, as from
// an engine that has had enough of us.
std::unique_ptr<HttpClient> BlockingClient(const std::string& keyword, std::atomic<int>& blocked) {
  return std::make_unique<InterceptingClient>(keyword, [&blocked]() -> std::optional<HttpResult> {
    if (blocked.fetch_sub(1) <= 0) return std::nullopt;
    HttpResult page;
    page.ok = true;
    page.failure = HttpFailure::kNone;
    page.status = 200;
    page.body = sandbox::RenderVerificationPage();
    return page;
  });
}

class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.Start();
    config::SetServerUrl(sandbox_.MainUrl());
    config::SetSearchHost(sandbox_.engine().SearchHost());
    config::SetSuggestHost(sandbox_.engine().SuggestHost());
    config::SetCacheHost(sandbox_.engine().CacheHost());
    config::SetSession(sandbox::kDemoUser, PasswordHash(sandbox::kDemoPassword));
    for (const char* id : {"Gx_ZiRan", "Gx_Xg", "Gx_SugZiRan", "Id"}) page_.AddInput(id, "0");
    for (BatchType type :
         {BatchType::kNaturalRank, BatchType::kDropdown, BatchType::kSugNaturalRank}) {
      const BatchKind& kind = KindOf(type);
      for (const char* id : {kind.progress_panel_id, kind.list_panel_id, kind.bar_id,
                             kind.list_id, kind.counter_id})
        page_.AddElement(id);
    }
  }
  void TearDown() override {
    sandbox_.Stop();
    config::ResetForTesting();
  }

  BatchSummary Run(BatchType type, const std::string& ids, std::string refused = "") {
    BatchSetup setup{[refused] {
                       return RefusingClient(refused);
                     },
                     PacingPolicy{}, &stop_};
    return RunBatch(type, page_, ui_, ids, setup);
  }

  std::vector<std::string> Widths(const std::string& bar) {
    std::vector<std::string> out;
    for (const auto& e : page_.EventsOf("width"))
      if (e.id == bar) out.push_back(e.text);
    return out;
  }

  Sandbox sandbox_{FreePorts()};
  testing::MemoryPage page_;
  testing::RecordingUi ui_;
  StopFlag stop_;
};

TEST_F(BatchRunTest, NaturalRankBatchShowsEveryRowAndUploadsEveryMeasuredRank) {
  // The sandbox's known ranks: 手机 3, 智能手机 27, 手机报价 51, 笔记本电脑 64, 二手车 none.
  BatchSummary summary = Run(BatchType::kNaturalRank, " 1 , 2");
  EXPECT_EQ(summary.rows, 5);
  EXPECT_EQ(summary.shown, 5);
  EXPECT_EQ(summary.not_measured, 0);

  // The bar as prepared, then the first row, the last, and between them at most the
  // rows whose turn came after the bar's last write was a quarter of a second old.
  std::vector<std::string> widths = Widths("ziranxggxover");
  ASSERT_GE(widths.size(), 3u);
  EXPECT_EQ(widths[0], "1%");
  EXPECT_EQ(widths[1], "20.00%");
  EXPECT_EQ(widths.back(), "100.00%");
  const std::vector<std::string> every = {"1%", "20.00%", "40.00%", "60.00%", "80.00%", "100.00%"};
  EXPECT_TRUE(std::includes(every.begin(), every.end(), widths.begin(), widths.end(),
                            [&](const std::string& a, const std::string& b) {
                              return std::find(every.begin(), every.end(), a) <
                                     std::find(every.begin(), every.end(), b);
                            }));
  EXPECT_EQ(page_.html("ziranxggxovernum"), Gbk("当前更新：5/5更新完成！"));
  EXPECT_EQ(page_.at("ziranxgplgxjd").display, "block");
  EXPECT_EQ(page_.at("ziranxgplgxkeylist").display, "block");
  // Newest on top: separator, then the last row's keyword cell.
  const std::string list = page_.html("ziranklistobo");
  const std::string top = RowSeparator() + Column1Cell(KindOf(BatchType::kNaturalRank), Gbk("二手车"));
  EXPECT_EQ(list.compare(0, top.size(), top), 0) << GbkToUtf8(list.substr(0, 300));
  EXPECT_NE(list.find(RankCell(std::string("3")) + RowSeparator()), std::string::npos);
  EXPECT_NE(list.find(RankCell(std::string("27"))), std::string::npos);

  std::vector<sandbox::Upload> uploads = sandbox_.Uploads();
  ASSERT_EQ(uploads.size(), 5u);
  std::vector<std::string> ids;
  for (const auto& u : uploads) {
    EXPECT_EQ(u.operation, "UpZRKeyPM");
    ids.push_back(u.row_ids);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"101", "102", "103", "111", "112"}));
  std::vector<std::string> ranks;
  for (const auto& u : uploads) ranks.push_back(u.ranks);
  EXPECT_EQ(ranks, (std::vector<std::string>{"3", "27", "51", "64", "0"}));
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(BatchRunTest, AKeywordThatCannotBeSearchedIsMarkedAndNotUploaded) {
  // "智能手机" in UTF-8, percent-encoded as the client sends it.
  BatchSummary summary = Run(BatchType::kNaturalRank, "1", "%E6%99%BA%E8%83%BD%E6%89%8B%E6%9C%BA");
  EXPECT_EQ(summary.rows, 3);
  EXPECT_EQ(summary.not_measured, 1);
  EXPECT_NE(page_.html("ziranklistobo").find(RankCell(Status::NotMeasured(""))), std::string::npos);
  std::vector<std::string> ids;
  for (const auto& u : sandbox_.Uploads()) ids.push_back(u.row_ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"101", "103"}));
  EXPECT_EQ(page_.html("ziranxggxovernum"), Gbk("当前更新：3/3更新完成！"));
}

// A keyword whose result page no reader can read shows the failure mark and is not
// uploaded; three in a row end the run when rows are left: no later row runs, and the
// reason is told first in the box that counts the rows. The last three rows of a run
// leave nothing to stop: the run ends as any other.
TEST_F(BatchRunTest, UnreadableResultPagesAreMarkedAndThreeInARowEndTheRun) {
  sandbox_.engine().SetKeywordMarkup("智能手机", sandbox::Markup::kUnknown);
  BatchSummary one = Run(BatchType::kNaturalRank, "1, 2");
  EXPECT_EQ(one.shown, 5);
  EXPECT_EQ(one.not_measured, 1);
  EXPECT_FALSE(one.unreadable_stop);
  std::vector<std::string> ids;
  for (const auto& u : sandbox_.Uploads()) ids.push_back(u.row_ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"101", "103", "111", "112"}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text,
            Gbk("已上传 4 个排名，1 个未上传：\n第 2 行“智能手机”未能查询（结果页无法读取）"));
  ui_.boxes.clear();

  for (const char* keyword : {"手机", "手机报价"})
    sandbox_.engine().SetKeywordMarkup(keyword, sandbox::Markup::kUnknown);
  const size_t uploads_before = sandbox_.Uploads().size();
  page_.ClearEvents();
  BatchSummary three = Run(BatchType::kNaturalRank, "1, 2");
  EXPECT_TRUE(three.unreadable_stop);
  EXPECT_FALSE(three.stopped);
  EXPECT_EQ(three.shown, 3);
  EXPECT_EQ(three.not_measured, 3);
  EXPECT_EQ(sandbox_.Uploads().size(), uploads_before);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text,
            UnreadableStopNote() +
                Gbk("\n已上传 0 个排名，3 个未上传，2 行未查询：\n第 1 行“手机”未能查询（结果页无法读取）"
                    "\n第 2 行“智能手机”未能查询（结果页无法读取）"
                    "\n第 3 行“手机报价”未能查询（结果页无法读取）"))
      << GbkToUtf8(ui_.boxes[0].text);
  const std::string counter = page_.html("ziranxggxovernum");
  EXPECT_NE(counter.find(UnreadableStopNote()), std::string::npos) << GbkToUtf8(counter);
  EXPECT_EQ(counter.find(Gbk("更新完成")), std::string::npos);

  // Job 1 alone: its three rows are the last three.
  ui_.boxes.clear();
  BatchSummary last = Run(BatchType::kNaturalRank, "1");
  EXPECT_FALSE(last.unreadable_stop);
  EXPECT_EQ(last.shown, 3);
  EXPECT_EQ(page_.html("ziranxggxovernum"), CounterText(3, 3) + CompletionText());
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text.find(UnreadableStopNote()), std::string::npos);
  EXPECT_EQ(ui_.boxes[0].text.rfind(Gbk("已上传 0 个排名，3 个未上传："), 0), 0u);
}

TEST_F(BatchRunTest, DropdownBatchUploadsOnlyFoundPositions) {
  sandbox_.engine().SetSuggestions("手机", {"手机大全", "手机壳"});
  sandbox_.engine().SetSuggestions("笔记本", {"笔记本散热器"});
  BatchSummary summary = Run(BatchType::kDropdown, "4");
  EXPECT_EQ(summary.rows, 2);
  std::vector<sandbox::Upload> uploads = sandbox_.Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].operation, "UpXGKeyPM");
  EXPECT_EQ(uploads[0].row_ids, "301");
  EXPECT_EQ(uploads[0].ranks, "1");
  const std::string list = page_.html("klistobo");
  EXPECT_NE(list.find(RankCell(std::string("0"))), std::string::npos);
  EXPECT_NE(list.find(Gbk("<div title=\"目标词:")), std::string::npos);
  EXPECT_EQ(page_.html("xggxovernum"), Gbk("当前更新：2/2更新完成！"));
}

TEST_F(BatchRunTest, SuggestionBatchUploadsWithItsOwnCall) {
  Run(BatchType::kSugNaturalRank, "3");
  std::vector<sandbox::Upload> uploads = sandbox_.Uploads();
  ASSERT_EQ(uploads.size(), 2u);
  for (const auto& u : uploads) EXPECT_EQ(u.operation, "UpSugZRKeyPM");
  EXPECT_EQ(page_.html("sugziranxggxovernum"), Gbk("当前更新：2/2更新完成！"));
}

TEST_F(BatchRunTest, BadJobIdsFetchNothingAndAJobWithoutRowsTakesNoRowsAway) {
  struct Case {
    const char* ids;
    int rows;
  } cases[] = {
      {"", 0},          // empty "Id": the page is still prepared, the completion text added
      {" , ,", 0},      // blanks and empty pieces: no request
      {"x1,1;2", 0},    // not numbers: no request
      {"1,77", 3},      // a job without rows ("0") adds none and takes none away
      {"77,1", 3},
      {"1,77,2", 5},
      {"77", 0},
      {", 1 ,,", 3},
  };
  for (const Case& c : cases) {
    page_.SetElementHtml("ziranxggxovernum", GbkText("before"));
    BatchSummary summary = Run(BatchType::kNaturalRank, c.ids);
    EXPECT_EQ(summary.rows, c.rows) << c.ids;
    EXPECT_EQ(page_.html("ziranxggxovernum"),
              c.rows ? CounterText(c.rows, c.rows) + CompletionText() : "before" + CompletionText())
        << c.ids;
  }
  EXPECT_TRUE(ui_.boxes.empty());
}

// Always fails, as a back-end that cannot be reached.
class FailingClient : public HttpClient {
 public:
  HttpResult Get(const std::string&) override { return Failed(); }
  HttpResult Post(const std::string&, const std::string&) override { return Failed(); }

 private:
  static HttpResult Failed() {
    HttpResult r;
    r.failure = HttpFailure::kCannotConnect;
    return r;
  }
};

TEST_F(BatchRunTest, RowsOfOtherJobsAreUpdatedAroundAJobWithoutRowsAndAFailedFetch) {
  // Clients are made in order: one per job fetch, then one per row. The second fetch
  // (job 3) fails; job 77 answers "0".
  int made = 0;
  BatchSetup setup{[&made]() -> std::unique_ptr<HttpClient> {
                     if (++made == 2) return std::make_unique<FailingClient>();
                     return NewHttpClient();
                   },
                   PacingPolicy{}, &stop_};
  BatchSummary summary = RunBatch(BatchType::kNaturalRank, page_, ui_, "1,3,77,2", setup);
  EXPECT_EQ(summary.failed_fetches, 1);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text.rfind(Gbk("获取列表出错，请检查网络通讯是否正常。"), 0), 0u);
  // Jobs 1 and 2: five rows, each measured and uploaded.
  EXPECT_EQ(summary.rows, 5);
  EXPECT_EQ(summary.shown, 5);
  EXPECT_EQ(sandbox_.Uploads().size(), 5u);
  EXPECT_EQ(page_.html("ziranxggxovernum"), CounterText(5, 5) + CompletionText());
}

// Rows whose id would break the upload's parameter list, or with nothing to look for, from
// a back-end double; the searches and uploads go to the sandbox, where every one of these
// keywords would be found.
TEST_F(BatchRunTest, RowsWithAnUnusableIdOrNoSiteAreNotSearchedAndNothingIsUploaded) {
  auto job = std::make_shared<testing::GatewayScript>();
  const std::string kw = Gbk("手机");
  job->Add("101[*]" + kw + "[*]www.example.com[#]" +
           "[*]" + kw + "[*]www.example.com[#]" +       // empty id
           "1','2[*]" + kw + "[*]www.example.com[#]" +  // the list's quote
           "5,6[*]" + kw + "[*]www.example.com[#]" +    // the list's separator
           "7[*]" + kw + "[*] [#]" +                    // no site
           "8[*][*]www.example.com");                   // no keyword
  int made = 0;
  BatchSetup setup{[&made, job]() -> std::unique_ptr<HttpClient> {
                     if (++made == 1) return std::make_unique<testing::ScriptedGatewayClient>(job);
                     return NewHttpClient();
                   },
                   PacingPolicy{}, &stop_};
  const int searches_before = sandbox_.engine().RequestCount("/s");
  BatchSummary summary = RunBatch(BatchType::kNaturalRank, page_, ui_, "9", setup);
  EXPECT_EQ(summary.rows, 6);
  EXPECT_EQ(summary.shown, 6);
  EXPECT_EQ(summary.not_measured, 5);
  std::vector<sandbox::Upload> uploads = sandbox_.Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].row_ids, "101");
  EXPECT_EQ(uploads[0].ranks, "3");
  // The result pages of the one usable row, no more.
  EXPECT_EQ(sandbox_.engine().RequestCount("/s") - searches_before, kRankPages);
}

TEST_F(BatchRunTest, AFailedJobFetchIsToldAndTheRunGoesOn) {
  config::SetServerUrl("http://127.0.0.1:1/");  // nothing listens there
  BatchSummary summary = Run(BatchType::kNaturalRank, "1,2");
  EXPECT_EQ(summary.failed_fetches, 2);
  EXPECT_EQ(summary.rows, 0);
  ASSERT_EQ(ui_.boxes.size(), 1u);  // one box for both
  EXPECT_EQ(ui_.boxes[0].text, Gbk("获取列表出错，请检查网络通讯是否正常。\n未能获取的任务：1, 2"));
  EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
}

TEST_F(BatchRunTest, AStopEndsTheRunWithoutCompletionAndWithoutFurtherUploads) {
  sandbox_.engine().SetLatency(std::chrono::milliseconds(200));
  int pumps = 0;
  ui_.on_pump = [&] {
    if (++pumps == 3) stop_.Stop();
  };
  BatchSummary summary = Run(BatchType::kNaturalRank, "1");
  EXPECT_TRUE(summary.stopped);
  EXPECT_LT(summary.shown, 3);
  EXPECT_EQ(page_.html("ziranxggxovernum").find(CompletionText()), std::string::npos);
  // A row is uploaded before it is shown: the stop may land between the two.
  EXPECT_LE(sandbox_.Uploads().size(), static_cast<size_t>(summary.shown) + 1);
}

// A verification page that clears after two pauses: the keyword is tried again, measured
// and uploaded once, and the pauses were shown in the counter meanwhile.
TEST_F(BatchRunTest, AVerificationPageThatClearsAfterTwoPausesCostsNoResult) {
  std::atomic<int> blocked{2};
  PacingPolicy pacing;
  pacing.first_pause = std::chrono::milliseconds(20);
  pacing.max_pause = std::chrono::milliseconds(50);
  BatchSetup setup{[&blocked] {
                     return BlockingClient("%E6%99%BA%E8%83%BD%E6%89%8B%E6%9C%BA", blocked);
                   },
                   pacing, &stop_};
  BatchSummary summary = RunBatch(BatchType::kNaturalRank, page_, ui_, "1", setup);
  EXPECT_EQ(summary.not_measured, 0);
  std::vector<std::string> uploads;
  for (const auto& u : sandbox_.Uploads()) uploads.push_back(u.row_ids + "=" + u.ranks);
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_EQ(uploads[1], "102=27");
  int notes = 0;
  for (const auto& e : page_.EventsOf("html"))
    if (e.id == "ziranxggxovernum" && e.text.find(Gbk("暂停")) != std::string::npos) ++notes;
  EXPECT_EQ(notes, 2);
}

TEST_F(BatchRunTest, AVerificationPageThatStaysIsCouldNotLookAfterBoundedTries) {
  std::atomic<int> blocked{1000};
  PacingPolicy pacing;
  pacing.max_tries = 3;
  pacing.first_pause = std::chrono::milliseconds(10);
  pacing.max_pause = std::chrono::milliseconds(20);
  BatchSetup setup{[&blocked] {
                     return BlockingClient("%E6%89%8B%E6%9C%BA%E6%8A%A5%E4%BB%B7", blocked);
                   },
                   pacing, &stop_};
  // Job 1: "手机", "智能手机" and "手机报价" (blocked for good).
  BatchSummary summary = RunBatch(BatchType::kNaturalRank, page_, ui_, "1", setup);
  EXPECT_EQ(summary.not_measured, 1);
  std::vector<std::string> ids;
  for (const auto& u : sandbox_.Uploads()) ids.push_back(u.row_ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"101", "102"}));
  EXPECT_EQ(1000 - blocked.load(), 3);  // three tries, then given up
}

// Through the console: a request of another batch that comes in while a run waits is
// queued and run afterwards, and a single command taken meanwhile runs nested.
TEST_F(BatchRunTest, ARequestDuringARunWaitsForItsEnd) {
  Console console(page_, ui_);
  BatchCommands commands(console, [] { return NewHttpClient(); });
  sandbox_.engine().SetLatency(std::chrono::milliseconds(20));
  bool raised = false;
  ui_.on_pump = [&] {
    if (raised) return;
    raised = true;
    page_.SetValue("Id", "3");
    page_.SetValue("Gx_SugZiRan", "1");
    console.Tick(Poller::kTmrSugZr);  // nested, as the pollers tick while the run waits
  };
  page_.SetValue("Id", "1");
  page_.SetValue("Gx_ZiRan", "1");
  console.Tick(Poller::kTmr2);
  EXPECT_EQ(page_.html("ziranxggxovernum"), Gbk("当前更新：3/3更新完成！"));
  EXPECT_EQ(page_.html("sugziranxggxovernum"), Gbk("当前更新：2/2更新完成！"));
  std::vector<std::string> operations;
  for (const auto& u : sandbox_.Uploads()) operations.push_back(u.operation);
  EXPECT_EQ(operations, (std::vector<std::string>{"UpZRKeyPM", "UpZRKeyPM", "UpZRKeyPM",
                                                  "UpSugZRKeyPM", "UpSugZRKeyPM"}));
  // The queued request's flag hears that its command ended once its run ended, not when
  // it was queued.
  const auto& events = page_.events();
  auto first = [&](const std::string& op, const std::string& id) {
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].op == op && events[i].id == id && events[i].landed) return i;
    return events.size();
  };
  const size_t sug_end = first("end", "Gx_SugZiRan");
  ASSERT_LT(sug_end, events.size());
  EXPECT_GT(sug_end, first("show", "sugziranxgplgxjd"));
  EXPECT_GT(sug_end, first("end", "Gx_ZiRan"));
}

// The console's stop (the window closing) is the flag the batch commands watch: a run in
// progress ends with its worker, uploads nothing more, and a request queued behind it
// never starts.
TEST_F(BatchRunTest, TheConsolesStopEndsTheRunAndWhatWaitsBehindIt) {
  Console console(page_, ui_);
  BatchCommands commands(console, [] { return NewHttpClient(); });
  // Each search takes long enough for the stop to land while the first is in flight.
  sandbox_.engine().SetLatency(std::chrono::seconds(3));
  bool queued = false;
  ui_.on_pump = [&] {
    if (queued) return;
    queued = true;
    page_.SetValue("Id", "3");
    page_.SetValue("Gx_SugZiRan", "1");
    console.Tick(Poller::kTmrSugZr);  // queued behind the natural-rank run
  };
  // Once the first search is at the engine, the UI thread is asked to stop the console,
  // as the window's close does.
  std::thread closer([&] {
    for (int i = 0; i < 2000 && sandbox_.engine().RequestCount("/s") == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ui_.Post([&] { console.Stop(); });
  });
  page_.SetValue("Id", "1");
  page_.SetValue("Gx_ZiRan", "1");
  console.Tick(Poller::kTmr2);
  closer.join();
  EXPECT_EQ(sandbox_.engine().RequestCount("/s"), 1);
  EXPECT_TRUE(commands.last().stopped);
  EXPECT_EQ(commands.last().shown, 0);
  EXPECT_EQ(page_.html("ziranxggxovernum").find(CompletionText()), std::string::npos);
  EXPECT_EQ(page_.html("sugziranxggxovernum"), "");  // the queued run never started
  EXPECT_TRUE(sandbox_.Uploads().empty());
  EXPECT_TRUE(ui_.boxes.empty());
  // Later requests are refused and stay in the page.
  page_.SetValue("Gx_ZiRan", "1");
  console.Tick(Poller::kTmr2);
  EXPECT_EQ(page_.value("Gx_ZiRan"), "1");
}

}  // namespace
}  // namespace seo5
