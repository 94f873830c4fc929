// PCRE2 (8-bit, byte mode) behind the pattern functions of search/pattern.h.
//
// Every pattern is compiled with PCRE2_DOTALL and no other option: case-sensitive, "."
// matching line breaks, greedy quantifiers that backtrack. Compiled patterns live in a
// bounded per-thread cache, so no locks are taken and repeated patterns compile once per
// thread. The JIT is used when the library has it; results are the same without it.
//
// Each search runs under a match limit, a depth limit and a heap limit per start position
// (with the JIT, a bounded JIT stack), and under a Budget: a time limit that a caller can
// share between many searches, checked before every match attempt. A search that hits any
// of them, or any other matcher error, gives up, and a given-up search never counts as a
// match. Only such pathological searches can differ between the JIT and the interpreter
// (one may finish within a limit that the other exceeds).
//
// Threading: every function may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

namespace seo5::pcre2 {

// Byte range of one group of a match; `set` is false when the group took no part.
struct Span {
  size_t begin = 0;
  size_t end = 0;
  bool set = false;
};

// How long a Budget made without a length lasts (2 seconds unless set; real result pages
// need milliseconds). Applies to budgets made later, on every thread.
std::chrono::milliseconds DefaultBudget();
void SetDefaultBudget(std::chrono::milliseconds length);

// A time limit shared by a run of searches, e.g. every pattern, marker and start position
// of one page search, so that the run as a whole has an end however many searches it
// makes. Searches check it before every match attempt; a single attempt is bounded by the
// match limit (a fraction of a second), so a run ends at most one attempt after the limit.
//
// Once a search under the budget gives up (time ran out, a matcher limit was hit, or the
// pattern does not compile), the budget is spent: every later search under it gives up at
// once, and spent() tells the caller that the answers it collected are not the whole truth.
// A budget of zero length is spent at its first check.
// Threading: a budget belongs to one thread at a time.
class Budget {
 public:
  explicit Budget(std::chrono::milliseconds length = DefaultBudget())
      : deadline_(std::chrono::steady_clock::now() + length) {}

  bool spent() const { return spent_; }

  // For the matcher: false, and the budget spent, once the time is up.
  bool TimeLeft() {
    if (!spent_ && std::chrono::steady_clock::now() >= deadline_) spent_ = true;
    return !spent_;
  }
  void GiveUp() { spent_ = true; }

 private:
  std::chrono::steady_clock::time_point deadline_;
  bool spent_ = false;
};

// kFailed: the search gave up (see Budget); `budget` is spent.
enum class Attempt { kMatch, kNoMatch, kFailed };

// Finds the leftmost match of `pattern` in `subject` that starts at byte `start` or later
// (text before `start` is still seen by lookbehinds). On a match fills `groups` with
// group 0 (the whole match) and every capture group of the pattern. A `start` beyond the
// subject is no match.
Attempt Search(std::string_view pattern, std::string_view subject, size_t start,
               std::vector<Span>* groups, Budget& budget);

// Like Search, but only a match that begins exactly at byte `at` counts.
Attempt MatchAt(std::string_view pattern, std::string_view subject, size_t at,
                std::vector<Span>* groups, Budget& budget);

// True when `pattern` compiles.
bool Compiles(std::string_view pattern);

// True when this PCRE2 build has a JIT compiler that works on this machine.
bool JitAvailable();

// Whether searches use the JIT. On by default; the environment variable
// SEO5_PCRE2_NO_JIT (set, non-empty and not "0"), read once, turns it off. Tests switch
// it to run the same cases through both matchers; the switch applies to later searches
// on every thread.
bool JitEnabled();
void SetJitEnabled(bool enabled);

}  // namespace seo5::pcre2
