// The account-wide update (tmr6Timer) on an in-memory page, with the network doubled:
// which page calls it makes, in which order and with which arguments, and exactly which
// cumulative lists it uploads.
#include "batch/account_update.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "memory_page.h"
#include "platform/log.h"
#include "recording_ui.h"
#include "sync/mutex.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using testing::MemoryPage;
using testing::RecordingUi;

RankResult Found(int rank) {
  RankResult r;
  r.outcome = RankOutcome::kFound;
  r.rank = rank;
  return r;
}
RankResult NotFound() {
  RankResult r;
  r.outcome = RankOutcome::kNotFound;
  return r;
}
RankResult CouldNotLook() { return RankResult{}; }
RankResult Blocked() {
  RankResult r;
  r.blocked = true;
  return r;
}
// A result page that no reader could read.
RankResult Unreadable() {
  RankResult r;
  r.unreadable = true;
  return r;
}

struct Upload {
  std::string ids;
  std::string ranks;
  int type;
  bool operator==(const Upload& o) const {
    return ids == o.ids && ranks == o.ranks && type == o.type;
  }
};
void PrintTo(const Upload& u, std::ostream* os) {
  *os << "{" << u.ids << " | " << u.ranks << " | " << u.type << "}";
}

// The network double: ranks by keyword (each call takes the next of its list, the last
// one repeats), the GetAllKeyV5 reply, and every upload as it arrived. Called on the
// job's worker thread.
class FakeNetwork {
 public:
  AccountNetwork network() {
    AccountNetwork n;
    n.get_all_keys = [this](int type, const StopFlag*) {
      MutexLock hold(&mu_);
      key_types.push_back(type);
      return ReadReply(all_keys);
    };
    n.find_rank = [this](const std::string& keyword, const std::string& site, Progress&) {
      std::function<void()> hook;
      RankResult r;
      {
        MutexLock hold(&mu_);
        searched.push_back(keyword + "@" + site);
        std::vector<RankResult>& list = ranks[keyword];
        size_t& at = taken[keyword];
        r = list.empty() ? NotFound() : list[std::min(at, list.size() - 1)];
        ++at;
        hook = on_find;
      }
      if (hook) hook();
      return r;
    };
    n.upload = [this](const RankLists& lists, int type, const StopFlag*) {
      MutexLock hold(&mu_);
      uploads.push_back({lists.ids(), lists.ranks(), type});
      if (upload_answers.empty()) return Result<bool>(true);
      size_t at = std::min(uploads.size(), upload_answers.size()) - 1;
      return upload_answers[at];
    };
    return n;
  }

  // Set by a test before the job starts and read back after it has ended; meanwhile the
  // job's worker touches them only under mu_. The tests read them without the lock, so
  // they carry no GUARDED_BY.
  std::string all_keys = "0";  // the reply text, read as the gateway reads it
  std::map<std::string, std::vector<RankResult>> ranks;
  std::function<void()> on_find;  // on the worker, after each search
  // What the uploads answer, in order, the last one repeating; empty: every one is taken.
  std::vector<Result<bool>> upload_answers;
  std::vector<int> key_types;
  std::vector<std::string> searched;
  std::vector<Upload> uploads;

 private:
  Mutex mu_;
  std::map<std::string, size_t> taken GUARDED_BY(mu_);
};

Page::TableRow HeaderRow(bool ticked = false) {
  Page::TableRow row;
  row.cells = {GbkText("<input type=checkbox>"), GbkText(Gbk("序号")), GbkText(Gbk("关键词")),
               GbkText(Gbk("网址"))};
  row.has_check_box = true;
  row.checked = ticked;
  row.check_box_value = GbkText("999");
  return row;
}

Page::TableRow KeywordRow(const std::string& id, const std::string& keyword,
                          const std::string& site, bool ticked) {
  Page::TableRow row;
  row.cells = {GbkText("<input type=\"checkbox\" value=\"" + id + "\">"), GbkText("1"),
               GbkText("<b>" + keyword + "</b> "), GbkText(" <a href=\"#\">" + site + "</a>")};
  row.has_check_box = true;
  row.checked = ticked;
  row.check_box_value = GbkText(id);
  return row;
}

class AccountUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_.AddInput("ExeType", "0");
    policy_.first_pause = std::chrono::milliseconds(1);
    policy_.max_pause = std::chrono::milliseconds(1);
    // Unless a test says otherwise, the lists go out after every keyword.
    uploads_.interval = std::chrono::milliseconds(0);
  }

  // A clock that moves only when the test moves it (from the job's worker too).
  void UseManualClock(std::chrono::milliseconds interval) {
    uploads_.interval = interval;
    uploads_.now = [this] {
      MutexLock hold(&clock_mu_);
      return now_;
    };
  }
  void Advance(std::chrono::milliseconds by) {
    MutexLock hold(&clock_mu_);
    now_ += by;
  }

  // Five header rows (the third ticked: it must never be read), then `rows`.
  void SetTable(std::vector<Page::TableRow> rows) {
    std::vector<Page::TableRow> table = {HeaderRow(), HeaderRow(), HeaderRow(true), HeaderRow(),
                                         HeaderRow()};
    table.insert(table.end(), rows.begin(), rows.end());
    page_.SetTable("DataList", table);
  }

  void Run(const std::string& mode) {
    page_.SetValue("ExeType", mode);
    Console::BatchHandler handler = AccountUpdateHandler(stop_, net_.network(), policy_, uploads_);
    handler(page_, ui_, mode);
  }

  // The page calls, as "name(args)".
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const auto& e : page_.EventsOf("call")) out.push_back(e.id + "(" + e.text + ")");
    return out;
  }

  MemoryPage page_;
  RecordingUi ui_;
  StopFlag stop_;
  FakeNetwork net_;
  PacingPolicy policy_;
  UploadPacing uploads_;
  Mutex clock_mu_;
  UploadPacing::Clock::time_point now_ GUARDED_BY(clock_mu_);
};

TEST_F(AccountUpdateTest, TickedRowsGiveProgressCallsAndCumulativeUploads) {
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    page_.ClearEvents();
    net_.uploads.clear();
    SetTable({KeywordRow("101", Gbk("北京旅游"), "www.a.com/", true),
              KeywordRow("102", "kw2", "www.b.com/", true),
              KeywordRow("104", "kw4", "www.d.com/", false),
              KeywordRow("103", "kw3", "www.c.com/", true)});
    net_.ranks = {{Gbk("北京旅游"), {Found(5)}}, {"kw2", {NotFound()}}, {"kw3", {Found(12)}}};
    Run(type == 1 ? "1" : "3");
    EXPECT_EQ(page_.value("ExeType"), "0");
    std::vector<std::string> expected = {
        "sProcessMessage()",
        "sProcessMessageMsgTxt(3,0," + Gbk("北京旅游") + ",www.a.com/,0)",
        "sProcessMessageMsgTxt(3,1,kw2,www.b.com/,0)",
        "sProcessMessageMsgTxt(3,2,kw3,www.c.com/,0)",
        "sProcessMessageMsgTxt(3,3,kw3,www.c.com/,1)"};
    EXPECT_EQ(Calls(), expected);
    std::vector<Upload> uploads = {
        {"101", "5", type}, {"101,102", "5,0", type}, {"101,102,103", "5,0,12", type}};
    EXPECT_EQ(net_.uploads, uploads);
  }
}

TEST_F(AccountUpdateTest, AllKeywordsOfTheAccount) {
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    page_.ClearEvents();
    net_.uploads.clear();
    net_.key_types.clear();
    net_.all_keys = "7[*]kw7[*]www.g.com/[#]8[*]" + Gbk("上海") + "[*]www.h.com/";
    net_.ranks = {{"kw7", {Found(3)}}, {Gbk("上海"), {Found(40)}}};
    Run(type == 1 ? "2" : "4");
    EXPECT_EQ(net_.key_types, std::vector<int>{type});
    std::vector<std::string> expected = {
        "sProcessMessage(" + Gbk("正在获取所有关键词...") + ")",
        "sProcessMessageMsgTxt(2,0,kw7,www.g.com/,0)",
        "sProcessMessageMsgTxt(2,1," + Gbk("上海") + ",www.h.com/,0)",
        "sProcessMessageMsgTxt(2,2," + Gbk("上海") + ",www.h.com/,1)"};
    EXPECT_EQ(Calls(), expected);
    std::vector<Upload> uploads = {{"7", "3", type}, {"7,8", "3,40", type}};
    EXPECT_EQ(net_.uploads, uploads);
  }
}

// An account without keywords and a list that could not be fetched both end as the page's
// end of an empty job; only the failure is told, in an error box that says why.
TEST_F(AccountUpdateTest, NoKeywordListTellsThePageOnceAndAFailedFetchSaysWhy) {
  for (const char* reply : {"0", "-1"}) {
    SCOPED_TRACE(reply);
    page_.ClearEvents();
    ui_.boxes.clear();
    net_.all_keys = reply;
    Run("2");
    std::vector<std::string> expected = {
        "sProcessMessage(" + Gbk("正在获取所有关键词...") + ")",
        "sProcessMessageMsgTxt(0,0,,,1)"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_TRUE(net_.uploads.empty());
    if (std::string(reply) == "0") {
      EXPECT_TRUE(ui_.boxes.empty());
      continue;
    }
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
    EXPECT_EQ(ui_.boxes[0].text, Gbk("获取列表出错，请检查网络通讯是否正常。（服务器未接受）"));
  }
}

TEST_F(AccountUpdateTest, ModesThatRunNoJobAreResetAndTouchNothing) {
  SetTable({KeywordRow("101", "kw", "www.a.com/", true)});
  net_.all_keys = "1[*]kw[*]www.a.com/";
  for (const char* mode : {"7", "0x1", "abc", "", " 1", "1 ", "1.5", "+", "99999999999", "--1",
                           "-3", "5"}) {
    SCOPED_TRACE(mode);
    Run(mode);
    EXPECT_EQ(page_.value("ExeType"), "0");
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(net_.searched.empty());
    EXPECT_TRUE(net_.key_types.empty());
  }
}

// The log says which job a mode request ran, or that it ran none: never a job started
// for a request that ran none.
TEST_F(AccountUpdateTest, TheLogSaysWhetherAJobRan) {
  net_.all_keys = "7[*]kw7[*]www.g.com/";
  struct Case {
    const char* mode;
    const char* said;
  } cases[] = {
      {"2.0", "tmr6Timer: mode '2.0' is not a whole number; no job"},
      {"7", "tmr6Timer: mode 7 runs no job"},
      {"2", "tmr6Timer: job of mode 2 started"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    MemoryPage page;
    page.AddInput("ExeType", c.mode);
    Console console(page, ui_);
    console.SetBatchHandler(Poller::kTmr6, AccountUpdateHandler(stop_, net_.network(), policy_));
    ::testing::internal::CaptureStderr();
    SetLogStream(stderr);
    console.Tick(Poller::kTmr6);
    SetLogStream(nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    const bool ran = std::string(c.mode) == "2";
    EXPECT_EQ(log.find("no job") == std::string::npos, ran) << log;
    EXPECT_EQ(log.find("started") != std::string::npos, ran) << log;
    EXPECT_NE(log.find(std::string("mode request '") + c.mode + "' done"), std::string::npos) << log;
  }
}

// The console's poller reads the mode field by id or by name; the job resets it the same
// way, or a field with a name only would start the job again at every tick.
TEST_F(AccountUpdateTest, ModeFieldIsResetWhereItWasReadFoundByIdOrByName) {
  net_.all_keys = "7[*]kw7[*]www.g.com/";
  for (bool by_name : {false, true}) {
    SCOPED_TRACE(by_name ? "by name" : "by id");
    MemoryPage page;
    if (by_name)
      page.AddNamedInput("ExeType", "2");
    else
      page.AddInput("ExeType", "2");
    net_.searched.clear();
    Console console(page, ui_);
    console.SetBatchHandler(Poller::kTmr6, AccountUpdateHandler(stop_, net_.network(), policy_));
    for (int tick = 0; tick < 3; ++tick) console.Tick(Poller::kTmr6);
    EXPECT_EQ(page.value("ExeType"), "0");
    EXPECT_EQ(net_.searched, std::vector<std::string>{"kw7@www.g.com/"});
  }
}

TEST(ParseMode, WholeNumbersOnly) {
  EXPECT_EQ(ParseMode("1"), 1);
  EXPECT_EQ(ParseMode("+4"), 4);
  EXPECT_EQ(ParseMode("-2"), -2);
  EXPECT_EQ(ParseMode("007"), 7);
  EXPECT_EQ(ParseMode("2147483647"), 2147483647);
  EXPECT_EQ(ParseMode("-2147483648"), -2147483647 - 1);
  for (const char* bad : {"", " ", "2147483648", "1e3", "1,0", "４", "+-1", "-"})
    EXPECT_EQ(ParseMode(bad), std::nullopt) << bad;
}

TEST_F(AccountUpdateTest, TickedHeaderRowsAndUntickedTableDoNothing) {
  SetTable({KeywordRow("101", "kw", "www.a.com/", false)});
  Run("1");
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(net_.searched.empty());
}

TEST_F(AccountUpdateTest, MissingTableDoesNothing) {
  Run("3");
  EXPECT_EQ(page_.value("ExeType"), "0");
  EXPECT_TRUE(Calls().empty());
}

TEST_F(AccountUpdateTest, UnmeasuredRankIsLeftOutOfBothLists) {
  SetTable({KeywordRow("101", "kw1", "s1", true), KeywordRow("102", "kw2", "s2", true),
            KeywordRow("103", "kw3", "s3", true)});
  net_.ranks = {{"kw1", {Found(5)}}, {"kw2", {CouldNotLook()}}, {"kw3", {Found(12)}}};
  Run("1");
  std::vector<Upload> uploads = {{"101", "5", 1}, {"101,103", "5,12", 1}};
  EXPECT_EQ(net_.uploads, uploads);
  EXPECT_EQ(Calls().back(), "sProcessMessageMsgTxt(3,2,kw3,s3,1)");  // two updated
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find(Gbk("关键词“kw2”未能查询排名")), std::string::npos);
}

TEST_F(AccountUpdateTest, EmptyCheckBoxValueNeverShiftsRanksOntoOtherIds) {
  SetTable({KeywordRow("", "kw1", "s1", true), KeywordRow("102", "kw2", "s2", true),
            KeywordRow("1,2", "kw3", "s3", true), KeywordRow("104", "kw4", "s4", true)});
  net_.ranks = {{"kw1", {Found(5)}}, {"kw2", {Found(7)}}, {"kw3", {Found(8)}},
                {"kw4", {Found(9)}}};
  Run("1");
  std::vector<Upload> uploads = {{"102", "7", 1}, {"102,104", "7,9", 1}};
  EXPECT_EQ(net_.uploads, uploads);
  EXPECT_EQ(Calls().back(), "sProcessMessageMsgTxt(4,2,kw4,s4,1)");
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find(Gbk("关键词“kw1”的编号无效")), std::string::npos);
  EXPECT_NE(ui_.boxes[0].text.find(Gbk("关键词“kw3”的编号无效")), std::string::npos);
  // An id that cannot go into the lists: the keyword is not even searched.
  EXPECT_EQ(net_.searched, (std::vector<std::string>{"kw2@s2", "kw4@s4"}));
}

TEST_F(AccountUpdateTest, RowsWithoutAKeywordOrASiteAreNotSearched) {
  net_.all_keys = "1[*]kw1[*][#]2[*] [*]s2[#]3[*]kw3[*]s3[#]4[*]'[*]s4";
  net_.ranks = {{"kw3", {Found(4)}}, {"'", {Found(6)}}};
  Run("2");
  EXPECT_EQ(net_.searched, (std::vector<std::string>{"kw3@s3", "'@s4"}));
  EXPECT_EQ(net_.uploads, (std::vector<Upload>{{"3", "4", 1}, {"3,4", "4,6", 1}}));
}

TEST_F(AccountUpdateTest, TicksAreReadLiveRowByRow) {
  SetTable({KeywordRow("101", "kw1", "s1", true), KeywordRow("102", "kw2", "s2", true),
            KeywordRow("103", "kw3", "s3", false)});
  // While the first keyword is worked on, the user unticks the second row and ticks the
  // third.
  page_.React("call", "sProcessMessageMsgTxt", [this] {
    SetTable({KeywordRow("101", "kw1", "s1", true), KeywordRow("102", "kw2", "s2", false),
              KeywordRow("103", "kw3", "s3", true)});
  });
  Run("1");
  EXPECT_EQ(net_.searched, (std::vector<std::string>{"kw1@s1", "kw3@s3"}));
  EXPECT_EQ(Calls().back(), "sProcessMessageMsgTxt(2,2,kw3,s3,1)");
}

TEST_F(AccountUpdateTest, CellTextsLoseTagsBlanksAndReferences) {
  SetTable({KeywordRow(" 5 ", "A&amp;B &lt;x&gt;", "www.a.com/", true)});
  Run("1");
  EXPECT_EQ(net_.searched, std::vector<std::string>{"A&B <x>@www.a.com/"});
  EXPECT_EQ(net_.uploads, (std::vector<Upload>{{"5", "0", 1}}));
}

// Bad table rows and reply rows: whatever they hold, the job goes on past them and ends
// with the page's final call, counting only the keywords updated, and one box that says
// why the others were not. A row without a check box is no keyword of the job at all.
TEST_F(AccountUpdateTest, BadRowsAreSkippedAndTheJobEndsToldWithTheReason) {
  Page::TableRow no_cells;
  Page::TableRow no_box = KeywordRow("102", "kw2", "s2", false);
  no_box.has_check_box = false;
  Page::TableRow two_cells = KeywordRow("103", "kw3", "s3", true);
  two_cells.cells.resize(2);
  Page::TableRow one_cell = KeywordRow("104", "kw4", "s4", true);
  one_cell.cells.resize(1);
  Page::TableRow wide = KeywordRow("105", "kw5", "s5", true);
  wide.cells.resize(1000, GbkText("<td>x</td>"));
  const std::string three_fields = "1[*]kw1[*]s1";
  std::string thousand_fields = "9[*]kw9[*]s9";
  for (int i = 0; i < 997; ++i) thousand_fields += "[*]f";
  struct Case {
    const char* name;
    std::vector<Page::TableRow> rows;  // mode 1 when not empty, else mode 2 with `reply`
    std::string reply;
    std::vector<std::string> searched;
    std::string final_call;
    const char* reason;  // "" when no box is expected
  };
  const Case cases[] = {
      {"rowWithoutCells", {KeywordRow("101", "kw1", "s1", true), no_cells}, "", {"kw1@s1"},
       "sProcessMessageMsgTxt(1,1,kw1,s1,1)", ""},
      {"rowWithoutCheckBox", {no_box, KeywordRow("101", "kw1", "s1", true)}, "", {"kw1@s1"},
       "sProcessMessageMsgTxt(1,1,kw1,s1,1)", ""},
      {"tickedRowOfTwoCells", {KeywordRow("101", "kw1", "s1", true), two_cells}, "", {"kw1@s1"},
       "sProcessMessageMsgTxt(2,1,kw1,s1,1)", "表格第 7 行没有关键词或网址"},
      {"tickedRowOfOneCellFirst", {one_cell, KeywordRow("101", "kw1", "s1", true)}, "",
       {"kw1@s1"}, "sProcessMessageMsgTxt(2,1,kw1,s1,1)", "表格第 6 行没有关键词或网址"},
      {"rowOfAThousandCells", {wide}, "", {"kw5@s5"}, "sProcessMessageMsgTxt(1,1,kw5,s5,1)", ""},
      {"replyRowOfTwoFields", {}, three_fields + "[#]2[*]kw2[#]3[*]kw3[*]s3",
       {"kw1@s1", "kw3@s3"}, "sProcessMessageMsgTxt(3,2,kw3,s3,1)", "第 2 个关键词的记录不完整"},
      {"replyRowsOfOneFieldAndEmpty", {}, "x[#][#]" + three_fields, {"kw1@s1"},
       "sProcessMessageMsgTxt(3,1,kw1,s1,1)", "第 1 个关键词的记录不完整"},
      {"onlyBadReplyRows", {}, "x[#]y", {}, "sProcessMessageMsgTxt(2,0,,,1)",
       "第 2 个关键词的记录不完整"},
      {"replyRowOfAThousandFields", {}, thousand_fields, {"kw9@s9"},
       "sProcessMessageMsgTxt(1,1,kw9,s9,1)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_.ClearEvents();
    net_.searched.clear();
    ui_.boxes.clear();
    SetTable(c.rows);
    net_.all_keys = c.reply;
    Run(c.rows.empty() ? "2" : "1");
    EXPECT_EQ(net_.searched, c.searched);
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().back(), c.final_call);
    if (c.reason[0] == '\0') {
      EXPECT_TRUE(ui_.boxes.empty());
      continue;
    }
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, Gbk("提示"));
    EXPECT_NE(ui_.boxes[0].text.find(Gbk(c.reason)), std::string::npos)
        << GbkToUtf8(ui_.boxes[0].text);
  }
}

// A keyword of a megabyte is searched whole but goes into the page's calls and the box cut.
TEST_F(AccountUpdateTest, AKeywordOfAMegabyteReachesThePageCut) {
  const std::string huge(1 << 20, 'k');
  // The second row's empty id is told in the box, with the keyword in it.
  SetTable({KeywordRow("101", huge, "s1", true), KeywordRow("", huge, "s2", true)});
  Run("1");
  ASSERT_EQ(net_.searched.size(), 1u);
  EXPECT_EQ(net_.searched[0].size(), huge.size() + 3);
  for (const std::string& call : Calls()) EXPECT_LT(call.size(), 1000u);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_LT(ui_.boxes[0].text.size(), 1000u);
}

// The table is read whole once. Its ticks are read only when the page says they may have
// changed, so their reads do not grow with the keywords; the whole table again only when
// they did change. A change the page makes while a keyword is worked on still counts for
// the keywords after it.
TEST_F(AccountUpdateTest, TheTicksAreReadOnlyWhenThePageSaysTheyChanged) {
  struct Case {
    const char* name;
    int rows;
    int change_at;      // the keyword (1-based) during whose progress call the page
                        // changes a tick; 0: none
    int row;            // the keyword row it changes (0-based)
    bool ticked_first;  // that row's tick before the change
    size_t searched;
    int table_reads;
    int tick_reads;
  };
  const Case cases[] = {
      {"10 rows, nothing changes", 10, 0, 0, true, 10, 1, 1},
      {"100 rows, nothing changes", 100, 0, 0, true, 100, 1, 1},
      {"the last row unticked during the first keyword", 100, 1, 99, true, 99, 2, 1},
      {"row 60 unticked during keyword 50", 100, 50, 59, true, 99, 2, 2},
      {"row 60 ticked during keyword 50", 100, 50, 59, false, 100, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_ = MemoryPage();
    page_.AddInput("ExeType", "0");
    net_.searched.clear();
    std::vector<Page::TableRow> rows;
    for (int i = 0; i < c.rows; ++i)
      rows.push_back(KeywordRow(std::to_string(i + 1), "kw" + std::to_string(i), "s",
                                i != c.row || c.ticked_first));
    SetTable(rows);
    // The page's own script, at the progress call of keyword `change_at`.
    std::function<void(int)> react_at = [&](int left) {
      page_.React("call", "sProcessMessageMsgTxt", [&, left] {
        if (left > 1) return react_at(left - 1);
        rows[c.row].checked = !c.ticked_first;
        SetTable(rows);
      });
    };
    if (c.change_at > 0) react_at(c.change_at);
    Run("1");
    EXPECT_EQ(net_.searched.size(), c.searched);
    EXPECT_EQ(page_.table_reads, c.table_reads);
    EXPECT_EQ(page_.tick_reads, c.tick_reads);
  }
}

TEST_F(AccountUpdateTest, BlockedKeywordIsRetriedAfterPausesShownInThePage) {
  SetTable({KeywordRow("101", "kw1", "s1", true)});
  net_.ranks = {{"kw1", {Blocked(), Blocked(), Found(6)}}};
  Run("1");
  EXPECT_EQ(net_.searched.size(), 3u);
  EXPECT_EQ(net_.uploads, (std::vector<Upload>{{"101", "6", 1}}));
  std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 5u);
  // The notes are the keyword's progress call again, never the call that starts a job.
  for (int i : {2, 3}) {
    EXPECT_EQ(calls[i].rfind("sProcessMessageMsgTxt(1,0," + Gbk("搜索引擎要求验证"), 0), 0u)
        << calls[i];
    EXPECT_NE(calls[i].find(",s1,0)"), std::string::npos) << calls[i];
  }
  EXPECT_EQ(calls[4], "sProcessMessageMsgTxt(1,1,kw1,s1,1)");
}

TEST_F(AccountUpdateTest, StopEndsTheJobWithNoFurtherPageCall) {
  SetTable({KeywordRow("101", "kw1", "s1", true), KeywordRow("102", "kw2", "s2", true)});
  net_.on_find = [this] { stop_.Stop(); };
  Run("1");
  EXPECT_EQ(net_.searched.size(), 1u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"sProcessMessage()",
                                               "sProcessMessageMsgTxt(2,0,kw1,s1,0)"}));
}

TEST_F(AccountUpdateTest, PageReadsAndCallsStayOnTheUiThread) {
  SetTable({KeywordRow("101", "kw1", "s1", true), KeywordRow("102", "kw2", "s2", true)});
  std::thread::id ui_thread = std::this_thread::get_id();
  std::thread::id worker;
  net_.on_find = [&] { worker = std::this_thread::get_id(); };
  int pumps_before = ui_.pumps;
  Run("1");
  EXPECT_NE(worker, ui_thread);  // the network ran beside the UI thread
  EXPECT_GT(ui_.pumps, pumps_before + 2);  // which kept handling events
}

// The uploads' schedule on a clock the test moves: two seconds per keyword against an
// interval of five, so the lists go out after the third and the sixth keyword (six
// seconds after the last upload) and once more at the end for the seventh: three uploads,
// each the whole lists so far, instead of seven.
TEST_F(AccountUpdateTest, TheListsGoOutAtMostOncePerIntervalAndAlwaysAtTheEnd) {
  UseManualClock(std::chrono::seconds(5));
  std::string reply;
  for (int k = 1; k <= 7; ++k)
    reply += (k > 1 ? "[#]" : "") + std::to_string(k) + "[*]kw" + std::to_string(k) + "[*]s";
  net_.all_keys = reply;
  net_.on_find = [this] { Advance(std::chrono::seconds(2)); };
  Run("2");
  EXPECT_EQ(net_.uploads, (std::vector<Upload>{{"1,2,3", "0,0,0", 1},
                                               {"1,2,3,4,5,6", "0,0,0,0,0,0", 1},
                                               {"1,2,3,4,5,6,7", "0,0,0,0,0,0,0", 1}}));
  EXPECT_EQ(Calls().back(), "sProcessMessageMsgTxt(7,7,kw7,s,1)");
  EXPECT_TRUE(ui_.boxes.empty());
}

// Before the pacing waits out a verification page, the ranks measured so far go out: a
// wait of minutes must not hold them back (nor lose them to a kill meanwhile).
TEST_F(AccountUpdateTest, TheListsGoOutBeforeAPauseForAVerificationPage) {
  UseManualClock(std::chrono::hours(1));
  SetTable({KeywordRow("101", "kw1", "s1", true), KeywordRow("102", "kw2", "s2", true)});
  net_.ranks = {{"kw1", {Found(5)}}, {"kw2", {Blocked(), Found(7)}}};
  Run("1");
  EXPECT_EQ(net_.uploads, (std::vector<Upload>{{"101", "5", 1}, {"101,102", "5,7", 1}}));
}

// The window closes while a keyword is searched, long before an upload is due: the job
// makes no further page call, and the ranks measured still go out.
TEST_F(AccountUpdateTest, AStopStillUploadsWhatWasMeasured) {
  UseManualClock(std::chrono::hours(1));
  SetTable({KeywordRow("101", "kw1", "s1", true), KeywordRow("102", "kw2", "s2", true),
            KeywordRow("103", "kw3", "s3", true)});
  net_.ranks = {{"kw1", {Found(5)}}, {"kw2", {Found(9)}}};
  int finds = 0;
  net_.on_find = [&] {
    if (++finds == 2) stop_.Stop();
  };
  Run("1");
  EXPECT_EQ(net_.searched.size(), 2u);
  EXPECT_EQ(net_.uploads, (std::vector<Upload>{{"101,102", "5,9", 1}}));
  EXPECT_EQ(Calls().back(), "sProcessMessageMsgTxt(3,1,kw2,s2,0)");
  EXPECT_TRUE(ui_.boxes.empty());
}

// Uploads the back-end refuses or that fail: the keyword stays in the lists and goes out
// again with the next upload; the final call counts only the ranks taken, and one box
// says how many were uploaded and how many not, and why.
TEST_F(AccountUpdateTest, ARefusedUploadIsSentAgainAndTheEndSaysHowManyWereNotTaken) {
  const Result<bool> taken = true;
  const Result<bool> refused = false;
  const Result<bool> failed = Status::CannotConnect("no answer");
  struct Case {
    const char* name;
    std::vector<Result<bool>> answers;  // the last repeats
    size_t uploads;
    std::string final_call;
    std::string box;  // "" for none
  };
  const Case cases[] = {
      {"refused, then taken with the next", {taken, refused, taken}, 3,
       "sProcessMessageMsgTxt(3,3,kw3,s3,1)", ""},
      {"the last refused, also at the end", {taken, taken, refused}, 4,
       "sProcessMessageMsgTxt(3,2,kw3,s3,1)",
       "已上传 2 个关键词的排名，1 个未上传：\n1 个排名上传失败（服务器未接受）"},
      {"every one failed", {failed}, 4, "sProcessMessageMsgTxt(3,0,kw3,s3,1)",
       "已上传 0 个关键词的排名，3 个未上传：\n3 个排名上传失败（无法连接服务器）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_.ClearEvents();
    ui_.boxes.clear();
    net_.uploads.clear();
    net_.upload_answers = c.answers;
    SetTable({KeywordRow("101", "kw1", "s1", true), KeywordRow("102", "kw2", "s2", true),
              KeywordRow("103", "kw3", "s3", true)});
    net_.ranks = {{"kw1", {Found(5)}}, {"kw2", {Found(9)}}, {"kw3", {Found(2)}}};
    Run("1");
    ASSERT_EQ(net_.uploads.size(), c.uploads);
    // Every upload carries the whole lists so far: a refused keyword is in the next.
    EXPECT_EQ(net_.uploads[1], (Upload{"101,102", "5,9", 1}));
    EXPECT_EQ(net_.uploads.back(), (Upload{"101,102,103", "5,9,2", 1}));
    EXPECT_EQ(Calls().back(), c.final_call);
    if (c.box.empty()) {
      EXPECT_TRUE(ui_.boxes.empty());
      continue;
    }
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
    EXPECT_EQ(ui_.boxes[0].text, Gbk(c.box));
  }
}

// Three keywords in a row whose result pages no reader could read end the job, but only
// three in a row of that kind: a keyword that was read ends the streak, a keyword that
// could not be looked up for another reason (a verification page that stayed, a failed
// fetch) is no unreadable page, and after the last keyword there is nothing left to stop.
// The box names every keyword not updated and counts them.
TEST_F(AccountUpdateTest, OnlyThreeUnreadablePagesInARowWithKeywordsLeftEndTheJob) {
  using R = std::vector<RankResult>;
  struct Case {
    const char* name;
    std::vector<R> ranks;  // of kw1, kw2, ...
    size_t searched;
    std::string final_call;
    std::string caption;
    std::string box;
  };
  const std::string stop_note = UnreadableStopNote();
  const Case cases[] = {
      {"a keyword that was read ends the streak",
       {{Unreadable()}, {Unreadable()}, {Found(4)}, {Unreadable()}, {Unreadable()}, {Found(6)}},
       6, "sProcessMessageMsgTxt(6,2,kw6,s,1)", "提示",
       Gbk("已上传 2 个关键词的排名，4 个未上传：\n关键词“kw1”未能查询排名\n关键词“kw2”未能查询排名"
           "\n关键词“kw4”未能查询排名\n关键词“kw5”未能查询排名")},
      {"verification pages and failed fetches are no unreadable pages",
       {{Blocked()}, {Unreadable()}, {CouldNotLook()}, {Unreadable()}, {Blocked()}, {Found(6)}},
       12,  // a verification page that stays: four tries each
       "sProcessMessageMsgTxt(6,1,kw6,s,1)", "提示",
       Gbk("已上传 1 个关键词的排名，5 个未上传：\n关键词“kw1”未能查询排名\n关键词“kw2”未能查询排名"
           "\n关键词“kw3”未能查询排名\n关键词“kw4”未能查询排名\n关键词“kw5”未能查询排名")},
      {"three in a row with one left",
       {{Found(4)}, {Unreadable()}, {Unreadable()}, {Unreadable()}, {Found(6)}}, 4,
       "sProcessMessageMsgTxt(5,1,kw4,s,1)", "错误",
       stop_note + Gbk("\n已上传 1 个关键词的排名，3 个未上传：\n关键词“kw2”未能查询排名"
                       "\n关键词“kw3”未能查询排名\n关键词“kw4”未能查询排名")},
      {"the last three: nothing left to stop",
       {{Found(4)}, {Unreadable()}, {Unreadable()}, {Unreadable()}}, 4,
       "sProcessMessageMsgTxt(4,1,kw4,s,1)", "提示",
       Gbk("已上传 1 个关键词的排名，3 个未上传：\n关键词“kw2”未能查询排名"
           "\n关键词“kw3”未能查询排名\n关键词“kw4”未能查询排名")},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"1", "2"}) {
      SCOPED_TRACE(std::string(c.name) + ", mode " + mode);
      page_.ClearEvents();
      ui_.boxes.clear();
      net_.searched.clear();
      net_.ranks.clear();
      std::vector<Page::TableRow> rows;
      std::string reply;
      for (size_t k = 1; k <= c.ranks.size(); ++k) {
        const std::string kw = "kw" + std::to_string(k);
        net_.ranks[kw] = c.ranks[k - 1];
        rows.push_back(KeywordRow(std::to_string(k), kw, "s", true));
        reply += (k > 1 ? "[#]" : "") + std::to_string(k) + "[*]" + kw + "[*]s";
      }
      SetTable(rows);
      net_.all_keys = reply;
      Run(mode);
      EXPECT_EQ(net_.searched.size(), c.searched);
      EXPECT_EQ(Calls().back(), c.final_call);
      ASSERT_EQ(ui_.boxes.size(), 1u);
      EXPECT_EQ(ui_.boxes[0].caption, Gbk(c.caption));
      EXPECT_EQ(ui_.boxes[0].text, c.box) << GbkToUtf8(ui_.boxes[0].text);
    }
  }
}

// A run being stopped still hands in what it measured: its last upload watches a flag of
// its own (which only its time limit sets), not the stop that would cut it at once; and
// with nothing left to send, nothing is sent.
TEST(AccountRun, TheLastUploadOfAStoppedRunIsNotCutByTheStop) {
  std::vector<bool> cut;  // whether each upload's flag was set when it began
  AccountNetwork network;
  network.find_rank = [](const std::string&, const std::string&, Progress&) { return Found(3); };
  network.upload = [&](const RankLists&, int, const StopFlag* stop) {
    cut.push_back(stop == nullptr || stop->stopped());
    return Result<bool>(true);
  };
  PacingPolicy policy;
  UploadPacing pacing;
  pacing.interval = std::chrono::hours(1);
  StopFlag running;
  FlagProgress progress(running);
  StopFlag stopped;
  stopped.Stop();
  for (const StopFlag* stop : {static_cast<const StopFlag*>(&stopped),
                               static_cast<const StopFlag*>(nullptr)}) {
    cut.clear();
    AccountRun run(1, network, policy, pacing);
    ASSERT_TRUE(run.Rank({"1", "kw", "s"}, progress).has_value());
    EXPECT_EQ(run.not_uploaded(), 1);  // not due yet
    EXPECT_TRUE(run.UploadRest(stop).ok());
    EXPECT_EQ(run.uploaded(), 1);
    EXPECT_TRUE(run.UploadRest(stop).ok());
    EXPECT_EQ(cut, std::vector<bool>{false});
  }
}

}  // namespace
}  // namespace seo5
