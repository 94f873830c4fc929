// The markup the sandbox search engine serves: result pages, the no-results page, the
// verification page and suggestion replies. Pure functions of their arguments, so the
// same keyword always gives the same page. Texts in UTF-8 except where noted.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "search_engine.h"

namespace seo5::sandbox {

// FNV-1a over the keyword's bytes: the seed of everything generated for it.
uint64_t KeywordHash(const std::string& keyword);

// Results of one keyword: how many there are and the sites that tests placed.
struct KeywordResults {
  int count = 0;
  struct Placed {
    std::string site;
    ResultLook look;
  };
  std::map<int, Placed> placed;  // by result number
};

// 300..699 results, or 0 for keywords starting with "nores".
int DefaultResultCount(const std::string& keyword);

// The results of a keyword nobody configured in-process: DefaultResultCount, plus the
// placement that a keyword may carry itself, for tests that drive the sandbox program
// from outside: "WORDS @SITE#R1,R2[#hours|#blanksN]" shows SITE at R1, R2, ... (with an
// hour count, or N blanks before the date), e.g. "北京旅游 @www.target.com/#37,120".
KeywordResults DefaultResults(const std::string& keyword);

// The results a page asked for with pn and rn holds: numbers first + 1 .. last (rn
// clamped to 1..50, a negative pn read as 0; none when pn is at or past the last one, any
// pn up to INT_MAX included).
struct PageSpan {
  int64_t first = 0;
  int64_t last = 0;
  int rn = 1;
};
PageSpan SpanOf(int pn, int rn, int count);

// The markup a page is served in: `setting` itself, except that kMixed serves some
// keywords' pages classic and others today, decided by keyword and pn.
Markup MarkupOfPage(Markup setting, const std::string& keyword, int pn);

// Page of results SpanOf(pn, rn) in `markup` (kMixed resolved by MarkupOfPage); the
// no-results page of that markup when the keyword has none. Hosts as "name:port", used in
// the engine's own links.
std::string RenderResultPage(const std::string& keyword, int pn, int rn,
                             const KeywordResults& results, const std::string& search_host,
                             const std::string& cache_host, Markup markup = Markup::kClassic);
std::string RenderVerificationPage();
// The redirector's 200 answer: the target in a meta refresh (URL='...') and a script.
std::string RenderMetaRefreshPage(const std::string& target);
// The display text that result `number` shows.
std::string SiteOf(const std::string& keyword, int number, const KeywordResults& results);

// Ten words built from the keyword; none for keywords starting with "nosug"; for
// "sugcomma" the words 甲","乙 and 丙 (three once split); for "sugbracket" a]b and c
// (no readable list).
std::vector<std::string> DefaultSuggestions(const std::string& keyword);
// The reply script in GBK; words are written raw.
std::string RenderSuggestionReply(const std::string& keyword,
                                  const std::vector<std::string>& words);

}  // namespace seo5::sandbox
