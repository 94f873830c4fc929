// The update of ticked keywords on a real WebKit page: it reads the keyword table's ticks
// only when the page's watcher says they changed, so the reads do not grow with the
// keywords, and a tick the page's own script takes away while the job runs still takes
// that keyword out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "batch/account_update.h"
#include "gtk/gtk_ui.h"
#include "page_fixture.h"
#include "sync/mutex.h"

namespace seo5::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Five header rows, then `rows` ticked keyword rows "kwN"; the progress function takes
// the tick of keyword row `untick` (0-based; -1: none) away when keyword `at` (1-based)
// is reported.
std::string ConsolePage(int rows, int at, int untick) {
  std::string html =
      "<!doctype html><html><head><meta charset='utf-8'><script>"
      "var done=false;"
      "function sProcessMessage(t){}"
      "function sProcessMessageMsgTxt(total,index,keyword,site,end){"
      "if(done||index+1!==" + std::to_string(at) + ")return;done=true;"
      "var b=document.querySelectorAll('#DataList input')[" + std::to_string(untick) + "];"
      "if(b)b.checked=false;}"
      "</script></head><body><input id='ExeType' value='0'><table id='DataList'>";
  for (int i = 0; i < 5; ++i) html += "<tr><td>header</td></tr>";
  for (int i = 0; i < rows; ++i)
    html += "<tr><td><input type='checkbox' checked value='" + std::to_string(i + 1) +
            "'></td><td>" + std::to_string(i + 1) + "</td><td>kw" + std::to_string(i) +
            "</td><td>www.a.com</td></tr>";
  return html + "</table></body></html>";
}

class AccountTicksTest : public PageFixture {
 protected:
  // Runs the job of mode 1; the keywords searched, in order.
  std::vector<std::string> RunJob() {
    std::vector<std::string> searched;
    Mutex mu;
    AccountNetwork network;
    network.get_all_keys = [](int, const StopFlag*) { return ReadReply("0"); };
    network.find_rank = [&](const std::string& keyword, const std::string&, Progress&) {
      MutexLock hold(&mu);
      searched.push_back(keyword);
      RankResult r;
      r.outcome = RankOutcome::kNotFound;
      return r;
    };
    network.upload = [](const RankLists&, int, const StopFlag*) { return Result<bool>(true); };
    PacingPolicy policy;
    StopFlag stop;
    gtk::GtkUi ui;
    const long long reads_before = page_->stats().tick_reads;
    const Clock::time_point start = Clock::now();
    AccountUpdateHandler(stop, network, policy)(*page_, ui, "1");
    seconds_ = std::chrono::duration<double>(Clock::now() - start).count();
    tick_reads_ = page_->stats().tick_reads - reads_before;
    return searched;
  }

  // The reads a job may make: one after its first keyword, and one for each five seconds
  // it ran (the adapter trusts what it knows for five seconds at most).
  long long ReadsAllowed(int changes) const {
    return 1 + changes + static_cast<long long>(seconds_ / 5);
  }

  double seconds_ = 0;
  long long tick_reads_ = 0;
};

TEST_F(AccountTicksTest, TicksAreReadOnlyWhenThePageChangedThem) {
  struct Case {
    const char* name;
    int rows;
    int at;      // the keyword during which the page unticks a row; 0: none
    int untick;  // that row
  };
  const Case cases[] = {
      {"10 rows, nothing changes", 10, 0, -1},
      {"80 rows, nothing changes", 80, 0, -1},
      {"80 rows, row 40 unticked during keyword 10", 80, 10, 39},
  };
  MakePage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve("/console", ConsolePage(c.rows, c.at, c.untick));
    ASSERT_TRUE(Load("/console"));
    std::vector<std::string> searched = RunJob();
    std::vector<std::string> expected;
    for (int i = 0; i < c.rows; ++i)
      if (i != c.untick) expected.push_back("kw" + std::to_string(i));
    EXPECT_EQ(searched, expected);
    EXPECT_GE(tick_reads_, 1);
    EXPECT_LE(tick_reads_, ReadsAllowed(c.at > 0 ? 1 : 0)) << seconds_ << " s";
  }
}

}  // namespace
}  // namespace seo5::testing
