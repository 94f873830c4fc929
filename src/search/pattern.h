// Pattern matching on page text (GBK bytes) with PCRE2 in byte mode: "." matches line
// breaks, quantifiers are greedy and backtrack, matching is case-sensitive.
//
// Every call runs under a SearchBudget: the caller's, so that many calls (one page search)
// share one time limit, or, without one, a budget of its own of the default length. A
// search that gives up (time ran out, or PCRE2's match, depth or heap limit was hit) counts
// as "no match" and spends the budget; callers that must not mistake "could not look" for
// "not there" give a budget and ask it afterwards. A hostile or pathological page costs at
// most the budget, never a crash or a hang.
// Compiled patterns are cached per thread, so repeated calls cost no compilation.
// Threading: every function may be called from any thread; a budget belongs to one thread.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/pcre2/pcre2_pattern.h"

namespace seo5 {

// Made with a length (default pcre2::DefaultBudget(), 2 s); spent() is true once a search
// under it gave up, and from then on every search under it gives up at once.
using SearchBudget = pcre2::Budget;

// First (leftmost) match of `pattern` in `input`, written through `templ`: "$n" becomes
// group n (empty when it took no part), "\" + c becomes c, anything else is copied.
// No match (or a pattern that does not compile) gives the empty text.
std::string RegexFirst(std::string_view input, std::string_view templ, std::string_view pattern);
std::string RegexFirst(std::string_view input, std::string_view templ, std::string_view pattern,
                       SearchBudget& budget);

// Every match of `pattern`, left to right, replaced by `replacement` taken literally.
// With no match (or a pattern that does not compile) the input comes back unchanged.
// When the budget gives out on the way, the text is replaced only up to that point.
std::string RegexReplaceAll(std::string_view pattern, std::string_view input,
                            std::string_view replacement);
std::string RegexReplaceAll(std::string_view pattern, std::string_view input,
                            std::string_view replacement, SearchBudget& budget);

// A text that the per-result patterns of many result numbers are run on. It notes once
// where every marker `id="N"` stands, so that the pattern of number N is tried only at
// the markers of N instead of being searched for from the start of the text each time.
// The text must outlive the index and stay unchanged.
class MarkerIndex {
 public:
  explicit MarkerIndex(std::string_view text);

  // Exactly RegexFirst(text, templ, pattern[, budget]), give-ups included. Fast when
  // `pattern` begins with the marker of `n` (as ResultRowPattern(n) and WideRowPattern(n)
  // do).
  std::string First(int n, std::string_view templ, std::string_view pattern) const;
  std::string First(int n, std::string_view templ, std::string_view pattern,
                    SearchBudget& budget) const;

 private:
  std::string_view text_;
  std::unordered_map<int, std::vector<size_t>> markers_;  // n -> offsets, ascending
};

// Removes every <...> tag, then trims codes up to 32 at both ends.
std::string StripTags(std::string_view text);

// The fixed patterns that clean result pages and cut them into results.
const std::string& TagStripPattern();
const std::string& FontStripPattern();
// The hosts are inserted as they are ("." in them matches any character).
std::string LinkStripPattern(std::string_view search_host, std::string_view cache_host);
// Per-result patterns for result number n (1-based, decimal). ResultRowPattern's groups:
// 1 title, 2 display URL, 3 date or hour count. WideRowPattern's: 1 link URL without
// scheme, 2 title, 3 display URL with the blanks before the date.
std::string ResultRowPattern(int n);
std::string WideRowPattern(int n);

}  // namespace seo5
