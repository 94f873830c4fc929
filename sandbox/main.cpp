// seo5-sandbox: runs the local back-end (and search engine) until SIGINT or SIGTERM.
//
//   seo5-sandbox [--db PATH] [--bind ADDRESS] [--main-port N] [--backup-port N]
//                [--search-port N] [--suggest-port N] [--cache-port N]
//                [--search-latency-ms N] [--search-fault none|drop|verification|STATUS]
//                [--markup classic|today|mixed|unknown]
//                [--test-hooks] [--update-port N] [--update-exe PATH]
//                [--update-version V] [--update-newer] [--update-fault FAULT]
//                [--update-delay-ms N]
//
// The update host (update_host.h) offers --update-exe (by default seo5-next beside this
// program) as version --update-version (5.19); --update-newer starts it with the newer
// version on offer, and SIGUSR1 switches the offer on and off while it runs.
// --update-fault spoils the download: "short" sends half of up.exe and closes the
// connection, "corrupt" sends it whole with one byte changed; or the offer's signature:
// "unsigned" serves none, "badsig" changes up.txt after signing, "otherkey" signs with a
// stranger's key, "downgrade" signs an offer of an older version (update_host.h).
// --update-delay-ms slows up.exe down by N ms per 64 KiB. The information file is signed
// with minisign at start (the test key in sandbox/keys). The update host's requests join
// the request log of the test hooks, as server "update".
//
// --markup chooses the markup of the engine's result pages (search_engine.h): the classic
// one by default, today's, a mix of both by keyword and page, or one no reader knows.
//
// Port 0 picks a free port; the ports in use are printed, one "role: URL" line each,
// so scripts can start it on free ports and read where it listens. --test-hooks serves
// the console page's test endpoints ("/test/...", for end-to-end tests only).
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "sandbox.h"
#include "seed.h"
#include "update_host.h"

namespace {

using seo5::sandbox::SandboxOptions;

void PrintUsage() {
  std::fprintf(stderr,
               "usage: seo5-sandbox [--db PATH] [--bind ADDRESS] [--main-port N] "
               "[--backup-port N]\n"
               "                    [--search-port N] [--suggest-port N] [--cache-port N]\n"
               "                    [--search-latency-ms N] "
               "[--search-fault none|drop|verification|STATUS]\n"
               "                    [--markup classic|today|mixed|unknown]\n"
               "                    [--test-hooks] [--update-port N] [--update-exe PATH]\n"
               "                    [--update-version V] [--update-newer]\n"
               "                    [--update-fault none|short|corrupt|unsigned|badsig|\n"
               "                                    otherkey|downgrade] [--update-delay-ms N]\n");
}

bool ParsePort(const std::string& text, int* port) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  int value = std::atoi(text.c_str());
  if (value > 65535) return false;
  *port = value;
  return true;
}

// Fault switches of the search engine, applied once it runs.
struct EngineSwitches {
  int latency_ms = 0;
  seo5::sandbox::Fault fault;
  seo5::sandbox::Markup markup = seo5::sandbox::Markup::kClassic;
};

bool ParseFault(const std::string& text, seo5::sandbox::Fault* fault) {
  *fault = {};
  if (text == "none") return true;
  if (text == "drop") return fault->drop = true;
  if (text == "verification") return fault->verification = true;
  int status = 0;
  if (!ParsePort(text, &status) || status < 100 || status > 599) return false;
  fault->status = status;
  return true;
}

// The update host's settings.
struct UpdateSwitches {
  // -1: the fixed 18093 when the main port is the fixed 18080 (./run), any free port
  // otherwise, so that a sandbox started on free ports never takes a fixed one.
  int port = -1;
  std::string exe;  // empty: seo5-next beside this program, when there is one
  std::string version = SEO5_NEXT_VERSION;
  bool newer = false;
  int delay_ms = 0;
  seo5::sandbox::UpdateFault fault = seo5::sandbox::UpdateFault::kNone;
};

bool ParseUpdateFault(const std::string& text, seo5::sandbox::UpdateFault* fault) {
  using seo5::sandbox::UpdateFault;
  const std::pair<const char*, UpdateFault> names[] = {
      {"none", UpdateFault::kNone}, {"short", UpdateFault::kCutShort},
      {"corrupt", UpdateFault::kCorrupt}, {"unsigned", UpdateFault::kUnsigned},
      {"badsig", UpdateFault::kBadSignature}, {"otherkey", UpdateFault::kOtherKey},
      {"downgrade", UpdateFault::kDowngrade}};
  for (const auto& [name, value] : names) {
    if (text != name) continue;
    *fault = value;
    return true;
  }
  return false;
}

// Fills `options` from the command line; false (after a message) on a bad argument.
bool ParseOptions(int argc, char** argv, SandboxOptions* options, EngineSwitches* engine,
                  UpdateSwitches* update) {
  struct PortFlag {
    const char* name;
    int* port;
  };
  const PortFlag ports[] = {
      {"--main-port", &options->main_port},     {"--backup-port", &options->backup_port},
      {"--search-port", &options->search_port}, {"--suggest-port", &options->suggest_port},
      {"--cache-port", &options->cache_port},   {"--update-port", &update->port},
  };
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") return false;
    if (flag == "--update-newer") {
      update->newer = true;
      continue;
    }
    if (flag == "--test-hooks") {
      options->test_hooks = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "seo5-sandbox: %s needs a value\n", flag.c_str());
      return false;
    }
    std::string value = argv[++i];
    bool known = false;
    if (flag == "--db") {
      options->db_path = value;
      known = true;
    } else if (flag == "--bind") {
      options->bind_address = value;
      known = true;
    } else if (flag == "--update-exe") {
      update->exe = value;
      known = true;
    } else if (flag == "--update-fault") {
      if (!ParseUpdateFault(value, &update->fault)) {
        std::fprintf(stderr,
                     "seo5-sandbox: %s: '%s' is not none, short, corrupt, unsigned, badsig, "
                     "otherkey or downgrade\n",
                     flag.c_str(), value.c_str());
        return false;
      }
      known = true;
    } else if (flag == "--update-delay-ms") {
      if (!ParsePort(value, &update->delay_ms)) {
        std::fprintf(stderr, "seo5-sandbox: %s: '%s' is not a number of milliseconds\n",
                     flag.c_str(), value.c_str());
        return false;
      }
      known = true;
    } else if (flag == "--update-version") {
      update->version = value;
      known = true;
    } else if (flag == "--markup") {
      std::optional<seo5::sandbox::Markup> markup = seo5::sandbox::ParseMarkup(value);
      if (!markup) {
        std::fprintf(stderr, "seo5-sandbox: %s: '%s' is not classic, today, mixed or unknown\n",
                     flag.c_str(), value.c_str());
        return false;
      }
      engine->markup = *markup;
      known = true;
    } else if (flag == "--search-latency-ms") {
      if (!ParsePort(value, &engine->latency_ms)) {
        std::fprintf(stderr, "seo5-sandbox: %s: '%s' is not a number of milliseconds\n",
                     flag.c_str(), value.c_str());
        return false;
      }
      known = true;
    } else if (flag == "--search-fault") {
      if (!ParseFault(value, &engine->fault)) {
        std::fprintf(stderr,
                     "seo5-sandbox: %s: '%s' is not none, drop, verification or an "
                     "HTTP status\n",
                     flag.c_str(), value.c_str());
        return false;
      }
      known = true;
    }
    for (const PortFlag& p : ports) {
      if (flag != p.name) continue;
      known = true;
      if (!ParsePort(value, p.port)) {
        std::fprintf(stderr, "seo5-sandbox: %s: '%s' is not a port number\n", p.name,
                     value.c_str());
        return false;
      }
    }
    if (!known) {
      std::fprintf(stderr, "seo5-sandbox: unknown option %s\n", flag.c_str());
      return false;
    }
  }
  return true;
}

void PrintWhereItListens(seo5::sandbox::Sandbox& sandbox, const SandboxOptions& options,
                         const EngineSwitches& engine) {
  std::printf("seo5-sandbox 已启动（Ctrl-C 停止）\n");
  std::printf("main: %s\n", sandbox.MainUrl().c_str());
  std::printf("backup: %s\n", sandbox.BackupUrl().c_str());
  std::printf("search: http://%s/\n", sandbox.engine().SearchHost().c_str());
  std::printf("suggest: http://%s/\n", sandbox.engine().SuggestHost().c_str());
  std::printf("cache: http://%s/\n", sandbox.engine().CacheHost().c_str());
  if (engine.markup != seo5::sandbox::Markup::kClassic)
    std::printf("markup: %s\n", seo5::sandbox::MarkupName(engine.markup));
  std::printf("database: %s\n", options.db_path.c_str());
  if (options.test_hooks) std::printf("test hooks: %stest/\n", sandbox.MainUrl().c_str());
  std::printf("演示账号 demo account: %s / %s\n", seo5::sandbox::kDemoUser,
              seo5::sandbox::kDemoPassword);
  std::fflush(stdout);
}

// The client's own version, which the update host names when it offers nothing newer.
constexpr char kClientVersion[] = SEO5_CLIENT_VERSION;

// The path of `name` in this program's folder when it is a file there, else empty.
std::string BesideThisProgram(const std::string& name) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  std::string path(self, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/') + 1) + name;
  return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

// Every connection waiting for a worker holds a descriptor; the usual soft limit of 1024
// would turn part of a burst of a thousand clients away.
void RaiseOpenFileLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

}  // namespace

int main(int argc, char** argv) {
  SandboxOptions options;
  EngineSwitches engine;
  UpdateSwitches update;
  if (!ParseOptions(argc, argv, &options, &engine, &update)) {
    PrintUsage();
    return 2;
  }

  // Block the stop signals before any server thread exists, so that every thread
  // inherits the mask and only sigwait below ever sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A client that hangs up mid-answer must not kill the service.
  signal(SIGPIPE, SIG_IGN);
  RaiseOpenFileLimit();

  seo5::sandbox::Sandbox sandbox(options);
  try {
    sandbox.Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seo5-sandbox: %s\n", e.what());
    return 1;
  }
  sandbox.engine().SetLatency(std::chrono::milliseconds(engine.latency_ms));
  sandbox.engine().SetFault(engine.fault);
  sandbox.engine().SetMarkup(engine.markup);
  seo5::sandbox::UpdateHost update_host;
  try {
    std::string exe = update.exe.empty() ? BesideThisProgram("seo5-next") : update.exe;
    if (!exe.empty()) update_host.SetOffer(exe, update.version, kClientVersion);
    update_host.SetNewer(update.newer);
    update_host.SetFault(update.fault);
    update_host.SetPieceDelayMs(update.delay_ms);
    update_host.LogTo(sandbox.request_log());
    int update_port = update.port >= 0                                   ? update.port
                      : options.main_port == SandboxOptions{}.main_port ? 18093
                                                                          : 0;
    update_host.Start(options.bind_address, update_port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seo5-sandbox: %s\n", e.what());
    return 1;
  }
  PrintWhereItListens(sandbox, options, engine);
  std::printf("update: http://%s:%d/5/up.txt (%s)\n", options.bind_address.c_str(),
              update_host.port(),
              update_host.InfoFile().empty() ? "nothing to offer"
              : update_host.newer()          ? "newer version on offer"
                                             : "no newer version");
  std::fflush(stdout);

  int received = 0;
  for (;;) {
    sigwait(&stop_signals, &received);
    if (received != SIGUSR1) break;
    update_host.SetNewer(!update_host.newer());
    std::printf("update: %s\n", update_host.newer() ? "newer version on offer" : "no newer version");
    std::fflush(stdout);
  }
  update_host.Stop();
  std::printf("seo5-sandbox: stopping (%s)\n", received == SIGINT ? "SIGINT" : "SIGTERM");
  std::fflush(stdout);
  sandbox.Stop();
  return 0;
}
