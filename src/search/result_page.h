// Reading fetched result pages, and the search steps of the rank finders and the lister
// on page texts that have already been fetched (no network, so they can be tested and
// fuzzed on arbitrary bytes).
//
// A page counts as seen only when it can be trusted to show what the engine holds:
//   - the fetch succeeded (a redirect is a failure; one to the verification page also
//     marks the operation blocked, see search/fetch.h);
//   - the body is valid UTF-8;
//   - its <title> does not carry the engine's verification title "百度安全验证";
//   - it holds at least one result marker (id=" + digits + "), or it carries the engine's
//     no-results notice "抱歉，没有找到与", or nobody expected results on it.
// Page 0 always expects results; a later page expects them when the page before was
// full (held its own last result number) or could not be seen.
//
// Each search step below (FindRankInPages, FindRankOnPage, ListFromPages) is one page
// search: its cleaning and all its per-result patterns share one SearchBudget of the
// default length (pcre2::DefaultBudget()), so a hostile page costs at most that much.
// When the budget gives out, or a matcher limit is hit, the step says it could not look;
// it never reports what it had seen so far as the whole page.
//
// Threading: pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "search/rank.h"
#include "text/string_grid.h"

namespace seo5 {

inline constexpr int kResultsPerPage = 50;
inline constexpr int kRankPages = 4;  // 200 results
inline constexpr int kListPages = 2;  // 100 results

// One fetched result page as the core sees it.
struct ResultPage {
  bool seen = false;  // readable and trustworthy (see the rules above)
  bool full = false;  // holds result number 50 * page_index + 50
  bool verification = false;  // the engine's verification page (not seen)
  std::string text;   // GBK; empty unless seen
};

// `body`: the raw bytes fetched, nullopt when the fetch failed. `page_index` from 0.
ResultPage ReadResultPage(const std::optional<std::string>& body, int page_index, bool expected);

// Tracks, over the pages of one operation in order, which pages should have held results
// and whether any of those could not be seen.
class PageChain {
 public:
  // Reads page `page_index` (pages must come in order from 0) and records the outcome.
  ResultPage Read(const std::optional<std::string>& body, int page_index);
  // True once a page that could have held results was not seen.
  bool missed() const { return missed_; }
  // Index of the first such page, or -1.
  int first_missed() const { return first_missed_; }
  // True once a page was the engine's verification page, or the engine redirected there
  // (NoteVerificationRedirect).
  bool blocked() const { return blocked_; }
  // Records that the page just read came as a redirect to the verification page.
  void NoteVerificationRedirect() { blocked_ = true; }

 private:
  bool expected_ = true;
  bool missed_ = false;
  int first_missed_ = -1;
  bool blocked_ = false;
};

// Whether a fetched body (raw bytes, nullopt for a failed fetch) is the engine's
// verification page.
bool IsVerificationBody(const std::optional<std::string>& body);

// FindSiteRank's search: the four bodies joined, font tags removed, the wide per-result
// pattern for 1..200, compared with the trimmed site text. pages_fetched is left 0.
// A search that gave up before it found the site is kCouldNotLook.
RankResult FindRankInPages(const std::vector<std::optional<std::string>>& bodies,
                           const std::string& site);

// FindSiteRankPaged's search of one seen page: layout tags and engine links removed, the
// per-result pattern for the numbers of that page, compared with the site text as given.
// Returns the rank, 0 when the site is not on the page, or nullopt when the search gave
// up before it could tell.
std::optional<int> FindRankOnPage(const std::string& page_text, int page_index,
                                  const std::string& site);

// ListTopResults' parse: the bodies of pages 0 and 1 into rows 1..100 of `grid` (which
// gets 101 rows). Returns false when a page that could have held results was not seen,
// or when the search gave up: rows from the one where it gave up on hold only their
// number.
bool ListFromPages(const std::vector<std::optional<std::string>>& bodies, StringGrid& grid);

}  // namespace seo5
