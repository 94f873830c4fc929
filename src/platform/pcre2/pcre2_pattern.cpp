#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/pcre2/pcre2_pattern.h"

#include <pcre2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

namespace seo5::pcre2 {
namespace {

// Limits of one search. Real result pages (four pages, some 400 KB) need far less; the
// limits only stop runaway backtracking on hostile input.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kDepthLimit = 100'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
constexpr size_t kJitStackStart = 64 * 1024;
constexpr size_t kJitStackMax = 8 * 1024 * 1024;
// PCRE2 restarts its match count at every start position, so a page with many places
// where a costly attempt can begin would still take quadratic time. A callout at the
// start of every attempt checks the caller's Budget.
constexpr std::chrono::milliseconds kDefaultBudget{2000};
// Enough for every pattern of the finders (about 300 per thread) with room to spare.
constexpr size_t kCacheLimit = 1024;

bool EnvDisablesJit() {
  const char* value = std::getenv("SEO5_PCRE2_NO_JIT");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

std::atomic<bool>& JitSwitch() {
  static std::atomic<bool> enabled{!EnvDisablesJit()};
  return enabled;
}

std::atomic<int64_t>& BudgetMs() {
  static std::atomic<int64_t> ms{kDefaultBudget.count()};
  return ms;
}

// Runs before every match attempt; a negative result ends the whole search. The clock
// is read every time: an attempt can cost up to the match limit, so skipping checks would
// let a search run that many attempts past its budget.
int CheckBudget(pcre2_callout_block*, void* data) {
  return static_cast<Budget*>(data)->TimeLeft() ? 0 : PCRE2_ERROR_CALLOUT;
}

// The pattern with a callout before everything else, wrapped so that alternatives and
// group numbers stay as they were. Leading "(*...)" settings must stay first; the "\\E"
// closes a "\\Q" quote left open at the end (elsewhere PCRE2 ignores a lone "\\E").
std::string WithAttemptCallout(std::string_view pattern) {
  size_t settings = 0;
  while (pattern.substr(settings, 2) == "(*") {
    size_t close = pattern.find(')', settings);
    if (close == std::string_view::npos) break;
    settings = close + 1;
  }
  return std::string(pattern.substr(0, settings)) +
         "(?C1)(?:" + std::string(pattern.substr(settings)) + "\\E)";
}

pcre2_code* CompileDotAll(std::string_view pattern, uint32_t extra_options = 0) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                       PCRE2_DOTALL | extra_options, &error, &offset, nullptr);
}

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};

struct Program {
  std::unique_ptr<pcre2_code, CodeDeleter> code;
  bool jit_tried = false;
  bool jit_ready = false;
};

// One compiled pattern; `scan.code` is null when the pattern does not compile.
struct Compiled {
  Program scan;      // unanchored, with the attempt callout
  Program anchored;  // compiled on the first MatchAt
  bool anchored_tried = false;
  uint32_t capture_count = 0;
};

// Everything a thread needs to search: its compiled patterns, one match context holding
// the limits and the JIT stack, and one match data block reused by every search.
class ThreadMatcher {
 public:
  ThreadMatcher() {
    context_ = pcre2_match_context_create(nullptr);
    if (context_) {
      pcre2_set_match_limit(context_, kMatchLimit);
      pcre2_set_depth_limit(context_, kDepthLimit);
      pcre2_set_heap_limit(context_, kHeapLimitKiB);
      jit_stack_ = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
      if (jit_stack_) pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
    }
  }
  ~ThreadMatcher() {
    if (match_data_) pcre2_match_data_free(match_data_);
    if (jit_stack_) pcre2_jit_stack_free(jit_stack_);
    if (context_) pcre2_match_context_free(context_);
  }
  ThreadMatcher(const ThreadMatcher&) = delete;
  ThreadMatcher& operator=(const ThreadMatcher&) = delete;

  static ThreadMatcher& Current() {
#ifdef _WIN32
    // On Windows (seen under wine, in static and DLL builds alike) a thread_local object
    // with a destructor corrupts the heap when its thread ends. Each thread gets one
    // object that is never destroyed instead: a thread that ends leaves its matcher
    // behind (some tens of kilobytes with its patterns). The command-line tool matches
    // on its main thread only, so it leaves none; whether Windows itself needs this is
    // not known, so it stays until a run there shows it does not.
    thread_local ThreadMatcher* matcher = new ThreadMatcher;
    return *matcher;
#else
    thread_local ThreadMatcher matcher;
    return matcher;
#endif
  }

  Compiled& Lookup(std::string_view pattern) {
    auto found = cache_.find(std::string(pattern));
    if (found != cache_.end()) return *found->second;
    // Dropping everything when full is crude but keeps memory bounded; the finders use
    // far fewer patterns than the limit, so in practice nothing is ever dropped.
    if (cache_.size() >= kCacheLimit) cache_.clear();
    auto entry = std::make_unique<Compiled>();
    // The pattern must compile as written; the wrapped form alone could accept a
    // pattern with a stray ")" that the wrapper happens to balance.
    if (pcre2_code* plain = CompileDotAll(pattern)) {
      pcre2_code_free(plain);
      entry->scan.code.reset(CompileDotAll(WithAttemptCallout(pattern)));
    }
    if (entry->scan.code) {
      pcre2_pattern_info(entry->scan.code.get(), PCRE2_INFO_CAPTURECOUNT, &entry->capture_count);
    }
    return *cache_.emplace(std::string(pattern), std::move(entry)).first->second;
  }

  Attempt Search(Compiled& compiled, std::string_view subject, size_t start,
                 std::vector<Span>* groups, Budget& budget) {
    if (!budget.TimeLeft()) return Attempt::kFailed;
    if (start > subject.size()) return Attempt::kNoMatch;
    if (!compiled.scan.code || !context_ || !EnsureMatchData(compiled.capture_count + 1))
      return Failed(budget);
    pcre2_set_callout(context_, CheckBudget, &budget);
    int rc = Match(compiled.scan, NonNull(subject), start);
    pcre2_set_callout(context_, nullptr, nullptr);
    return Outcome(compiled, rc, groups, budget);
  }

  // One anchored attempt: bounded by the match limits, so the budget is checked only
  // before it.
  Attempt MatchAt(Compiled& compiled, std::string_view pattern, std::string_view subject, size_t at,
                  std::vector<Span>* groups, Budget& budget) {
    if (!budget.TimeLeft()) return Attempt::kFailed;
    if (at > subject.size()) return Attempt::kNoMatch;
    if (!compiled.scan.code || !context_ || !EnsureAnchored(compiled, pattern) ||
        !EnsureMatchData(compiled.capture_count + 1))
      return Failed(budget);
    int rc = Match(compiled.anchored, NonNull(subject), at);
    return Outcome(compiled, rc, groups, budget);
  }

 private:
  static std::string_view NonNull(std::string_view subject) {
    static const char kEmpty[] = "";
    return subject.data() ? subject : std::string_view(kEmpty, 0);
  }

  static bool EnsureAnchored(Compiled& compiled, std::string_view pattern) {
    if (!compiled.anchored_tried) {
      compiled.anchored_tried = true;
      compiled.anchored.code.reset(CompileDotAll(pattern, PCRE2_ANCHORED));
    }
    return compiled.anchored.code != nullptr;
  }

  static Attempt Failed(Budget& budget) {
    budget.GiveUp();
    return Attempt::kFailed;
  }

  // A hit limit, the budget's callout or any other matcher error (rc <= 0 other than "no
  // match") means the search gave up.
  Attempt Outcome(const Compiled& compiled, int rc, std::vector<Span>* groups, Budget& budget) {
    if (rc == PCRE2_ERROR_NOMATCH) return Attempt::kNoMatch;
    if (rc <= 0) return Failed(budget);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_data_);
    groups->assign(compiled.capture_count + 1, Span{});
    for (uint32_t g = 0; g <= compiled.capture_count && g < static_cast<uint32_t>(rc); ++g) {
      PCRE2_SIZE begin = ovector[2 * g], end = ovector[2 * g + 1];
      if (begin == PCRE2_UNSET) continue;
      (*groups)[g] = Span{begin, end, true};
    }
    return Attempt::kMatch;
  }

  int Match(Program& program, std::string_view subject, size_t start) {
    bool use_jit = JitSwitch().load(std::memory_order_relaxed) && jit_stack_;
    if (use_jit && !program.jit_tried) {
      program.jit_tried = true;
      program.jit_ready = pcre2_jit_compile(program.code.get(), PCRE2_JIT_COMPLETE) == 0;
    }
    uint32_t options = use_jit && program.jit_ready ? 0 : PCRE2_NO_JIT;
    return pcre2_match(program.code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                       subject.size(), start, options, match_data_, context_);
  }

  bool EnsureMatchData(uint32_t pairs) {
    if (match_data_ && match_data_pairs_ >= pairs) return true;
    if (match_data_) pcre2_match_data_free(match_data_);
    match_data_pairs_ = pairs < 16 ? 16 : pairs;
    match_data_ = pcre2_match_data_create(match_data_pairs_, nullptr);
    return match_data_ != nullptr;
  }

  std::unordered_map<std::string, std::unique_ptr<Compiled>> cache_;
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* jit_stack_ = nullptr;
  pcre2_match_data* match_data_ = nullptr;
  uint32_t match_data_pairs_ = 0;
};

}  // namespace

Attempt Search(std::string_view pattern, std::string_view subject, size_t start,
               std::vector<Span>* groups, Budget& budget) {
  ThreadMatcher& matcher = ThreadMatcher::Current();
  return matcher.Search(matcher.Lookup(pattern), subject, start, groups, budget);
}

Attempt MatchAt(std::string_view pattern, std::string_view subject, size_t at,
                std::vector<Span>* groups, Budget& budget) {
  ThreadMatcher& matcher = ThreadMatcher::Current();
  return matcher.MatchAt(matcher.Lookup(pattern), pattern, subject, at, groups, budget);
}

bool Compiles(std::string_view pattern) {
  return ThreadMatcher::Current().Lookup(pattern).scan.code != nullptr;
}

bool JitAvailable() {
  static const bool available = [] {
    uint32_t has_jit = 0;
    if (pcre2_config(PCRE2_CONFIG_JIT, &has_jit) < 0 || !has_jit) return false;
    // The library may have a JIT that the system refuses to run (no executable memory).
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>("a"), 1, 0, &error, &offset, nullptr);
    if (!code) return false;
    bool ok = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    pcre2_code_free(code);
    return ok;
  }();
  return available;
}

bool JitEnabled() { return JitSwitch().load() && JitAvailable(); }

void SetJitEnabled(bool enabled) { JitSwitch().store(enabled); }

std::chrono::milliseconds DefaultBudget() { return std::chrono::milliseconds(BudgetMs().load()); }

void SetDefaultBudget(std::chrono::milliseconds length) { BudgetMs().store(length.count()); }

}  // namespace seo5::pcre2
