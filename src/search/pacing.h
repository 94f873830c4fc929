// Pacing: what a run over many keywords does when the engine starts answering with its
// verification page. Rank trackers that keep sending then get blocked for longer, and
// every later keyword fails too; so a blocked keyword stops the sending, waits with
// growing pauses, and is tried again, up to a bounded number of tries, after which it is
// "could not look" (never a rank of 0).
//
// Threading: the functions run on the thread that does the work (a batch worker, the
// account-wide job's fetch thread, the command-line tool); they pause only through
// Progress::Pause, so a stop ends a pause at once.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/http_client.h"
#include "platform/progress.h"
#include "search/rank.h"
#include "text/gbk_text.h"

namespace seo5 {

struct PacingPolicy {
  // Tries of one keyword in all, the first included; at least 1.
  int max_tries = 4;
  // The pause before the second try; each later pause is `growth` times the one before,
  // at most `max_pause`.
  std::chrono::milliseconds first_pause{30'000};
  int growth = 2;
  std::chrono::milliseconds max_pause{300'000};

  // The pause before try `retry` + 1 (retry from 1).
  std::chrono::milliseconds PauseBefore(int retry) const;
};

// Runs `find` for `keyword` until it gives a result that is not blocked, pausing
// between tries as `policy` says and telling `progress` about each pause (a note in GBK
// for a person). Returns the last result: measured, or kCouldNotLook (blocked set) when
// every try was blocked, or kCouldNotLook when the work was stopped during a pause.
// While a proxy pool is in use (proxy_route.h) the pauses are the proxies' own: a try
// that met the verification page or lost its proxy is made again at once through the
// next proxy, and the keyword waits (telling `progress`) only while every proxy rests;
// the number of tries is bounded the same way. It waits in the same way while every proxy
// has used its learned budget (proxy_pool.h), until the first has room for a keyword.
RankResult FindPatiently(const std::function<RankResult()>& find, const GbkText& keyword,
                         Progress& progress, const PacingPolicy& policy);

// FindSiteRank (four pages, the caller's client) with pacing. Any thread.
RankResult FindSiteRankPatiently(const GbkText& keyword, const GbkText& site, HttpClient& client,
                                 Progress& progress, const PacingPolicy& policy = {});

// Runs over many keywords stop once this many keywords in a row met a result page that no
// reader could read: the engine has most likely changed its markup, and every later keyword
// would come out "could not look" too, a night of requests for nothing.
inline constexpr int kUnreadableInARowToStop = 3;

// Counts the keywords in a row whose rank could not be looked up because a result page
// was unreadable (not for other reasons: a failed fetch or a verification page has its own
// rules). Any one thread.
class UnreadableStreak {
 public:
  // Notes one keyword: whether its result page was unreadable (RankResult::unreadable);
  // true once the run should stop.
  bool Note(bool unreadable) {
    streak_ = unreadable ? streak_ + 1 : 0;
    return streak_ >= kUnreadableInARowToStop;
  }

 private:
  int streak_ = 0;
};

// Why such a run stopped, for a person (GBK).
std::string UnreadableStopNote();

// The note for a wait while every proxy rests, naming the first to come back (GBK).
std::string AllProxiesRestNote(const std::string& first_back, std::chrono::milliseconds wait);
// The note for a wait while no proxy rests but each has sent as many requests as it may in
// its period, naming the first to have room again (GBK).
std::string AllProxiesPacedNote(const std::string& first_room, std::chrono::milliseconds wait);
// The note for a try made again at once through the next proxy (GBK).
std::string ProxySwitchNote(const std::string& keyword, int next_try, int max_tries);

// The note for a pause, e.g. "搜索引擎要求验证，暂停 30 秒后第 2/4 次查询“关键词”" (GBK).
std::string PauseNote(const std::string& keyword, std::chrono::milliseconds pause, int next_try,
                      int max_tries);

}  // namespace seo5
