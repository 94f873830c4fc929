// PCRE2 (8-bit, byte mode) behind the pattern functions of search/pattern.h.
//
// Every pattern is compiled with PCRE2_DOTALL and no other option: case-sensitive, "."
// matching line breaks, greedy quantifiers that backtrack. Compiled patterns live in a
// bounded per-thread cache, so no locks are taken and repeated patterns compile once per
// thread. The JIT is used when the library has it; results are the same without it.
//
// Each search runs under a match limit, a depth limit and a heap limit per start position
// (with the JIT, a bounded JIT stack), and under a time budget for the whole search,
// checked before each match attempt. Hitting any of them, like any other matcher error,
// counts as "no match": a pathological page costs bounded time and memory, never a
// crash or a hang. Only such pathological searches can differ between the JIT and the
// interpreter (one may finish within a limit that the other exceeds).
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

// Finds the leftmost match of `pattern` in `subject` that starts at byte `start` or later
// (text before `start` is still seen by lookbehinds). On a match fills `groups` with
// group 0 (the whole match) and every capture group of the pattern, and returns true.
// Returns false when there is no match, when `pattern` does not compile, when `start` is
// beyond the subject, or when a limit is hit.
bool Search(std::string_view pattern, std::string_view subject, size_t start,
            std::vector<Span>* groups);

// Like Search, but only a match that begins exactly at byte `at` counts. `kFailed` is a
// hit limit or a pattern that does not compile: Search would give up there as well.
enum class Attempt { kMatch, kNoMatch, kFailed };
Attempt MatchAt(std::string_view pattern, std::string_view subject, size_t at,
                std::vector<Span>* groups);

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

// Time allowed for one search, across all its start positions (2 seconds by default;
// real result pages need milliseconds). Applies to later searches on every thread.
std::chrono::milliseconds SearchBudget();
void SetSearchBudget(std::chrono::milliseconds budget);

}  // namespace seo5::pcre2
