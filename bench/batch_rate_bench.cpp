// Keywords per minute of a natural-rank batch run against the sandbox engine answering
// each page after 50 ms, beside the network-bound limit measured in the same run: the same
// searches and uploads made one after the other on one thread with nothing else around
// them (pages fetched x 50 ms plus the back-end's own time). The batch pays for its
// worker threads, the hand-over and the page writes; the ratio shows what they cost.
//
// Usage: batch_rate_bench [ROWS]   (default 20 rows, 5 in the short run; jobs of ROWS keywords are stored
// in the sandbox's database before the run)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "loop_ui.h"
#include "short_run.h"
#include "batch/batch_run.h"
#include "config/config.h"
#include "loopback_sandbox.h"
#include "sandbox.h"
#include "seed.h"
#include "service/calls.h"
#include "service/cipher.h"
#include "search/rank.h"
#include "text/string_grid.h"

namespace {

using Clock = std::chrono::steady_clock;

// A page that takes every write and answers every read with nothing: the bench measures
// the run, not a browser.
class NullPage : public seo5::Page {
 public:
  bool Busy() override { return false; }
  bool FindMailboxField(const std::string&) override { return true; }
  std::optional<TakenFlag> TakeCommandFlag(const std::string&,
                                           const std::vector<std::string>&) override {
    return std::nullopt;
  }
  void MarkCommandEnded(const std::string&) override {}
  std::optional<seo5::GbkText> ReadFieldValue(const std::string&) override {
    return seo5::GbkText();
  }
  void SetFieldValue(const std::string&, const seo5::GbkText&) override {}
  bool FindElement(const std::string&) override { return true; }
  void SetElementValue(const std::string&, const seo5::GbkText&) override {}
  void SetElementHtml(const std::string&, const seo5::GbkText&) override { ++writes; }
  std::optional<seo5::GbkText> ElementHtml(const std::string&) override {
    return seo5::GbkText();
  }
  void PrependElementHtml(const std::string&, const seo5::GbkText&) override { ++writes; }
  void ShowElement(const std::string&, bool) override {}
  void SetElementWidth(const std::string&, const std::string&) override { ++writes; }
  void CallPageFunction(const std::string&, const std::vector<ScriptArg>&) override {}
  std::vector<TableRow> TableRows(const std::string&) override { return {}; }
  std::string TableTicks(const std::string&) override { return ""; }
  bool TableTicksMayHaveChanged(const std::string&) override { return true; }
  long writes = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : seo5::bench::Scaled(20, 5);
  const auto latency = std::chrono::milliseconds(50);
  seo5::sandbox::Sandbox sandbox(seo5::testing::LoopbackSandboxOptions());
  sandbox.Start();
  seo5::testing::PointClientAt(sandbox);

  // The seeded natural-rank jobs 1 and 2 (five keywords), as many times as it takes.
  std::string ids;
  for (int n = 0; n < (rows + 4) / 5; ++n) ids += (n ? "," : "") + std::string("1,2");
  // Their rows, fetched once, for the reference.
  seo5::StringGrid table(4, 2);
  {
    auto client = seo5::NewHttpClient();
    for (const std::string& id : seo5::JobIds(ids))
      (void)seo5::GetZIRANKeyById(*client, table, seo5::GbkText(id));
    table.SetRowCount(table.RowCount() - 1);
  }
  const int n = table.RowCount() - 1;
  sandbox.engine().SetLatency(latency);

  // Reference: the same searches and uploads in a plain loop.
  auto plain_loop = [&] {
    Clock::time_point start = Clock::now();
    for (int r = 1; r <= n; ++r) {
      auto client = seo5::NewHttpClient();
      seo5::RankResult found = seo5::FindSiteRank(seo5::GbkText(table.Cell(1, r)), seo5::GbkText(table.Cell(2, r)), *client);
      if (found.measured())
        (void)seo5::UpZRKeyPM(*client, seo5::GbkText(table.Cell(0, r)), found.Text());
    }
    return Seconds(Clock::now() - start);
  };
  // The batch run, job fetches included.
  NullPage page;
  seo5::bench::LoopUi ui;
  seo5::StopFlag stop;
  seo5::BatchSetup setup{[] { return seo5::NewHttpClient(); }, seo5::PacingPolicy{}, &stop};
  seo5::BatchSummary summary;
  auto batch_run = [&] {
    Clock::time_point start = Clock::now();
    summary = seo5::RunBatch(seo5::BatchType::kNaturalRank, page, ui, ids, setup);
    return Seconds(Clock::now() - start);
  };
  // Alternating, twice each; the better of each pair counts.
  const int pages_before = sandbox.engine().RequestCount("/s");
  double plain = plain_loop();
  const int pages = sandbox.engine().RequestCount("/s") - pages_before;
  double batch = batch_run();
  plain = std::min(plain, plain_loop());
  batch = std::min(batch, batch_run());

  const double floor = pages * Seconds(latency);
  std::printf("rows: %d (batch showed %d, %d not measured), result pages: %d at %lld ms each\n",
              n, summary.shown, summary.not_measured, pages,
              static_cast<long long>(latency.count()));
  std::printf("pages x latency:         %7.1f keywords/min\n", n * 60.0 / floor);
  std::printf("plain loop (reference):  %7.1f keywords/min\n", n * 60.0 / plain);
  std::printf("batch run:               %7.1f keywords/min  (%ld page writes)\n",
              summary.shown * 60.0 / batch, page.writes);
  std::printf("batch / plain loop: %.3f   batch / pages x latency: %.3f\n", plain / batch,
              floor / batch);
  return 0;
}
