// Whether the console's batches keep their pace over thousands of keywords.
//
//   1. A natural-rank batch of ROWS rows (default 2,000) on a WebKit console page against
//      the sandbox, its engine answering at once: rows a second over rows 1-100 beside
//      rows ROWS-99..ROWS of the same run (1.0 is a flat rate), the final counter, and the
//      resident memory of the page's web process at the start and at the end.
//   2. The account-wide update over KEYWORDS keywords (default 2,000): keywords a second
//      in mode 1 (every row of a table of KEYWORDS ticked rows in the page) beside mode 2
//      (the same keywords from the keyword list the back-end sends), mode 2 once before
//      and once after mode 1 in the same run, with the same engine and back-end; the
//      ratio is mode 1 against the mean of the two.
//
// The page is a WebKitWebView in a window of its own under a private Xvfb unless DISPLAY
// is set, read and written through the client's WebKitPage; message boxes are logged,
// not shown.
//
// usage: seo5-batch-scale-bench [ROWS [KEYWORDS]]
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "batch/account_update.h"
#include "batch/batch_kind.h"
#include "batch/batch_run.h"
#include "config/config.h"
#include "gtk/webkit_page.h"
#include "bench_display.h"
#include "gui_support.h"
#include "quiet_ui.h"
#include "loopback_sandbox.h"
#include "sandbox.h"
#include "search/rank.h"
#include "seed.h"
#include "service/calls.h"
#include "service/cipher.h"
#include "test_server.h"
#include "text/gbk.h"
#include "xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kPage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<script>
function sProcessMessage(t) { document.getElementById('msg').textContent = t; }
function sProcessMessageMsgTxt(total, index, keyword, site, end) {
  document.getElementById('msg').textContent = (end ? 'done ' : 'working ') + index + ' / ' +
      total + ' ' + keyword + ' ' + site;
}
</script></head><body>
<input id="ExeType" value="0"><div id="msg"></div>
<div id="ziranxgplgxjd" style="display:none"><div id="ziranxggxover" style="width:0"></div>
<span id="ziranxggxovernum"></span></div>
<div id="ziranxgplgxkeylist" style="display:none"><div id="ziranklistobo"></div></div>
<table id="DataList"></table>
</body></html>)";

// The client's page, with the time each row reached the result list.
class TimedPage : public seo5::gtk::WebKitPage {
 public:
  using WebKitPage::WebKitPage;
  void PrependElementHtml(const std::string& id, const seo5::GbkText& html) override {
    WebKitPage::PrependElementHtml(id, html);
    if (id == seo5::KindOf(seo5::BatchType::kNaturalRank).list_id) shown.push_back(Clock::now());
  }
  std::vector<Clock::time_point> shown;  // [0] is the opening separator
};

// Resident memory of this process's WebKit web processes, in MiB (0 when none is found).
double WebProcessMiB() {
  std::map<int, int> parent;
  std::map<int, std::string> name;
  std::map<int, long> rss_kib;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) name[std::stoi(pid)] = line.substr(6);
      if (line.rfind("PPid:", 0) == 0) parent[std::stoi(pid)] = std::atoi(line.c_str() + 5);
      if (line.rfind("VmRSS:", 0) == 0) rss_kib[std::stoi(pid)] = std::atol(line.c_str() + 6);
    }
  }
  long total = 0;
  for (const auto& [pid, n] : name) {
    if (n.rfind("WebKitWebProces", 0) != 0) continue;
    for (int p = pid; p > 1; p = parent.count(p) ? parent[p] : 0)
      if (p == getpid()) {
        total += rss_kib[pid];
        break;
      }
  }
  return total / 1024.0;
}

double RowsPerSecond(const std::vector<Clock::time_point>& shown, int first, int last) {
  const double seconds = std::chrono::duration<double>(shown[last] - shown[first]).count();
  return seconds > 0 ? (last - first) / seconds : 0;
}

int NaturalRankBatch(TimedPage& page, seo5::Ui& ui, int rows) {
  // The seeded natural-rank jobs 1 and 2 hold five keywords; asked again and again.
  std::string ids;
  for (int n = 0; n < (rows + 4) / 5; ++n) ids += (n ? "," : "") + std::string("1,2");
  seo5::StopFlag stop;
  seo5::BatchSetup setup{[] { return seo5::NewHttpClient(); }, seo5::PacingPolicy{}, &stop};
  const double mib_start = WebProcessMiB();
  const Clock::time_point start = Clock::now();
  seo5::BatchSummary summary =
      seo5::RunBatch(seo5::BatchType::kNaturalRank, page, ui, ids, setup);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double mib_end = WebProcessMiB();
  const int n = summary.shown;
  std::printf("natural-rank batch: %d rows (%d not measured) in %.1f s, %.1f rows/s overall\n",
              n, summary.not_measured, seconds, n / seconds);
  if (n < 200 || static_cast<int>(page.shown.size()) != n + 1) {
    std::printf("  too few rows to compare\n");
    return 1;
  }
  const double head = RowsPerSecond(page.shown, 1, 100);
  const double tail = RowsPerSecond(page.shown, n - 99, n);
  std::printf("  rows/s at rows 1-100: %.1f   at rows %d-%d: %.1f   ratio: %.3f\n", head, n - 99,
              n, tail, tail / head);
  std::printf("  final counter: %s\n",
              seo5::GbkToUtf8(page.ElementHtml("ziranxggxovernum").value_or(seo5::GbkText("(unread)")).bytes).c_str());
  std::printf("  web process memory: %.1f MiB at the start, %.1f MiB at the end\n", mib_start,
              mib_end);
  return 0;
}

struct Keyword {
  std::string id, keyword, site;
};

// The account job over `keywords` in `mode`; keywords a second.
double AccountJob(TimedPage& page, seo5::Ui& ui, const std::vector<Keyword>& keywords,
                  const std::string& mode) {
  std::string reply;
  for (const Keyword& k : keywords)
    reply += (reply.empty() ? "" : "[#]") + k.id + "[*]" + k.keyword + "[*]" + k.site;
  seo5::AccountNetwork network = seo5::RealAccountNetwork();
  network.get_all_keys = [reply](int, const seo5::StopFlag*) { return seo5::ReadReply(reply); };
  seo5::StopFlag stop;
  seo5::Console::BatchHandler job = seo5::AccountUpdateHandler(stop, network);
  const seo5::gtk::WebKitPage::Stats before = page.stats();
  const Clock::time_point start = Clock::now();
  job(page, ui, mode);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // What the page cost, per keyword: reads sent to it, reads of the ticks, messages from
  // its watcher.
  const seo5::gtk::WebKitPage::Stats& after = page.stats();
  const double n = static_cast<double>(keywords.size());
  std::printf("  mode %s: %.1f keywords/s; per keyword %.2f page reads, %.3f tick reads, "
              "%.2f watcher messages\n", mode.c_str(), n / seconds,
              (after.round_trips - before.round_trips) / n,
              (after.tick_reads - before.tick_reads) / n, (after.messages - before.messages) / n);
  return n / seconds;
}

int AccountJobs(TimedPage& page, seo5::Ui& ui, WebKitWebView* view, int count) {
  // The sandbox's seeded keywords and their sites, as the natural-rank jobs hold them.
  seo5::StringGrid table(4, 2);
  auto client = seo5::NewHttpClient();
  (void)seo5::GetZIRANKeyById(*client, table, seo5::GbkText("1"));
  (void)seo5::GetZIRANKeyById(*client, table, seo5::GbkText("2"));
  table.SetRowCount(table.RowCount() - 1);
  std::vector<Keyword> keywords;
  for (int i = 0; i < count; ++i) {
    int r = 1 + i % (table.RowCount() - 1);
    keywords.push_back({std::to_string(100000 + i), table.Cell(1, r), table.Cell(2, r)});
  }
  std::string rows = "<tr><th>x</th></tr><tr><td>h</td></tr><tr><td>h</td></tr>"
                     "<tr><td>h</td></tr><tr><td>h</td></tr>";
  for (const Keyword& k : keywords)
    rows += "<tr><td><input type=checkbox checked value=\"" + k.id + "\"></td><td>" + k.id +
            "</td><td>" + seo5::GbkToUtf8(k.keyword) + "</td><td>" + seo5::GbkToUtf8(k.site) +
            "</td></tr>";
  seo5::testing::EvalText(view, "document.getElementById('DataList').innerHTML = " +
                                    seo5::testing::JsLiteral(rows) + "; ''", 30000);
  const std::string ticks = page.TableTicks("DataList");
  std::printf("account-wide update over %d keywords (%zu table rows)\n", count, ticks.size());
  // Mode 2 before and after mode 1, so that what the first run warms (the engine's
  // answers, the page's caches) favours neither mode.
  const double before = AccountJob(page, ui, keywords, "2");
  const double mode1 = AccountJob(page, ui, keywords, "1");
  const double after = AccountJob(page, ui, keywords, "2");
  const double mode2 = (before + after) / 2;
  std::printf("  keywords/s mode 1 (ticked rows): %.1f   mode 2 (keyword list): %.1f before, "
              "%.1f after   ratio: %.3f\n", mode1, before, after, mode1 / mode2);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::max(200, std::atoi(argv[1])) : 2000;
  const int keywords = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
  signal(SIGPIPE, SIG_IGN);
  seo5::testing::Xvfb xvfb;
  if (!seo5::bench::OpenDisplay(xvfb)) return 1;
  seo5::sandbox::Sandbox sandbox(seo5::testing::LoopbackSandboxOptions());
  sandbox.Start();
  seo5::testing::PointClientAt(sandbox);
  seo5::testing::TestServer server;
  server.server().Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kPage, "text/html; charset=utf-8");
  });
  server.Start();

  seo5::bench::QuietUi ui;
  int rc = 0;
  {
    seo5::testing::TestView view;
    // Made before the load, as the client makes it: the mailbox watcher comes with the
    // pages that load after the adapter, and without it every read is a round trip.
    TimedPage page(view.view());
    if (!view.Load(server.BaseUrl(), 20000)) {
      std::printf("the page did not load\n");
      return 1;
    }
    seo5::testing::RunFor(500);
    rc |= NaturalRankBatch(page, ui, rows);
    std::fflush(stdout);
    rc |= AccountJobs(page, ui, view.view(), keywords);
  }
  sandbox.Stop();
  return rc;
}
