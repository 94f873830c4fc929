// The cost of a proxy hop on loopback: result pages per second from the sandbox search
// engine (in process, no latency) directly, and through the tests' loopback HTTP proxy
// and SOCKS5 proxy. The HTTP proxy forwards one request per connection (a connection per
// page, like the direct "new connection" case); the SOCKS5 tunnel stays open and is reused.
// The proxies are the tests' plain ones (a thread per connection, a relay through poll):
// what they add is a floor for a real proxy on the same machine, not a figure for one
// across a network.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "page_engine.h"
#include "platform/http_client.h"
#include "search/fetch.h"
#include "test_proxies.h"

namespace {

using seo5::testing::LoopbackProxy;

using seo5::bench::Engine;
using seo5::bench::PageUrl;

// Pages through `proxy_url` ("" directly); a new client per page when `fresh`.
void Pages(benchmark::State& state, const std::string& proxy_url, bool fresh) {
  auto client = seo5::NewHttpClient();
  size_t bytes = 0;
  int page = 0;
  for (auto _ : state) {
    if (fresh) client = seo5::NewHttpClient();
    if (!proxy_url.empty()) client->SetProxy(seo5::HttpProxy{proxy_url, "", ""});
    std::string body =
        seo5::FetchPageChecked(*client, PageUrl(page++, state.range(0)), "").value_or("");
    if (body.empty()) state.SkipWithError("fetch failed");
    bytes += body.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_DirectReused(benchmark::State& state) { Pages(state, "", false); }
void BM_DirectNewConnection(benchmark::State& state) { Pages(state, "", true); }
void BM_HttpProxy(benchmark::State& state) {
  static LoopbackProxy proxy(LoopbackProxy::Kind::kHttp, "127.0.0.2");
  Pages(state, proxy.ListLine(), false);
}
void BM_Socks5ProxyReused(benchmark::State& state) {
  static LoopbackProxy proxy(LoopbackProxy::Kind::kSocks5, "127.0.0.3");
  Pages(state, proxy.ListLine(), false);
}
BENCHMARK(BM_DirectReused)->Arg(50)->Arg(1)->UseRealTime();
BENCHMARK(BM_DirectNewConnection)->Arg(50)->Arg(1)->UseRealTime();
BENCHMARK(BM_HttpProxy)->Arg(50)->Arg(1)->UseRealTime();
BENCHMARK(BM_Socks5ProxyReused)->Arg(50)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
