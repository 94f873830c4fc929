// Search commands of the command-line tool: rank, top, suggest, clicks.
// Terminal text is UTF-8; the core gets GBK.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/config.h"
#include "cli/cli.h"
#include "cli/terminal_text.h"
#include "platform/progress.h"
#include "search/clicks.h"
#include "search/lister.h"
#include "search/rank.h"
#include "search/suggest.h"
#include "text/string_grid.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5::cli {
namespace {

const std::vector<std::string> kHostOptions = {"--search-host", "--suggest-host", "--cache-host"};

// Parses the common options and the positional arguments, one per name in
// `positional`, none of them empty; on failure prints why and returns nullopt.
std::optional<ParsedArgs> Parse(const std::vector<std::string>& args, const Command& command,
                                const std::vector<const char*>& positional,
                                std::vector<std::string> switches = {}) {
  switches.push_back("--json");
  ParsedArgs parsed = ParseArgs(args, kHostOptions, switches);
  if (!parsed.error.empty()) {
    PrintError(parsed.error);
    Usage(command);
    return std::nullopt;
  }
  if (parsed.positional.size() != positional.size()) {
    WrongArguments(command, positional, parsed.positional);
    return std::nullopt;
  }
  for (size_t i = 0; i < positional.size(); ++i) {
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
  return parsed;
}

// Terminal text to the core's GBK; nullopt (with a message) for text that is not UTF-8.
std::optional<std::string> ToGbk(const std::string& utf8, const char* what) {
  std::optional<std::string> gbk = DecodeUtf8ToGbk(utf8);
  if (!gbk) Fail(std::string(what) + " is not valid UTF-8");
  return gbk;
}

extern const Command kRank;
extern const Command kTop;
extern const Command kSuggest;
extern const Command kClicks;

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
    auto client = NewHttpClient();
    result = FindSiteRank(*keyword, *site, *client);
  }
  if (parsed->Has("--json")) {
    std::printf("{\"keyword\":%s,\"site\":%s,\"rank\":%d,\"outcome\":%s,\"pages_fetched\":%d}\n",
                JsonString(parsed->positional[0]).c_str(),
                JsonString(parsed->positional[1]).c_str(), result.rank,
                JsonString(OutcomeName(result.outcome)).c_str(), result.pages_fetched);
  } else {
    std::printf("%s\n", TerminalText(result.Text()).c_str());
  }
  if (!result.measured()) {
    std::fprintf(stderr,
                 "seo5-cli: could not look: a result page could not be read (no connection, "
                 "error or verification page); the rank is unknown\n");
    return 3;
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
  auto client = NewHttpClient();
  bool complete = ListTopResults(*keyword, grid, *client, progress);
  if (!complete) {
    // Rows of an incomplete list would read as results: print none.
    std::fprintf(stderr,
                 "seo5-cli: could not look: a result page could not be read (no connection, "
                 "error or verification page); no list is printed\n");
    return 3;
  }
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
  auto client = NewHttpClient();
  std::optional<std::string> reply = FetchSuggestionReply(*client, *keyword);
  if (!reply) return Fail("the suggestion request failed (" + config::SuggestHost() + ")");
  // An empty list is an answer; a reply in which no list can be read is not.
  if (!HasReadableSuggestionList(*reply))
    return Fail("the suggestion reply from " + config::SuggestHost() +
                " holds no readable word list");
  std::vector<std::string> words = ParseSuggestionReply(*reply);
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
    "rank", "rank [--paged] [--search-host H] [--cache-host H] [--json] KEYWORD SITE", RunRank,
    "prints the rank of SITE among the results for KEYWORD (0: not found)"};
const Command kTop = {"top", "top [--search-host H] [--cache-host H] [--json] KEYWORD", RunTop,
                      "lists the first 100 results for KEYWORD: rank, URL, title"};
const Command kSuggest = {"suggest", "suggest [--suggest-host H] [--json] KEYWORD", RunSuggest,
                          "lists the dropdown suggestions for KEYWORD"};
const Command kClicks = {"clicks", "clicks [--json] VALUE RANK", RunClicks,
                         "estimates the daily clicks of a keyword with index VALUE at RANK"};

const bool kRegistered = RegisterCommand(kRank) && RegisterCommand(kTop) &&
                         RegisterCommand(kSuggest) && RegisterCommand(kClicks);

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
