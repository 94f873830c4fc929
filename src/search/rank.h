// Site rank finders: the position of a site among the organic results of a keyword,
// recognised by the display URL the result page shows.
//
// Unlike a bare "0", a RankResult tells "could not look" (some page that could have held
// the site was not seen: fetch failed, unreadable body, or a block/verification page) from
// "not found" (every page that could have held it was seen). A site found is found,
// whatever failed after it. Callers must never upload or show a rank that was not measured.
#pragma once

#include <string>

#include "platform/http_client.h"
#include "platform/progress.h"
#include "text/gbk_text.h"

namespace seo5 {

enum class RankOutcome { kFound, kNotFound, kCouldNotLook };

struct RankResult {
  RankOutcome outcome = RankOutcome::kCouldNotLook;
  int rank = 0;  // 1..200 when found, otherwise 0
  int pages_fetched = 0;
  // A result page was the engine's verification page: it has stopped answering this
  // client for now. Both finders end their walk at that page (no later page could change
  // the outcome, and each request sent meanwhile prolongs the block); the outcome is then
  // kCouldNotLook unless the site was already found or no results were expected there.
  bool blocked = false;
  // A page that could have held the site was fetched, but no reader could read it: the
  // engine has most likely changed its markup. Set only when the outcome is kCouldNotLook
  // (a site found before such a page is found). Runs over many keywords stop when this
  // repeats (pacing.h).
  bool unreadable = false;
  // Redirect links resolved for this result (each one an engine request).
  int resolutions = 0;

  bool measured() const { return outcome != RankOutcome::kCouldNotLook; }
  // The rank text: the number, or "0" for both "not found" and "could not look".
  std::string Text() const { return std::to_string(rank); }
};

// The address of result page `page` (from 0) of `keyword` in the form of the paged finder
// and the lister.
std::string PagedUrl(const GbkText& keyword, int page);

// Four pages of 50 results, always all four; the site text is trimmed. Any thread; uses
// the caller's client (and whatever stop flag the caller gave it: a stopped client makes
// the remaining pages unseen, so the result is kCouldNotLook unless already found).
RankResult FindSiteRank(const GbkText& keyword, const GbkText& site, HttpClient& client);

// Page by page, stopping after the page where the site is found, or where the search of a
// page gave up (see result_page.h: no later page could then give a measured rank); its
// own client, which watches progress.stop_flag(); reports to `progress` once after each
// page, with no note. A stop ends the walk: the result is then kCouldNotLook, whatever the pages
// seen so far showed. Any one thread (the one `progress` expects).
RankResult FindSiteRankPaged(const GbkText& keyword, const GbkText& site, Progress& progress);

}  // namespace seo5
