// The eight pollers on the GLib main loop: disabled until enabled, in order, every
// 100 ms on one shared grid, nested inside a pumping tick, held (not lost) while a read
// waits.
#include "gtk/pollers.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "gui_support.h"

namespace seo5::testing {
namespace {

TEST(Pollers, DisabledUntilEnabledThenInOrderEveryInterval) {
  std::vector<Poller> ticks;
  std::vector<gint64> times;
  gtk::Pollers pollers([&](Poller p) {
    ticks.push_back(p);
    times.push_back(g_get_monotonic_time());
  });
  RunFor(300);
  EXPECT_TRUE(ticks.empty());
  EXPECT_FALSE(pollers.enabled());

  pollers.Enable();
  pollers.Enable();  // a second call adds nothing
  // Ten rounds, however long a loaded machine takes for them.
  gint64 start = g_get_monotonic_time();
  ASSERT_TRUE(RunUntil([&] { return ticks.size() >= 80; }, 30000));
  gint64 elapsed = g_get_monotonic_time() - start;
  EXPECT_EQ(std::vector<Poller>(ticks.begin(), ticks.begin() + 8),
            std::vector<Poller>(kPollers.begin(), kPollers.end()));
  // Never more often than the interval, and all alike.
  std::map<Poller, int> per_poller;
  for (Poller p : ticks) ++per_poller[p];
  for (Poller p : kPollers) {
    EXPECT_LE(per_poller[p], elapsed / (kPollerIntervalMs * 1000) + 1) << static_cast<int>(p);
    EXPECT_NEAR(per_poller[p], per_poller[Poller::kTmr1], 1) << static_cast<int>(p);
  }
  // The eight fire together, in one wake-up per interval: each round in order, and well
  // inside its interval.
  for (size_t i = 0; i + 8 <= times.size(); i += 8) {
    EXPECT_EQ(std::vector<Poller>(ticks.begin() + i, ticks.begin() + i + 8),
              std::vector<Poller>(kPollers.begin(), kPollers.end()));
    EXPECT_LT(times[i + 7] - times[i], kPollerIntervalMs * 1000 / 2) << "round " << i / 8;
  }

  pollers.Disable();
  size_t seen = ticks.size();
  RunFor(300);
  EXPECT_EQ(ticks.size(), seen);
}

TEST(Pollers, ATickThatPumpsLetsEveryPollerTickItsOwnIncluded) {
  int depth = 0, nested_own = 0, nested_other = 0;
  bool pumped = false, pump_ended = false;
  gtk::Pollers pollers([&](Poller p) {
    if (depth > 0) (p == Poller::kTmr1 ? nested_own : nested_other)++;
    if (p != Poller::kTmr1 || pumped) return;
    pumped = true;
    ++depth;
    // A command waiting for its worker, which ends after two more rounds.
    RunUntil([&] { return nested_own >= 2 && nested_other >= 14; }, 30000);
    --depth;
    pump_ended = true;
  });
  pollers.Enable();
  ASSERT_TRUE(RunUntil([&] { return pump_ended; }, 60000));
  EXPECT_GE(nested_own, 2);
  EXPECT_GE(nested_other, 14);
}

TEST(Pollers, HeldTicksRunOnceTheHoldEnds) {
  bool hold = false;
  std::map<Poller, int> ticks;
  gtk::Pollers pollers([&](Poller p) { ++ticks[p]; }, [&] { return hold; });
  pollers.Enable();
  RunFor(150);
  hold = true;
  std::map<Poller, int> before = ticks;
  RunFor(400);
  EXPECT_EQ(ticks, before);
  // Released: every poller that fell due fires at once, none is skipped.
  hold = false;
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  for (Poller p : kPollers) EXPECT_EQ(ticks[p], before[p] + 1) << static_cast<int>(p);
}

// Their sources live in the UI thread's context: adding or removing them from a worker
// stops the program at once, naming the call.
TEST(PollersDeathTest, EnableAndDisableOffTheUiThreadStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  gtk::Pollers pollers([](Poller) {});
  EXPECT_DEATH(std::thread([&] { pollers.Enable(); }).join(),
               "Pollers::Enable called off the UI thread");
  EXPECT_DEATH(std::thread([&] { pollers.Disable(); }).join(),
               "Pollers::Disable called off the UI thread");
  pollers.Enable();
  EXPECT_TRUE(pollers.enabled());
}

}  // namespace
}  // namespace seo5::testing
