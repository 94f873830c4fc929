// Shared by the result-page fuzzers: the input format (a first line, then page bodies
// separated by form feeds; "!" alone is a failed fetch; missing pages failed too), and the
// time check that every page search ends within its budget.
#pragma once

#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/pcre2/pcre2_pattern.h"

namespace seo5::fuzz {

inline std::vector<std::optional<std::string>> SplitPages(const uint8_t* data, size_t size,
                                                          int pages, std::string* first_line) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t eol = input.find('\n');
  *first_line = input.substr(0, eol);
  std::string rest = eol == std::string::npos ? std::string() : input.substr(eol + 1);
  std::vector<std::optional<std::string>> bodies;
  size_t at = 0;
  for (int p = 0; p < pages; ++p) {
    if (at > rest.size()) {
      bodies.push_back(std::nullopt);
      continue;
    }
    size_t end = rest.find('\f', at);
    std::string body = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? rest.size() + 1 : end + 1;
    if (body == "!") {
      bodies.push_back(std::nullopt);
    } else {
      bodies.push_back(std::move(body));
    }
  }
  return bodies;
}

// The page budget while fuzzing: short, so that inputs of fuzzing size can run into it.
inline constexpr std::chrono::milliseconds kPageBudget{10};
// What one budget may cost before the check fails: the budget, one match attempt past it
// (bounded by the match limit: some 30 ms with the JIT that the fuzzers use) and the
// linear work around the searches.
inline constexpr std::chrono::milliseconds kCostPerBudget{100};

inline void UsePageBudget() { pcre2::SetDefaultBudget(kPageBudget); }

// CPU time of this thread: unlike the wall clock it does not grow while the machine is
// busy with other work, so the check holds on a loaded machine too.
inline std::chrono::nanoseconds ThreadCpuTime() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Runs `search`, which spends at most `budgets` page budgets, and aborts when it cost
// more than they allow: a page search without an end is a finding.
template <typename Search>
auto Timed(const char* what, int budgets, Search&& search) {
  auto start = ThreadCpuTime();
  auto result = search();
  auto cost = ThreadCpuTime() - start;
  if (cost > budgets * kCostPerBudget) {
    std::fprintf(stderr, "%s took %lld ms of CPU, more than %d page budget(s) allow\n", what,
                 static_cast<long long>(cost.count() / 1000000), budgets);
    std::abort();
  }
  return result;
}

}  // namespace seo5::fuzz
