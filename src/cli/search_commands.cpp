// Search commands of the command-line tool: rank, top, suggest, clicks.
// Terminal text is UTF-8; the core gets GBK.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/terminal_text.h"
#include "config/config.h"
#include "platform/progress.h"
#include "search/clicks.h"
#include "search/engine_check.h"
#include "search/lister.h"
#include "search/proxy_route.h"
#include "search/rank.h"
#include "search/suggest.h"
#include "text/fields.h"
#include "text/gbk.h"
#include "text/string_grid.h"

namespace seo5::cli {
namespace {

const std::vector<std::string> kHostOptions = {"--search-host", "--suggest-host", "--cache-host",
                                               "--proxies"};

// Parses the common options and the positional arguments, one per name in
// `positional`, none of them empty; on failure prints why and returns nullopt.
// `optional`: how many of the last positional arguments may be left out.
std::optional<ParsedArgs> Parse(const std::vector<std::string>& args, const Command& command,
                                const std::vector<const char*>& positional,
                                std::vector<std::string> switches = {}, size_t optional = 0) {
  switches.push_back("--json");
  ParsedArgs parsed = ParseArgs(args, kHostOptions, switches);
  if (!parsed.error.empty()) {
    PrintError(parsed.error);
    Usage(command);
    return std::nullopt;
  }
  if (parsed.positional.size() > positional.size() ||
      parsed.positional.size() + optional < positional.size()) {
    WrongArguments(command, positional, parsed.positional);
    return std::nullopt;
  }
  for (size_t i = 0; i < parsed.positional.size(); ++i) {
    if (parsed.positional[i].empty()) {
      EmptyArgument(command, positional[i]);
      return std::nullopt;
    }
  }
  for (const std::string& option : kHostOptions) {
    if (parsed.Has(option) && parsed.Value(option).empty()) {
      EmptyArgument(command, option.c_str());
      return std::nullopt;
    }
  }
  if (parsed.Has("--search-host")) config::SetSearchHost(parsed.Value("--search-host"));
  if (parsed.Has("--suggest-host")) config::SetSuggestHost(parsed.Value("--suggest-host"));
  if (parsed.Has("--cache-host")) config::SetCacheHost(parsed.Value("--cache-host"));
  if (!SetUpProxies(parsed, PacingPolicy{})) {
    Usage(command);
    return std::nullopt;
  }
  return parsed;
}

// Terminal text to the core's GBK; nullopt (with a message) for text that is not UTF-8.
std::optional<GbkText> ToGbk(const std::string& utf8, const char* what) {
  std::optional<std::string> gbk = DecodeUtf8ToGbk(utf8);
  if (!gbk) {
    Fail(std::string(what) + " is not valid UTF-8");
    return std::nullopt;
  }
  return GbkText(std::move(*gbk));
}

// Exit code 3 with the reason on stderr; `unreadable`: the engine's page was fetched but
// no reader could read it, which a user must hear as "its markup may have changed".
int CouldNotLook(bool unreadable, const char* consequence) {
  if (unreadable) {
    std::fprintf(stderr,
                 "seo5-cli: could not look: the engine's result page could not be read; its "
                 "markup may have changed (try: seo5-cli check-engine); %s\n",
                 consequence);
  } else {
    std::fprintf(stderr,
                 "seo5-cli: could not look: a result page, or the address behind a result's "
                 "redirect link, could not be fetched (no connection, error or verification "
                 "page); %s\n",
                 consequence);
  }
  return 3;
}

extern const Command kRank;
extern const Command kTop;
extern const Command kSuggest;
extern const Command kClicks;
extern const Command kCheckEngine;

int RunRank(const std::vector<std::string>& args) {
  auto parsed = Parse(args, kRank, {"KEYWORD", "SITE"}, {"--paged"});
  if (!parsed) return 2;
  auto keyword = ToGbk(parsed->positional[0], "KEYWORD");
  auto site = ToGbk(parsed->positional[1], "SITE");
  if (!keyword || !site) return 1;
  RankResult result;
  if (parsed->Has("--paged")) {
    StopFlag never;
    FlagProgress progress(never);
    result = FindSiteRankPaged(*keyword, *site, progress);
  } else {
    auto client = NewSearchClient();
    result = FindSiteRank(*keyword, *site, *client);
  }
  // A rank that was not measured is never printed: "0" would read as "not found".
  if (!result.measured()) return CouldNotLook(result.unreadable, "the rank is unknown");
  if (parsed->Has("--json")) {
    std::printf("{\"keyword\":%s,\"site\":%s,\"rank\":%d,\"outcome\":%s,\"pages_fetched\":%d}\n",
                JsonString(parsed->positional[0]).c_str(),
                JsonString(parsed->positional[1]).c_str(), result.rank,
                JsonString(OutcomeName(result.outcome)).c_str(), result.pages_fetched);
  } else {
    std::printf("%s\n", TerminalText(result.Text()).c_str());
  }
  return 0;
}

int RunTop(const std::vector<std::string>& args) {
  auto parsed = Parse(args, kTop, {"KEYWORD"});
  if (!parsed) return 2;
  auto keyword = ToGbk(parsed->positional[0], "KEYWORD");
  if (!keyword) return 1;
  StringGrid grid(3, 2);
  StopFlag never;
  FlagProgress progress(never);
  auto client = NewSearchClient();
  ListOutcome listed = ListTopResults(*keyword, grid, *client, progress);
  // Rows of an incomplete list would read as results: print none.
  if (!listed.complete) return CouldNotLook(listed.unreadable, "no list is printed");
  bool complete = listed.complete;
  bool json = parsed->Has("--json");
  if (json) {
    std::printf("{\"keyword\":%s,\"complete\":%s,\"rows\":[",
                JsonString(parsed->positional[0]).c_str(), complete ? "true" : "false");
  }
  for (int n = 1; n < grid.RowCount(); ++n) {
    std::string url = GbkToUtf8(grid.Cell(1, n));
    std::string title = GbkToUtf8(grid.Cell(2, n));
    if (json) {
      std::printf("%s{\"rank\":%d,\"url\":%s,\"title\":%s}", n > 1 ? "," : "", n,
                  JsonString(url).c_str(), JsonString(title).c_str());
    } else {
      // Page text: a tab or line break in it would also break the columns.
      std::printf("%s\t%s\t%s\n", TerminalText(GbkToUtf8(grid.Cell(0, n))).c_str(),
                  TerminalText(url).c_str(), TerminalText(title).c_str());
    }
  }
  if (json) std::printf("]}\n");
  return 0;
}

int RunSuggest(const std::vector<std::string>& args) {
  auto parsed = Parse(args, kSuggest, {"KEYWORD"});
  if (!parsed) return 2;
  auto keyword = ToGbk(parsed->positional[0], "KEYWORD");
  if (!keyword) return 1;
  auto client = NewSearchClient();
  Result<GbkText> reply = FetchSuggestionReply(*client, *keyword);
  if (!reply.ok()) return Fail("the suggestion request failed (" + config::SuggestHost() + ")");
  // An empty list is an answer; a reply in which no list can be read is not.
  if (!HasReadableSuggestionList(reply->bytes))
    return Fail("the suggestion reply from " + config::SuggestHost() +
                " holds no readable word list");
  std::vector<std::string> words = ParseSuggestionReply(reply->bytes);
  if (parsed->Has("--json")) {
    std::printf("{\"keyword\":%s,\"words\":[", JsonString(parsed->positional[0]).c_str());
    for (size_t i = 0; i < words.size(); ++i)
      std::printf("%s%s", i ? "," : "", JsonString(GbkToUtf8(words[i])).c_str());
    std::printf("]}\n");
  } else {
    for (const std::string& w : words) std::printf("%s\n", TerminalText(GbkToUtf8(w)).c_str());
  }
  return 0;
}

const char* FailureText(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::kCannotConnect:
      return "no connection";
    case HttpFailure::kTooSlow:
      return "too slow";
    case HttpFailure::kStatus:
      return "an error status or a redirect";
    case HttpFailure::kTooBig:
      return "too big";
    case HttpFailure::kStopped:
      return "stopped";
    case HttpFailure::kNone:
    case HttpFailure::kBroken:
      break;
  }
  return "a broken transfer";
}

// The keyword check-engine asks for when none is given: one that always has results.
constexpr char kCheckKeyword[] = "手机";

int RunCheckEngine(const std::vector<std::string>& args) {
  auto parsed = Parse(args, kCheckEngine, {"KEYWORD"}, {}, 1);
  if (!parsed) return 2;
  std::string keyword_utf8 = parsed->positional.empty() ? kCheckKeyword : parsed->positional[0];
  auto keyword = ToGbk(keyword_utf8, "KEYWORD");
  if (!keyword) return 1;
  auto client = NewSearchClient();
  ResultPage page = CheckEngine(*keyword, *client);
  const char* kind = "";
  std::string said;
  switch (page.kind) {
    case PageKind::kRead:
      kind = "read";
      said = std::string("read by the ") + ReaderName(page.reader) + " reader: " +
             std::to_string(page.blocks) + " result blocks";
      break;
    case PageKind::kNoResults:
      kind = "no results";
      said = "the engine's no-results page";
      break;
    case PageKind::kVerification:
      kind = "verification";
      said = "the engine's verification page: it does not answer this client for now";
      break;
    case PageKind::kUnreadable:
      kind = "unreadable";
      said = "could not be read: no reader knows this page; the engine's markup may have changed";
      break;
    case PageKind::kFetchFailed:
      kind = "fetch failed";
      said = "could not be fetched from " + config::SearchHost() + " (" +
             FailureText(client->last_failure()) + ")";
      break;
  }
  if (parsed->Has("--json")) {
    std::printf("{\"keyword\":%s,\"page\":%s,\"reader\":%s,\"blocks\":%d}\n",
                JsonString(keyword_utf8).c_str(), JsonString(kind).c_str(),
                page.kind == PageKind::kRead ? JsonString(ReaderName(page.reader)).c_str() : "null",
                page.blocks);
  } else {
    std::printf("%s\n", said.c_str());
  }
  bool usable = page.kind == PageKind::kRead || page.kind == PageKind::kNoResults;
  return usable ? 0 : 3;
}

int RunClicks(const std::vector<std::string>& args) {
  auto parsed = Parse(args, kClicks, {"VALUE", "RANK"});
  if (!parsed) return 2;
  const std::string& value = parsed->positional[0];
  int rank = 0;
  try {
    size_t used = 0;
    rank = std::stoi(parsed->positional[1], &used);
    if (used != parsed->positional[1].size()) throw std::invalid_argument("trailing");
  } catch (const std::exception&) {
    return Fail("RANK '" + parsed->positional[1] + "' is not a valid integer value");
  }
  std::string estimate;
  try {
    estimate = ClickEstimate(value, rank);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (parsed->Has("--json")) {
    // The estimate took VALUE as a whole number: it goes out as one.
    std::printf("{\"value\":%d,\"rank\":%d,\"clicks\":%s}\n", ParseInt32(value).value_or(0),
                rank, estimate.c_str());
  } else {
    std::printf("%s\n", estimate.c_str());
  }
  return 0;
}

const Command kRank = {
    "rank",
    "rank [--paged] [--search-host H] [--cache-host H] [--proxies FILE] [--json] KEYWORD SITE",
    RunRank, "prints the rank of SITE among the results for KEYWORD (0: not found)"};
const Command kTop = {"top",
                      "top [--search-host H] [--cache-host H] [--proxies FILE] [--json] KEYWORD",
                      RunTop, "lists the first 100 results for KEYWORD: rank, URL, title"};
const Command kSuggest = {"suggest", "suggest [--suggest-host H] [--proxies FILE] [--json] KEYWORD",
                          RunSuggest, "lists the dropdown suggestions for KEYWORD"};
const Command kClicks = {"clicks", "clicks [--json] VALUE RANK", RunClicks,
                         "estimates the daily clicks of a keyword with index VALUE at RANK"};

const Command kCheckEngine = {
    "check-engine",
    "check-engine [--search-host H] [--cache-host H] [--proxies FILE] [--json] [KEYWORD]",
    RunCheckEngine,
    "fetches one result page (of KEYWORD, default 手机) and says whether it can be read"};

const bool kRegistered = RegisterCommand(kRank) && RegisterCommand(kTop) &&
                         RegisterCommand(kSuggest) && RegisterCommand(kClicks) &&
                         RegisterCommand(kCheckEngine);

}  // namespace

const char* OutcomeName(RankOutcome outcome) {
  switch (outcome) {
    case RankOutcome::kFound:
      return "found";
    case RankOutcome::kNotFound:
      return "not found";
    case RankOutcome::kCouldNotLook:
      return "could not look";
  }
  return "";
}

}  // namespace seo5::cli
