// Keywords a minute through P = 1, 2, 4, 8 loopback proxies against an engine that
// allows each address R result pages a minute (a sliding window; the next page gets the
// verification page), beside the limit P x R / 4 (a keyword not found costs four pages).
// One thread ranks keyword after keyword as rerank does (FindPatiently over the paged
// finder), the pool resting a proxy for one window after its verification page and from
// then on keeping it to the rate it learned there. Beside the rate: how many
// verification pages the engine served (ideally one per proxy, the one it learns from).
//
//   proxy_rate_bench [WINDOW_SECONDS]   (default 6; R is given per window and scaled)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "platform/progress.h"
#include "platform/stop.h"
#include "search/pacing.h"
#include "search/proxy_list.h"
#include "search/proxy_pool.h"
#include "search/proxy_route.h"
#include "search/rank.h"
#include "search_engine.h"
#include "short_run.h"
#include "sync/mutex.h"
#include "test_proxies.h"
#include "test_server.h"
#include "text/gbk.h"

namespace {

using Clock = std::chrono::steady_clock;

class LimitedEngine {
 public:
  LimitedEngine(int pages_per_window, std::chrono::milliseconds window)
      : allowed_(pages_per_window), window_(window) {
    pages_.Start("127.0.0.1", 0, 0, 0);
    server_.server().Get("/s", [this](const httplib::Request& req, httplib::Response& res) {
      if (!Admit(req.remote_addr)) {
        res.set_content("<html><head><title>百度安全验证</title></head></html>",
                        "text/html; charset=utf-8");
        return;
      }
      int pn = std::atoi(req.get_param_value("pn").c_str());
      std::string html = pages_.ResultPageHtml(req.get_param_value("wd"), pn, 50);
      const std::string theirs = pages_.SearchHost();
      for (size_t at = html.find(theirs); at != std::string::npos; at = html.find(theirs, at)) {
        html.replace(at, theirs.size(), server_.HostPort());
        at += theirs.size();
      }
      res.set_content(html, "text/html; charset=utf-8");
    });
    server_.Start();
    seo5::config::SetSearchHost(server_.HostPort());
    seo5::config::SetCacheHost(pages_.CacheHost());
  }

  // Verification pages served since the last call.
  int TakeVerifications() {
    seo5::MutexLock lock(&mu_);
    return std::exchange(verifications_, 0);
  }

 private:
  bool Admit(const std::string& address) {
    seo5::MutexLock lock(&mu_);
    std::deque<Clock::time_point>& times = served_[address];
    const Clock::time_point now = Clock::now();
    while (!times.empty() && now - times.front() >= window_) times.pop_front();
    if (static_cast<int>(times.size()) >= allowed_) {
      ++verifications_;
      return false;
    }
    times.push_back(now);
    return true;
  }

  const int allowed_;
  const std::chrono::milliseconds window_;
  seo5::sandbox::SearchEngine pages_;
  seo5::testing::TestServer server_;
  seo5::Mutex mu_;
  std::map<std::string, std::deque<Clock::time_point>> served_ GUARDED_BY(mu_);
  int verifications_ GUARDED_BY(mu_) = 0;
};

// Keywords measured in `duration` through `proxies` proxies.
int Run(int proxies, std::chrono::milliseconds window, std::chrono::milliseconds duration) {
  std::vector<std::unique_ptr<seo5::testing::LoopbackProxy>> running;
  std::string list;
  for (int i = 0; i < proxies; ++i) {
    running.push_back(std::make_unique<seo5::testing::LoopbackProxy>(
        seo5::testing::LoopbackProxy::Kind::kHttp, "127.0.1." + std::to_string(i + 1)));
    list += running.back()->ListLine() + "\n";
  }
  seo5::ProxyPoolPolicy policy;
  policy.rest.first_pause = window;
  policy.rest.max_pause = 4 * window;
  seo5::UseProxyPool(
      std::make_shared<seo5::ProxyPool>(std::move(*seo5::ParseProxyList(list)), policy));
  seo5::StopFlag stop;
  seo5::FlagProgress progress(stop);
  seo5::PacingPolicy pacing;
  pacing.max_tries = 100;
  int measured = 0;
  const Clock::time_point end = Clock::now() + duration;
  for (int k = 0; Clock::now() < end; ++k) {
    const seo5::GbkText keyword(seo5::Gbk("速率") + std::to_string(k));
    seo5::RankResult r = seo5::FindPatiently(
        [&] {
          return seo5::FindSiteRankPaged(keyword, seo5::GbkText("www.absent.example/"), progress);
        },
        keyword, progress, pacing);
    if (r.measured() && Clock::now() <= end) ++measured;
  }
  seo5::UseProxyPool(nullptr);
  return measured;
}

}  // namespace

int main(int argc, char** argv) {
  const int window_s = argc > 1 ? std::atoi(argv[1]) : seo5::bench::Scaled(6, 1);
  const std::chrono::milliseconds window(window_s * 1000);
  const int pages_per_window = seo5::bench::Scaled(20, 4);
  const double pages_per_minute = pages_per_window * 60.0 / window_s;  // R
  std::printf("engine: %d result pages per %d s per address (R = %.0f a minute)\n",
              pages_per_window, window_s, pages_per_minute);
  std::printf("proxies\tkeywords/min\tlimit P*R/4\tshare\tverification pages\n");
  for (int p : {1, 2, 4, 8}) {
    // A fresh engine for each P: the proxies of one run have the addresses of the one
    // before, and must not start with its windows already full.
    LimitedEngine engine(pages_per_window, window);
    const std::chrono::milliseconds duration = seo5::bench::ShortRun() ? window : 3 * window;
    const int measured = Run(p, window, duration);
    const double per_minute = measured * 60000.0 / static_cast<double>(duration.count());
    const double limit = p * pages_per_minute / 4;
    std::printf("%d\t%.1f\t%.1f\t%.2f\t%d\n", p, per_minute, limit, per_minute / limit,
                engine.TakeVerifications());
    std::fflush(stdout);
  }
  return 0;
}
