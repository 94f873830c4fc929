// The proxy list of the search commands (--proxies FILE, or SEO5_PROXIES), and
// `seo5-cli proxies check [FILE]`.
//
// A list that was asked for and cannot be used ends the command as a usage error: going
// out directly instead would show the engine the very address the list was to hide.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/terminal_text.h"
#include "config/config.h"
#include "search/fetch.h"
#include "search/proxy_list.h"
#include "search/proxy_pool.h"
#include "search/proxy_route.h"
#include "search/rank.h"
#include "search/result_page.h"
#include "text/gbk.h"

namespace seo5::cli {
namespace {

// The list SEO5_PROXIES names; "" for none.
std::string EnvListPath() {
  const char* env = std::getenv("SEO5_PROXIES");
  return env ? env : "";
}

// The list named by --proxies, else by SEO5_PROXIES; "" for none.
std::string ListPath(const ParsedArgs& parsed) {
  return parsed.Has("--proxies") ? parsed.Value("--proxies") : EnvListPath();
}

void PrintNote(const std::string& note_gbk) { PrintError(GbkToUtf8(note_gbk)); }

}  // namespace

bool SetUpProxies(const ParsedArgs& parsed, const PacingPolicy& pacing) {
  if (parsed.Has("--proxies") && parsed.Value("--proxies").empty()) {
    PrintError("--proxies must not be empty");
    return false;
  }
  const std::string path = ListPath(parsed);
  if (path.empty()) return true;
  Result<std::vector<Proxy>> proxies = ReadProxyList(path);
  if (!proxies.ok()) {
    PrintError(proxies.status().message() + "; nothing was sent");
    return false;
  }
  ProxyPoolPolicy policy;
  policy.rest = pacing;
  // A proxy that failed is less likely to be back soon than one that met a verification
  // page; with a shorter first pause (rerank --pause) the set-aside shortens with it.
  policy.set_aside = std::min(policy.set_aside, 2 * pacing.first_pause);
  UseProxyPool(std::make_shared<ProxyPool>(std::move(*proxies), policy, PrintNote));
  return true;
}

namespace {

struct CheckRow {
  std::string proxy;  // Display(): never the password
  bool reachable = false;
  bool verification = false;
  bool result_page = false;  // the engine answered with results: the proxy works
  long long latency_ms = -1;  // -1: not reachable, not measured
  std::string note;           // why not reachable, or what came back
};

CheckRow CheckOne(const Proxy& proxy) {
  CheckRow row;
  row.proxy = proxy.Display();
  std::unique_ptr<HttpClient> client = NewHttpClient();
  client->SetProxy(proxy.ForClient());
  HttpLimits limits;
  limits.connect = std::chrono::seconds(10);
  limits.total = std::chrono::seconds(30);
  limits.window = std::chrono::seconds(10);
  client->SetLimits(limits);
  client->SetUserAgent(kSearchUserAgent);
  const auto start = std::chrono::steady_clock::now();
  HttpResult r = client->Get(PagedUrl(GbkText(Gbk("手机")), 0));
  const auto took = std::chrono::steady_clock::now() - start;
  if (r.proxy_fault) {
    row.note = r.error;
    return row;
  }
  row.reachable = true;
  row.latency_ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  const bool redirect = r.status >= 300 && r.status <= 399;
  row.verification =
      redirect ? IsVerificationAddress(r.location) : r.ok && IsVerificationBody(r.body);
  if (redirect && !row.verification) {
    // The engine never redirects a result page elsewhere: the proxy did.
    row.reachable = false;
    row.latency_ms = -1;
    row.note = "the proxy redirected the result page";
  } else if (row.verification) {
    row.note = "the engine's verification page";
  } else if (!r.ok) {
    row.note = r.error;
  } else {
    // A captive portal or a proxy's own error page also comes back as 200: only a page a
    // reader read, or the engine's no-results page, came from the engine.
    const PageKind kind = ReadResultPage(r.body, 0, /*expected=*/true).kind;
    row.result_page = kind == PageKind::kRead || kind == PageKind::kNoResults;
    row.note = row.result_page ? "a result page" : kNotTheEnginesPage;
  }
  return row;
}

extern const Command kProxies;

int RunProxies(const std::vector<std::string>& args) {
  ParsedArgs parsed = ParseArgs(args, {"--search-host"}, {"--json"});
  if (!parsed.error.empty()) {
    PrintError(parsed.error);
    return Usage(kProxies);
  }
  if (parsed.positional.empty() || parsed.positional[0] != "check" ||
      parsed.positional.size() > 2) {
    PrintError(parsed.positional.empty() ? "missing check" : "expected: proxies check [FILE]");
    return Usage(kProxies);
  }
  if (parsed.Has("--search-host")) {
    if (parsed.Value("--search-host").empty()) return EmptyArgument(kProxies, "--search-host");
    config::SetSearchHost(parsed.Value("--search-host"));
  }
  std::string path = parsed.positional.size() == 2 ? parsed.positional[1] : "";
  if (path.empty()) path = EnvListPath();
  if (path.empty()) {
    PrintError("no proxy list: give FILE or set SEO5_PROXIES");
    return Usage(kProxies);
  }
  Result<std::vector<Proxy>> proxies = ReadProxyList(path);
  if (!proxies.ok()) {
    PrintError(proxies.status().message());
    return 2;
  }
  const bool json = parsed.Has("--json");
  int working = 0;
  if (!json) std::printf("proxy\treachable\tlatency_ms\tverification\tnote\n");
  for (const Proxy& proxy : *proxies) {
    CheckRow row = CheckOne(proxy);
    if (row.result_page) ++working;
    const std::string latency = row.latency_ms < 0 ? "-" : std::to_string(row.latency_ms);
    if (json) {
      std::printf(
          "{\"proxy\":%s,\"reachable\":%s,\"latency_ms\":%s,\"verification\":%s,"
          "\"note\":%s}\n",
          JsonString(row.proxy).c_str(), row.reachable ? "true" : "false",
          row.latency_ms < 0 ? "null" : latency.c_str(), row.verification ? "true" : "false",
          JsonString(row.note).c_str());
    } else {
      std::printf("%s\t%s\t%s\t%s\t%s\n", TerminalText(row.proxy).c_str(),
                  row.reachable ? "yes" : "no", latency.c_str(),
                  row.reachable ? (row.verification ? "yes" : "no") : "-",
                  TerminalText(row.note).c_str());
    }
  }
  std::fprintf(stderr, "seo5-cli: %d of %zu proxies brought a result page from %s\n", working,
               proxies->size(), TerminalText(config::SearchHost()).c_str());
  return working > 0 ? 0 : 3;
}

const Command kProxies = {
    "proxies", "proxies check [--search-host H] [--json] [FILE]", RunProxies,
    "tries each proxy of FILE (default: SEO5_PROXIES) against the engine and prints a table"};

const bool kRegistered = RegisterCommand(kProxies);

}  // namespace
}  // namespace seo5::cli
