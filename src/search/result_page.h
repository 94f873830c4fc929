// Reading fetched result pages, and the search steps of the rank finders and the lister
// on page texts that have already been fetched (no network, apart from the redirect links
// they hand to a LinkResolver, so they can be tested and fuzzed on arbitrary bytes).
//
// Every fetched page is classified once for the finder that reads it (ReadResultPage),
// never assumed:
//   - fetch failed: no body (a redirect is a failure; one to the verification page also
//     marks the operation blocked, see search/fetch.h);
//   - verification: its <title> carries the engine's verification title "百度安全验证";
//   - read: the finder's reader read result blocks from it: the classic pattern that finder
//     searches with (pattern.h: the per-result pattern for the paged finder and the lister,
//     the wide one for FindSiteRank) or, on a page neither classic pattern reads, the
//     reader of today's markup (today_reader.h). A page that only the other classic
//     pattern reads is unreadable for this finder, never "not found";
//   - no results: the engine's own no-results page (the notice "抱歉，没有找到与", or an
//     element of class "nors"), or a later page on which the engine repeats the numbers
//     of earlier pages: its answer to a page beyond its last result;
//   - unreadable: anything else: a body that is not UTF-8, numbered blocks that no reader
//     can read or whose numbers do not fit the page's place, a page that holds nothing any
//     reader knows, or a page whose reading ran out of its search budget. It means "could
//     not look", as a failed fetch does, and most likely that the engine changed its markup.
// Only the page's results area is read (today_reader.h: the left column; the right one,
// which carries numbered blocks of its own, is never read as results). Icon-font glyphs
// (the private-use area) are removed from the page before it is read.
// A page counts as seen when it was read or is the no-results page; a page that nobody
// expected results on counts as seen unless it failed or was the verification page.
// Page 0 always expects results; a later page expects them when the page before was
// full (held its own last result number) or could not be seen.
//
// Each search step below is one page search: its cleaning and all its per-result patterns
// share one SearchBudget of the default length (pcre2::DefaultBudget()), as does each
// page's classification, so a hostile page costs at most that much. When the budget gives
// out, or a matcher limit is hit, the step says it could not look; it never reports what
// it had seen so far as the whole page.
//
// Blocks of today's markup name their address in the order: display address, the
// engine's target (mu, unless a placeholder), a data-url, the link (resolved through the
// LinkResolver when it is the engine's redirector); a site matches them as site_match.h
// says. A rank stops at its first match, and the first block whose address cannot be
// learnt ends the search as "could not look" (it might have been the site); the list
// resolves the rows it shows. The engine's own cards that name no target are no site's.
// Without a resolver (null), a block that only a redirect names cannot be decided.
//
// Threading: pure functions apart from the resolver's requests; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "search/rank.h"
#include "search/redirect.h"
#include "search/today_reader.h"
#include "text/string_grid.h"

namespace seo5 {

inline constexpr int kResultsPerPage = 50;
inline constexpr int kRankPages = 4;  // 200 results
inline constexpr int kListPages = 2;  // 100 results

enum class PageKind { kRead, kNoResults, kVerification, kUnreadable, kFetchFailed };
enum class PageReader { kNone, kClassic, kToday };
// The classic per-result pattern a finder searches with: ResultRowPattern (the paged
// finder, the lister, the engine check) or WideRowPattern (FindSiteRank).
enum class ClassicPattern { kRow, kWide };

// "classic", "today" or "" (kNone): the readers' names as the CLI prints them.
const char* ReaderName(PageReader reader);

// One fetched result page as the core sees it.
struct ResultPage {
  PageKind kind = PageKind::kFetchFailed;
  PageReader reader = PageReader::kNone;  // set when kind is kRead
  // Blocks read: all of them for today's reader; for the classic patterns the result
  // numbers of the page that they read, counted in full only when asked (else 1 means
  // "at least one").
  int blocks = 0;
  bool seen = false;  // see above
  bool full = false;  // holds result number 50 * page_index + 50
  bool verification = false;  // kind == kVerification
  bool gave_up = false;  // unreadable because its reading ran out of the search budget
  // No results because the engine repeated the numbers of earlier pages (its end).
  bool repeats_earlier = false;
  // Result numbers of the page each classic pattern read (counted in full only when
  // asked; else 1 means "at least one"), whichever the finder searches with.
  int row_blocks = 0;
  int wide_blocks = 0;
  std::string text;   // GBK; the page's results area when seen, empty otherwise
  std::vector<ResultBlock> today;  // today's reader's blocks, when it read the page
  std::vector<SkippedBlock> skipped;  // what today's reader passed over, when it ran
};

// `body`: the raw bytes fetched, nullopt when the fetch failed. `page_index` from 0.
// `count_blocks`: count every block the classic patterns read (for a report), not just
// the first. `pattern`: the classic pattern of the finder the page is read for.
ResultPage ReadResultPage(const std::optional<std::string>& body, int page_index, bool expected,
                          bool count_blocks = false,
                          ClassicPattern pattern = ClassicPattern::kRow);

// Tracks, over the pages of one operation in order, which pages should have held results
// and whether any of those could not be seen.
class PageChain {
 public:
  explicit PageChain(ClassicPattern pattern = ClassicPattern::kRow) : pattern_(pattern) {}
  // Reads page `page_index` (pages must come in order from 0) and records the outcome.
  ResultPage Read(const std::optional<std::string>& body, int page_index);
  // True once a page that could have held results was not seen.
  bool missed() const { return missed_; }
  // Index of the first such page, or -1.
  int first_missed() const { return first_missed_; }
  // True once such a page was fetched but no reader knew it (rather than failed, blocked,
  // or too costly to read).
  bool unreadable() const { return unreadable_; }
  // True once a page was the engine's verification page, or the engine redirected there
  // (NoteVerificationRedirect).
  bool blocked() const { return blocked_; }
  // Records that the page just read came as a redirect to the verification page.
  void NoteVerificationRedirect() { blocked_ = true; }

 private:
  ClassicPattern pattern_;
  bool expected_ = true;
  bool missed_ = false;
  int first_missed_ = -1;
  bool unreadable_ = false;
  bool blocked_ = false;
};

// One result a classic pattern read: its number, display address (trimmed) and title.
struct ClassicRow {
  int number = 0;
  std::string shown;
  std::string title;
};

// What one classic pattern reads of a page's results area (ResultPage::text) at
// `page_index`, in number order, cleaned as its finder cleans; nullopt when the search
// gave up. For reports: the finders search on their own.
std::optional<std::vector<ClassicRow>> ClassicRows(const std::string& results, int page_index,
                                                   ClassicPattern pattern);

// Whether a fetched body (raw bytes, nullopt for a failed fetch) is the engine's
// verification page.
bool IsVerificationBody(const std::optional<std::string>& body);

// FindSiteRank's search: pages read by the classic patterns joined, font tags removed, the
// wide per-result pattern for their numbers, compared with the trimmed site text; pages
// of today's markup block by block. pages_fetched is left 0. A search that gave up before
// it found the site is kCouldNotLook.
RankResult FindRankInPages(const std::vector<std::optional<std::string>>& bodies,
                           const std::string& site, LinkResolver* resolver = nullptr);

// FindSiteRankPaged's search of one seen page of the classic patterns: layout tags and
// engine links removed, the per-result pattern for the numbers of that page, compared
// with the site text as given. Returns the rank, 0 when the site is not on the page, or
// nullopt when the search gave up before it could tell.
std::optional<int> FindRankOnPage(const std::string& page_text, int page_index,
                                  const std::string& site);

// The rank on one page read by today's reader: `rank` the first block (of the page's
// numbers) that is the site, 0 when none is; `decided` false when a block before any
// match could not be decided (its address unknown), `blocked` when a resolution met the
// verification page. Resolutions spent are added to `resolutions`.
struct TodayRank {
  int rank = 0;
  bool decided = true;
  bool blocked = false;
};
TodayRank FindRankOnTodayPage(const ResultPage& page, int page_index, const std::string& site,
                              LinkResolver* resolver, int& resolutions);

// What ListFromPages (and ListTopResults) tell of a listing.
struct ListOutcome {
  bool complete = false;    // every page that could hold results was read, every row decided
  bool unreadable = false;  // a page that could hold results was fetched but unreadable
  bool blocked = false;     // the engine answered with its verification page
  int resolutions = 0;      // redirect links resolved for the rows
  // How many rows the list holds: the highest result number read (0 for none). Rows past
  // it stand beyond the engine's results and are not part of the list.
  int rows = 0;
  explicit operator bool() const { return complete; }
};

// ListTopResults' parse: the bodies of pages 0 and 1 into rows 1..100 of `grid` (which
// gets 101 rows). Incomplete when a page that could have held results was not seen, when
// the search gave up, or when a row's address could not be learnt: rows from the one
// where it gave up on hold only their number. A row of the engine's own card that names
// no target holds its number and title with no address.
ListOutcome ListFromPages(const std::vector<std::optional<std::string>>& bodies,
                          StringGrid& grid, LinkResolver* resolver = nullptr);

}  // namespace seo5
