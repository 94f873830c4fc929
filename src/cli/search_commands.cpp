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
#include "search/result_page.h"
#include "platform/files.h"
#include "text/fields.h"
#include "text/gbk.h"
#include "text/string_grid.h"

namespace seo5::cli {
namespace {

// Options that every command parsed through Parse accepts, each taking a value. Parse rejects any
// of them given with an empty value, applies the three host options to the config, and leaves
// --proxies to SetUpProxies.
const std::vector<std::string> kHostOptions = {"--search-host", "--suggest-host", "--cache-host",
                                               "--proxies"};

// Parses the common options and the positional arguments, one per name in
// `positional`, none of them empty; on failure prints why and returns nullopt.
// `optional`: how many of the last positional arguments may be left out.
std::optional<ParsedArgs> Parse(const std::vector<std::string>& args, const Command& command,
                                const std::vector<const char*>& positional,
                                std::vector<std::string> switches = {}, size_t optional = 0,
                                const std::vector<std::string>& values = {}) {
  // Added here, so every command parsed through Parse accepts --json without listing it.
  switches.push_back("--json");
  // The host options always take a value, and a command's own value options (`values`) are added
  // to them. For check-engine these are --file and --pn.
  std::vector<std::string> with_value = kHostOptions;
  with_value.insert(with_value.end(), values.begin(), values.end());
  ParsedArgs parsed = ParseArgs(args, with_value, switches);
  if (!parsed.error.empty()) {
    PrintError(parsed.error);
    Usage(command);
    return std::nullopt;
  }
  // Too many, or too few even counting the optional tail, is rejected. Example: check-engine
  // passes one name with optional 1, so 0 or 1 arguments pass and 2 fail.
  if (parsed.positional.size() > positional.size() ||
      parsed.positional.size() + optional < positional.size()) {
    WrongArguments(command, positional, parsed.positional);
    return std::nullopt;
  }
  // Only the arguments actually given are checked, and there are never more of them than names, so
  // positional[i] is always in range.
  for (size_t i = 0; i < parsed.positional.size(); ++i) {
    if (parsed.positional[i].empty()) {
      EmptyArgument(command, positional[i]);
      return std::nullopt;
    }
  }
  // An empty option value is rejected here, before any config setter has run.
  for (const std::string& option : kHostOptions) {
    if (parsed.Has(option) && parsed.Value(option).empty()) {
      EmptyArgument(command, option.c_str());
      return std::nullopt;
    }
  }
  // These setters change the shared config before the command runs, so the clients the commands
  // create afterwards use the chosen hosts.
  if (parsed.Has("--search-host")) config::SetSearchHost(parsed.Value("--search-host"));
  if (parsed.Has("--suggest-host")) config::SetSuggestHost(parsed.Value("--suggest-host"));
  if (parsed.Has("--cache-host")) config::SetCacheHost(parsed.Value("--cache-host"));
  // Proxies are set up last, after the hosts; a failure here ends in the usage text and exit 2,
  // like the other parse errors.
  if (!SetUpProxies(parsed, PacingPolicy{})) {
    Usage(command);
    return std::nullopt;
  }
  return parsed;
}

// Terminal text to the core's GBK; nullopt (with a message) for text that is not UTF-8.
std::optional<GbkText> ToGbk(const std::string& utf8, const char* what) {
  // The terminal argument is converted once here; the callers keep the UTF-8 original for their
  // JSON output.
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
  // The two messages separate a page that was fetched but matched no reader from a page that could
  // not be fetched at all. Only the first one points to check-engine.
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
  // Exit 3 keeps "could not look" apart from the parse errors (2) and invalid input (1) returned
  // by the Run functions in this file.
  return 3;
}

// Declared ahead because the Run functions name their own Command, and those Commands, defined at
// the end, name the Run functions.
extern const Command kRank;
extern const Command kTop;
extern const Command kSuggest;
extern const Command kClicks;
extern const Command kCheckEngine;

// Exit codes are 2 for bad arguments, 1 for non-UTF-8 input, 3 when the rank could not be
// measured, and 0 otherwise. A rank of 0 that was measured means "not found".
int RunRank(const std::vector<std::string>& args) {
  auto parsed = Parse(args, kRank, {"KEYWORD", "SITE"}, {"--paged"});
  if (!parsed) return 2;
  auto keyword = ToGbk(parsed->positional[0], "KEYWORD");
  auto site = ToGbk(parsed->positional[1], "SITE");
  if (!keyword || !site) return 1;
  RankResult result;
  // The paged finder reports through a progress object tied to a local stop flag that nothing in
  // this function sets. The default path instead uses a fresh search client.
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
    // The JSON echoes the UTF-8 arguments as typed, not their GBK forms.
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
  // ListTopResults fills this grid: column 0 is the rank, 1 the URL and 2 the title, with results
  // from row 1 on.
  StringGrid grid(3, 2);
  StopFlag never;
  FlagProgress progress(never);
  auto client = NewSearchClient();
  ListOutcome listed = ListTopResults(*keyword, grid, *client, progress);
  // Rows of an incomplete list would read as results: print none.
  if (!listed.complete) return CouldNotLook(listed.unreadable, "no list is printed");
  // The early return above means this is true on every path that reaches here.
  bool complete = listed.complete;
  bool json = parsed->Has("--json");
  if (json) {
    std::printf("{\"keyword\":%s,\"complete\":%s,\"rows\":[",
                JsonString(parsed->positional[0]).c_str(), complete ? "true" : "false");
  }
  // The list is as long as what the engine showed: no empty rows past its last result.
  for (int n = 1; n <= listed.rows && n < grid.RowCount(); ++n) {
    std::string url = GbkToUtf8(grid.Cell(1, n));
    std::string title = GbkToUtf8(grid.Cell(2, n));
    if (json) {
      // Because n starts at 1, every row except the first is preceded by a comma.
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
  // A transport failure and a reply with no readable list are both errors, and each message names
  // the suggest host from the config.
  if (!reply.ok()) return Fail("the suggestion request failed (" + config::SuggestHost() + ")");
  // An empty list is an answer; a reply in which no list can be read is not.
  if (!HasReadableSuggestionList(reply->bytes))
    return Fail("the suggestion reply from " + config::SuggestHost() +
                " holds no readable word list");
  // The words come out in GBK and are converted one by one for printing.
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

// Used only for check-engine's text output, where it names the reason the client last failed.
// kNone, kBroken and any other value all read "a broken transfer".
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
// A saved page larger than this is not one of the engine's.
constexpr size_t kMaxSavedPageBytes = 64 * 1024 * 1024;

// kFetchFailed and any value outside the enum both read "fetch failed".
const char* KindName(PageKind kind) {
  switch (kind) {
    case PageKind::kRead:
      return "read";
    case PageKind::kNoResults:
      return "no results";
    case PageKind::kVerification:
      return "verification";
    case PageKind::kUnreadable:
      return "unreadable";
    case PageKind::kFetchFailed:
      break;
  }
  return "fetch failed";
}

// What a page read for the paged finder says, in one line.
std::string PageVerdict(const ResultPage& page) {
  switch (page.kind) {
    case PageKind::kRead: {
      std::string said = std::string("read by the ") + ReaderName(page.reader) + " reader: " +
                         std::to_string(page.blocks) + " result blocks";
      // The engine's own rank (rank, batch) reads classic pages with the wide pattern.
      if (page.reader == PageReader::kClassic && page.wide_blocks == 0)
        said += "; but the wide pattern (rank, batch rows) reads none of them";
      return said;
    }
    case PageKind::kNoResults:
      // repeats_earlier separates a page past the end of the results from a real no-results page.
      return page.repeats_earlier ? "the engine's end of results: the page repeats earlier "
                                    "pages' numbers"
                                  : "the engine's no-results page";
    case PageKind::kVerification:
      return "the engine's verification page: it does not answer this client for now";
    case PageKind::kUnreadable:
      // When only the wide pattern finds blocks, the verdict says which commands still work.
      if (page.wide_blocks > 0)
        return "could not be read by the per-result pattern (rank --paged, top, rerank); only "
               "the wide pattern (rank, batch rows) reads it: the engine's markup may have "
               "changed";
      return "could not be read: no reader knows this page; the engine's markup may have changed";
    case PageKind::kFetchFailed:
      break;
  }
  return "could not be fetched";
}

// Whether every finder can use the page: read by each one's reader, or without results.
bool UsableByEveryFinder(const ResultPage& page) {
  // Example: a classic page with 10 row blocks and 0 wide blocks is read but not usable by every
  // finder, so check-engine exits 3.
  if (page.kind == PageKind::kNoResults) return true;
  if (page.kind != PageKind::kRead) return false;
  return page.reader == PageReader::kToday || (page.row_blocks > 0 && page.wide_blocks > 0);
}

std::string Utf8Text(const std::string& gbk) { return GbkToUtf8(gbk); }

// The address a today block names, as the report shows it.
std::string BlockAddress(const ResultBlock& block) {
  // There are three cases: a known address is shown converted; a block with no target is called
  // the engine's card; otherwise the address is only behind the redirect.
  if (!block.KnownAddress().empty()) return Utf8Text(block.KnownAddress());
  if (block.NamesNoTarget()) return "(the engine's own card: no target)";
  return "(behind the redirect link)";
}

// In JSON mode it prints a `"name":value` member with no braces, and the caller supplies the
// enclosing object and commas. `name` is printed unescaped, so callers pass plain keys.
void PrintClassicRows(const char* name, const std::optional<std::vector<ClassicRow>>& rows,
                      bool json) {
  if (json) {
    std::printf("\"%s\":", name);
    // An absent row list (the pattern gave up) prints as null, which differs from an empty list
    // [].
    if (!rows) {
      std::printf("null");
      return;
    }
    std::printf("[");
    for (size_t i = 0; i < rows->size(); ++i) {
      const ClassicRow& row = (*rows)[i];
      std::printf("%s{\"number\":%d,\"address\":%s,\"title\":%s}", i ? "," : "", row.number,
                  JsonString(Utf8Text(row.shown)).c_str(),
                  JsonString(Utf8Text(row.title)).c_str());
    }
    std::printf("]");
    return;
  }
  if (!rows) {
    std::printf("%s: gave up (the page costs too much to search)\n", name);
    return;
  }
  std::printf("%s: %zu blocks\n", name, rows->size());
  for (const ClassicRow& row : *rows)
    std::printf("  %d\t%s\t%s\n", row.number, TerminalText(Utf8Text(row.shown)).c_str(),
                TerminalText(Utf8Text(row.title)).c_str());
}

void PrintTodayBlocks(const ResultPage& page, bool json) {
  if (json) {
    std::printf("\"today\":[");
    for (size_t i = 0; i < page.today.size(); ++i) {
      const ResultBlock& block = page.today[i];
      // address is null when unknown. behind_redirect is true only when the address is unknown and
      // the block names a target, matching BlockAddress's third case.
      std::printf("%s{\"number\":%d,\"address\":%s,\"behind_redirect\":%s,\"placeholder\":%s,"
                  "\"title\":%s}",
                  i ? "," : "", block.number,
                  block.KnownAddress().empty() ? "null"
                                               : JsonString(Utf8Text(block.KnownAddress())).c_str(),
                  block.KnownAddress().empty() && !block.NamesNoTarget() ? "true" : "false",
                  block.placeholder ? "true" : "false", JsonString(Utf8Text(block.title)).c_str());
    }
    // This closes "today" and opens a second member, so the function emits two members of the
    // caller's object.
    std::printf("],\"skipped\":[");
    for (size_t i = 0; i < page.skipped.size(); ++i)
      std::printf("%s{\"number\":%d,\"why\":%s}", i ? "," : "", page.skipped[i].number,
                  JsonString(SkipReasonText(page.skipped[i].reason)).c_str());
    std::printf("]");
    return;
  }
  std::printf("today reader: %zu blocks\n", page.today.size());
  for (const ResultBlock& block : page.today) {
    std::printf("  %d\t%s\t%s%s\n", block.number, TerminalText(BlockAddress(block)).c_str(),
                TerminalText(Utf8Text(block.title)).c_str(),
                block.placeholder ? "\t(its mu is the engine's placeholder)" : "");
  }
  for (const SkippedBlock& skipped : page.skipped)
    std::printf("  skipped %d: %s\n", skipped.number, SkipReasonText(skipped.reason));
}

// check-engine --file: what each reader takes from a page saved from a browser.
int CheckSavedPage(const ParsedArgs& parsed) {
  // RunCheckEngine calls this only when --file is present, so Value("--file") is set.
  const std::string path = parsed.Value("--file");
  int pn = 0;
  if (parsed.Has("--pn")) {
    std::optional<int> value = ParseInt32(parsed.Value("--pn"));
    // Only non-negative multiples of kResultsPerPage below kResultsPerPage * kRankPages pass. With
    // 50 per page, as the message says, --pn 100 gives page_index 2.
    if (!value || *value < 0 || *value % kResultsPerPage != 0 ||
        *value >= kResultsPerPage * kRankPages) {
      PrintError("--pn must be 0, 50, 100 or 150 (the result number before the page)");
      return 2;
    }
    pn = *value;
  }
  // The regular-file check comes first, so a directory or device gets its own message; the read is
  // then capped at kMaxSavedPageBytes.
  if (!files::IsRegularFile(path)) return Fail("--file " + path + ": not a readable file");
  std::optional<std::string> body = files::ReadFile(path, kMaxSavedPageBytes);
  if (!body) return Fail("--file " + path + ": cannot be read, or larger than 64 MiB");
  const int page_index = pn / kResultsPerPage;
  // Read as a page nobody expected results on, so that its text is kept whatever it is.
  ResultPage page = ReadResultPage(body, page_index, true, true);
  // This second read is used only for its text, which the two classic patterns search. `page`
  // supplies the kind, the today blocks and the verdict.
  ResultPage all = ReadResultPage(body, page_index, false, true);
  std::optional<std::vector<ClassicRow>> row =
      ClassicRows(all.text, page_index, ClassicPattern::kRow);
  std::optional<std::vector<ClassicRow>> wide =
      ClassicRows(all.text, page_index, ClassicPattern::kWide);
  const bool json = parsed.Has("--json");
  if (json) {
    // reader is null unless the page was read; the classic and today members follow, separated by
    // the commas printed here.
    std::printf("{\"file\":%s,\"pn\":%d,\"page\":%s,\"reader\":%s,\"blocks\":%d,",
                JsonString(path).c_str(), pn, JsonString(KindName(page.kind)).c_str(),
                page.kind == PageKind::kRead ? JsonString(ReaderName(page.reader)).c_str()
                                             : "null",
                page.blocks);
    PrintClassicRows("row", row, true);
    std::printf(",");
    PrintClassicRows("wide", wide, true);
    std::printf(",");
    PrintTodayBlocks(page, true);
    std::printf("}\n");
  } else {
    std::printf("%s\n", PageVerdict(page).c_str());
    PrintClassicRows("classic per-result pattern (rank --paged, top, rerank)", row, false);
    PrintClassicRows("classic wide pattern (rank, batch rows)", wide, false);
    PrintTodayBlocks(page, false);
  }
  // The exit code depends only on the page, not on the output mode: 0 when every finder can use
  // it, 3 otherwise.
  return UsableByEveryFinder(page) ? 0 : 3;
}

int RunCheckEngine(const std::vector<std::string>& args) {
  // KEYWORD may be left out (optional 1), and --file and --pn take values. The host and proxy
  // options are applied even when --file is used.
  auto parsed = Parse(args, kCheckEngine, {"KEYWORD"}, {}, 1, {"--file", "--pn"});
  if (!parsed) return 2;
  // --pn only makes sense with a saved page, and a saved page excludes a KEYWORD; each misuse ends
  // in the usage text.
  if (parsed->Has("--pn") && !parsed->Has("--file")) {
    PrintError("--pn goes with --file");
    return Usage(kCheckEngine);
  }
  if (parsed->Has("--file")) {
    if (!parsed->positional.empty()) {
      PrintError("--file reads a saved page: no KEYWORD");
      return Usage(kCheckEngine);
    }
    return CheckSavedPage(*parsed);
  }
  // With no KEYWORD, the default kCheckKeyword is asked for, and that UTF-8 text is what the JSON
  // echoes.
  std::string keyword_utf8 = parsed->positional.empty() ? kCheckKeyword : parsed->positional[0];
  auto keyword = ToGbk(keyword_utf8, "KEYWORD");
  if (!keyword) return 1;
  auto client = NewSearchClient();
  ResultPage page = CheckEngine(*keyword, *client);
  // A fetch failure is described by the client's last failure and the search host. This text
  // appears only in the non-JSON output.
  std::string said = page.kind == PageKind::kFetchFailed
                         ? "could not be fetched from " + config::SearchHost() + " (" +
                               FailureText(client->last_failure()) + ")"
                         : PageVerdict(page);
  if (parsed->Has("--json")) {
    std::printf("{\"keyword\":%s,\"page\":%s,\"reader\":%s,\"blocks\":%d}\n",
                JsonString(keyword_utf8).c_str(), JsonString(KindName(page.kind)).c_str(),
                page.kind == PageKind::kRead ? JsonString(ReaderName(page.reader)).c_str() : "null",
                page.blocks);
  } else {
    std::printf("%s\n", said.c_str());
  }
  return UsableByEveryFinder(page) ? 0 : 3;
}

int RunClicks(const std::vector<std::string>& args) {
  auto parsed = Parse(args, kClicks, {"VALUE", "RANK"});
  if (!parsed) return 2;
  const std::string& value = parsed->positional[0];
  int rank = 0;
  try {
    size_t used = 0;
    // std::stoi throws on text that is not a number or is out of int range; both are caught below
    // as std::exception.
    rank = std::stoi(parsed->positional[1], &used);
    // stoi stops at the first non-digit, so "12abc" sets used to 2, not 5, and is rejected here.
    if (used != parsed->positional[1].size()) throw std::invalid_argument("trailing");
  } catch (const std::exception&) {
    return Fail("RANK '" + parsed->positional[1] + "' is not a valid integer value");
  }
  std::string estimate;
  try {
    // ClickEstimate reports bad input by throwing, and its message becomes the error printed.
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

// Each Command holds the name, the usage line, the function that runs it, and the help text.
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
    "check-engine [--search-host H] [--cache-host H] [--proxies FILE] [--json] [KEYWORD]\n"
    "       check-engine --file PAGE.html [--pn N] [--json]",
    RunCheckEngine,
    "fetches one result page (of KEYWORD, default 手机) and says whether it can be read; with "
    "--file, shows what each reader takes from a page saved from a browser"};

// This runs during static initialization. Because && short-circuits, a false return from one
// registration skips the ones after it.
const bool kRegistered = RegisterCommand(kRank) && RegisterCommand(kTop) &&
                         RegisterCommand(kSuggest) && RegisterCommand(kClicks) &&
                         RegisterCommand(kCheckEngine);

}  // namespace

// Declared outside the anonymous namespace, so it is visible to other files. A value outside the
// three named outcomes gives an empty string.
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
