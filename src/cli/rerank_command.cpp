// seo5-cli rerank: the account-wide update without the desktop client, for scheduled runs.
//
//   seo5-cli rerank --user NAME --type 1|2 [--shard K/N] [--server URL] [--search-host H]
//                   [--cache-host H] [--tries N] [--pause SECONDS] [--proxies FILE]
//                   [--password-file FILE] [--json]
//
// Logs in with the account check ("CheckUser"; the password from the file of
// --password-file or SEO5_PASSWORD_FILE, else SEO5_PASSWORD, else asked on the terminal
// without echo, never taken from the command line), takes every keyword of the type from
// "GetAllKeyV5", and ranks and uploads them exactly as the console's job does
// (jobs/account_run.h: the same lists, the same uploads at most every few seconds and at
// the end, the same pacing). A row of the list with fewer than three fields is skipped
// with a note, as the console's job skips it, and the run goes on.
// With --shard K/N only the keywords of shard K (jobs/shard.h) are ranked, and the lists
// uploaded are those of that shard alone: N such runs together cover the account once.
//
// Output: one line per keyword on stdout (with --json one object per line); progress on
// stderr (a bar on a terminal, plain lines otherwise); a summary on stderr at the end,
// with how many ranks were uploaded and how many not.
// Exit codes: 0 every keyword measured and uploaded; 3 some could not be measured (the
// rest uploaded); 1 a failed login, a keyword list that could not be fetched, rows left
// out as unusable (too few fields, no usable id, keyword or site) or ranks the service
// did not take; 2 a usage error; 130 stopped by Ctrl-C or SIGTERM.
//
// Ctrl-C (or SIGTERM) stops after the keyword in flight (a pacing pause in progress
// ends, and that keyword counts as could not look), then uploads what was measured; a
// second one ends the requests in flight too, and the last upload then gets
// kLastUploadLimit at most. On Windows Ctrl-Break and the console window closed count
// as Ctrl-C (platform/terminal.h). The requests are taken by a thread of their own, so
// the stop flags are never touched from a signal handler.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "jobs/account_run.h"
#include "jobs/shard.h"
#include "cli/cli.h"
#include "cli/terminal_text.h"
#include "config/config.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/progress.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "search/pacing.h"
#include "service/calls.h"
#include "service/cipher.h"
#include "text/fields.h"
#include "text/gbk.h"
#include "text/status.h"

namespace seo5::cli {
namespace {

extern const Command kRerank;

// The password in the file `path`: its first line. A file that others may read (or that
// the group or others may change) is refused, as ssh refuses such a key: the password of
// an agency account is not to be shared with every user of the machine. The group may
// read it: a Kubernetes Secret reaches a non-root pod only through its group.
Result<std::string> ReadPasswordFile(const std::string& path) {
  // Room for a long first line and a comment after it; a bigger file is no password file.
  files::PrivateFile file = files::ReadPrivateFile(path, 64 * 1024);
  switch (file.state) {
    case files::PrivateFileState::kRead:
      break;
    case files::PrivateFileState::kOpenToOthers:
      return Status::BadInput("the password file " + path +
                              " may be read or changed by other users: chmod 600 it (or 640)");
    case files::PrivateFileState::kUnreadable:
      return Status::BadInput("cannot read the password file " + path);
  }
  std::string text = file.bytes.substr(0, file.bytes.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.empty()) return Status::BadInput("the password file " + path + " is empty");
  return text;
}

// The password: the file of --password-file or SEO5_PASSWORD_FILE, SEO5_PASSWORD, or
// asked on the terminal without echo.
std::optional<std::string> ReadPassword() {
  if (const char* env = std::getenv("SEO5_PASSWORD")) return std::string(env);
  return terminal::ReadPassword("password: ");
}

// The user's stop requests for the life of the object: the first sets `interrupt`, the
// second `hard` as well. Construct before any other thread starts (platform/terminal.h).
class SignalStopper {
 public:
  SignalStopper(StopFlag& interrupt, StopFlag& hard)
      : requests_([&interrupt, &hard](int count) {
          if (count == 1) {
            std::fprintf(stderr, "\nseo5-cli: stopping after the keyword in flight, then "
                                 "uploading the ranks measured (again to stop at once)\n");
            interrupt.Stop();
          } else {
            hard.Stop();
            interrupt.Stop();
          }
        }) {}

 private:
  terminal::StopRequests requests_;
};

// Progress of the run: pauses end on the first Ctrl-C, requests only on the second.
class RerankProgress final : public Progress {
 public:
  // `label` goes before the count on the bar ("shard 2/3 " or nothing).
  RerankProgress(const StopFlag& interrupt, const StopFlag& hard, bool bar, std::string label)
      : interrupt_(interrupt), hard_(hard), bar_(bar), label_(std::move(label)) {}
  bool Report(const std::string& note) override {
    if (!note.empty()) Line(GbkToUtf8(note));
    return !hard_.stopped();
  }
  bool stopped() const override { return hard_.stopped(); }
  bool Pause(std::chrono::milliseconds duration) override { return interrupt_.Sleep(duration); }
  const StopFlag* stop_flag() const override { return &hard_; }

  // A line of progress on stderr, above the bar.
  void Line(const std::string& utf8) {
    ClearBar();
    std::fprintf(stderr, "%s\n", TerminalText(utf8).c_str());
  }
  void Bar(int done, int total, const std::string& keyword_utf8) {
    if (!bar_) return;
    constexpr int kWidth = 30;
    int filled = total > 0 ? done * kWidth / total : kWidth;
    std::string text = TerminalText(keyword_utf8);
    if (text.size() > 40) text = text.substr(0, 40) + "...";
    while (text.size() > 3 && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
      text.pop_back();  // never cut a character in two (the "..." then stands alone)
    std::fprintf(stderr, "\r\x1b[K[%s%s] %s%d/%d %s", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), label_.c_str(), done, total,
                 text.c_str());
    std::fflush(stderr);
    shown_ = true;
  }
  void ClearBar() {
    if (!shown_) return;
    std::fprintf(stderr, "\r\x1b[K");
    shown_ = false;
  }

 private:
  const StopFlag& interrupt_;
  const StopFlag& hard_;
  bool bar_;
  std::string label_;
  bool shown_ = false;
};

// An id as JSON: a number when it is one (the back-end's ids are), a string otherwise.
std::string JsonId(const std::string& id_utf8) {
  bool number = !id_utf8.empty() && id_utf8.size() <= 15 &&
                id_utf8.find_first_not_of("0123456789") == std::string::npos &&
                (id_utf8.size() == 1 || id_utf8[0] != '0');
  return number ? id_utf8 : JsonString(id_utf8);
}

struct Tally {
  int total = 0;
  int processed = 0;
  int found = 0;
  int not_found = 0;
  int could_not_look = 0;
  int not_listed = 0;  // not searched (unusable row), or measured with an unusable id
};

// `shard` is named in --json output only when the run is one shard of several.
void PrintKeyword(const KeywordRow& row, const KeywordRanked& ranked, bool json,
                  const std::optional<Shard>& shard) {
  std::string id = GbkToUtf8(row.id);
  std::string keyword = GbkToUtf8(row.keyword);
  std::string site = GbkToUtf8(row.site);
  const RankResult& r = ranked.result;
  if (json) {
    std::printf(
        "{\"id\":%s,\"keyword\":%s,\"site\":%s,\"rank\":%s,\"outcome\":%s,\"pages_fetched\":%d,"
        "\"blocked\":%s,\"listed\":%s%s}\n",
        JsonId(id).c_str(), JsonString(keyword).c_str(), JsonString(site).c_str(),
        r.measured() ? std::to_string(r.rank).c_str() : "null",
        JsonString(OutcomeName(r.outcome)).c_str(), r.pages_fetched, r.blocked ? "true" : "false",
        ranked.listed ? "true" : "false",
        shard ? (",\"shard\":" + std::to_string(shard->index) + ",\"shards\":" +
                 std::to_string(shard->count)).c_str()
              : "");
  } else {
    std::printf("%s\t%s\t%s\t%s\t%s\n", TerminalText(id).c_str(),
                r.measured() ? r.Text().c_str() : "?", TerminalText(keyword).c_str(),
                TerminalText(site).c_str(), OutcomeName(r.outcome));
  }
  std::fflush(stdout);
}

std::string Summary(const Tally& t, const AccountRun& run) {
  const int not_uploaded = t.processed - run.uploaded();
  return std::to_string(t.processed) + " of " + std::to_string(t.total) + " keywords: " +
         std::to_string(t.found + t.not_found) + " measured (" + std::to_string(t.found) +
         " found, " + std::to_string(t.not_found) + " not found), " +
         std::to_string(t.could_not_look) + " could not look" +
         (t.not_listed ? ", " + std::to_string(t.not_listed) +
                             " left out (too few fields, or an unusable id, keyword or site)"
                       : "") +
         "; " + std::to_string(run.uploaded()) + " ranks uploaded, " +
         std::to_string(not_uploaded) + " not" +
         (run.not_uploaded() ? " (" + std::to_string(run.not_uploaded()) +
                                   " measured but not taken: " +
                                   run.upload_failure().ToString() + ")"
                             : "");
}

// A whole number from `low` to `high`; nullopt otherwise.
std::optional<int> ParseCount(const std::string& text, int low, int high) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  int value = std::atoi(text.c_str());
  if (value < low || value > high) return std::nullopt;
  return value;
}

int RunRerank(const std::vector<std::string>& args) {
  ParsedArgs parsed = ParseArgs(args,
                                {"--user", "--type", "--shard", "--server", "--search-host",
                                 "--cache-host", "--tries", "--pause", "--proxies",
                                 "--password-file"},
                                {"--json"});
  if (!parsed.error.empty()) {
    PrintError(parsed.error);
    return Usage(kRerank);
  }
  if (!parsed.positional.empty()) {
    PrintError("unexpected argument '" + parsed.positional[0] + "'");
    return Usage(kRerank);
  }
  for (const char* required : {"--user", "--type"}) {
    if (!parsed.Has(required)) {
      PrintError(std::string("missing ") + required);
      return Usage(kRerank);
    }
  }
  for (const char* option : {"--user", "--type", "--shard", "--server", "--search-host",
                             "--cache-host", "--tries", "--pause", "--password-file"}) {
    if (parsed.Has(option) && parsed.Value(option).empty()) return EmptyArgument(kRerank, option);
  }
  std::string type_text = parsed.Value("--type");
  if (type_text != "1" && type_text != "2") {
    PrintError("--type must be 1 or 2, not '" + type_text + "'");
    return Usage(kRerank);
  }
  int type = type_text == "1" ? 1 : 2;
  std::optional<Shard> shard;
  if (parsed.Has("--shard")) {
    shard = ParseShard(parsed.Value("--shard"));
    if (!shard) {
      PrintError("--shard needs K/N, whole numbers with 1 <= K <= N <= " +
                 std::to_string(kMaxShards) + ", not '" + parsed.Value("--shard") + "'");
      return Usage(kRerank);
    }
  }
  const std::string shard_name =
      shard ? "shard " + std::to_string(shard->index) + "/" + std::to_string(shard->count) : "";
  PacingPolicy policy;
  if (parsed.Has("--tries")) {
    std::optional<int> tries = ParseCount(parsed.Value("--tries"), 1, 100);
    if (!tries) {
      PrintError("--tries needs a whole number from 1 to 100");
      return Usage(kRerank);
    }
    policy.max_tries = *tries;
  }
  if (parsed.Has("--pause")) {
    std::optional<int> pause = ParseCount(parsed.Value("--pause"), 0, 3600);
    if (!pause) {
      PrintError("--pause needs a whole number of seconds from 0 to 3600");
      return Usage(kRerank);
    }
    policy.first_pause = std::chrono::seconds(*pause);
    if (policy.max_pause < policy.first_pause) policy.max_pause = policy.first_pause;
  }
  std::optional<std::string> user = DecodeUtf8ToGbk(parsed.Value("--user"));
  if (!user) return Fail("--user is not valid UTF-8");
  if (parsed.Has("--server")) {
    std::string url = parsed.Value("--server");
    if (url.back() != '/') url += '/';
    config::SetServerUrl(url);
  }
  if (parsed.Has("--search-host")) config::SetSearchHost(parsed.Value("--search-host"));
  if (parsed.Has("--cache-host")) config::SetCacheHost(parsed.Value("--cache-host"));
  if (!SetUpProxies(parsed, policy)) return Usage(kRerank);
  bool json = parsed.Has("--json");

  std::string password_file = parsed.Value("--password-file");
  if (!parsed.Has("--password-file"))
    if (const char* env = std::getenv("SEO5_PASSWORD_FILE")) password_file = env;
  std::optional<std::string> password_utf8;
  if (!password_file.empty()) {
    Result<std::string> from_file = ReadPasswordFile(password_file);
    if (!from_file.ok()) {
      PrintError(from_file.status().message());
      return 2;
    }
    password_utf8 = *from_file;
  } else {
    password_utf8 = ReadPassword();
  }
  if (!password_utf8)
    return Fail("no password: give --password-file, set SEO5_PASSWORD or run on a terminal "
                "to be asked");
  std::optional<std::string> password = DecodeUtf8ToGbk(*password_utf8);
  if (!password) return Fail("the password is not valid UTF-8");

  StopFlag interrupt;
  StopFlag hard;
  SignalStopper signals(interrupt, hard);
  RerankProgress progress(interrupt, hard, terminal::IsTerminal(stderr),
                          shard ? shard_name + " " : "");

  std::string pass_hash = PasswordHash(*password);
  {
    auto client = NewHttpClient();
    client->SetStopFlag(&hard);
    Result<bool> known = CheckUser(*client, GbkText(*user), pass_hash);
    if (!known.ok())
      return Fail("the account check at " + config::ServerUrl() + " failed (no answer, or the "
                  "service failed)");
    if (!*known) return Fail("wrong user name or password");
  }
  config::SetSession(*user, pass_hash);

  const AccountNetwork network = RealAccountNetwork();
  AccountRun run(type, network, policy);
  Result<std::vector<std::string>> rows = run.FetchKeywords(&hard);
  if (!rows.ok()) return Fail("the keyword list could not be fetched from " + config::ServerUrl());
  // The places in the list of the rows this run works on: those of its shard, and a row
  // that cannot be read (whose shard is unknown), where every run ends as an unsharded
  // one would.
  std::vector<size_t> mine;
  for (size_t i = 0; i < rows->size(); ++i) {
    std::optional<KeywordRow> row = ParseKeywordRow((*rows)[i]);
    if (!shard || !row || ShardOf(row->id, shard->count) == shard->index) mine.push_back(i);
  }
  Tally tally;
  tally.total = static_cast<int>(mine.size());
  if (shard)
    std::fprintf(stderr, "seo5-cli: %s: %d of the account's %zu keywords\n", shard_name.c_str(),
                 tally.total, rows->size());
  bool unreadable_stop = false;
  for (size_t place : mine) {
    progress.Bar(tally.processed, tally.total, "");
    std::optional<KeywordRow> row = ParseKeywordRow((*rows)[place]);
    if (!row) {
      ++tally.processed;
      ++tally.not_listed;
      progress.ClearBar();
      PrintError("keyword " + std::to_string(place + 1) +
                 " of the list has fewer than three fields; skipped");
      continue;
    }
    progress.Bar(tally.processed, tally.total, GbkToUtf8(row->keyword));
    std::optional<KeywordRanked> done = run.Rank(*row, progress);
    if (!done) break;  // stopped in the pause before the keyword
    const KeywordRanked& ranked = *done;
    ++tally.processed;
    if (!ranked.usable) {
      ++tally.not_listed;
    } else {
      switch (ranked.result.outcome) {
        case RankOutcome::kFound: ++tally.found; break;
        case RankOutcome::kNotFound: ++tally.not_found; break;
        case RankOutcome::kCouldNotLook: ++tally.could_not_look; break;
      }
    }
    if (ranked.result.measured() && !ranked.listed) ++tally.not_listed;
    progress.ClearBar();
    PrintKeyword(*row, ranked, json, shard);
    if (!json && !terminal::IsTerminal(stderr)) {
      std::string line = shard ? "[" + shard_name + ": " : "[";
      line += std::to_string(tally.processed) + "/" + std::to_string(tally.total) + "] " +
              GbkToUtf8(row->keyword);
      progress.Line(line);
    }
    if (run.EndsEarly(ranked) && tally.processed < tally.total) {
      unreadable_stop = true;
      break;
    }
  }
  progress.ClearBar();
  // Whatever ended the run: the ranks measured since the last upload go out.
  (void)run.UploadRest(&hard);
  if (unreadable_stop)
    std::fprintf(stderr,
                 "seo5-cli: stopped early: the engine's result pages of %d keywords in a row "
                 "could not be read; its markup may have changed (try: seo5-cli check-engine); "
                 "the other keywords were neither ranked nor uploaded\n",
                 kUnreadableInARowToStop);
  std::fprintf(stderr, "seo5-cli: %s%s%s\n", shard ? (shard_name + ": ").c_str() : "",
               interrupt.stopped() ? "stopped: " : "", Summary(tally, run).c_str());
  if (interrupt.stopped()) return 130;
  if (run.not_uploaded() || tally.not_listed) return 1;
  return tally.could_not_look ? 3 : 0;
}

const Command kRerank = {
    "rerank",
    "rerank --user NAME --type 1|2 [--shard K/N] [--server URL] [--search-host H] "
    "[--cache-host H] [--tries N] [--pause SECONDS] [--proxies FILE] [--password-file FILE] "
    "[--json]",
    RunRerank,
    "re-ranks every keyword of type 1 or 2 of the account NAME and uploads the ranks, as "
    "the console's \"update all\" does (password from --password-file FILE or "
    "SEO5_PASSWORD_FILE, SEO5_PASSWORD, or asked); with --shard K/N "
    "only the keywords of shard K of N"};

const bool kRegistered = RegisterCommand(kRerank);

}  // namespace
}  // namespace seo5::cli
