// The eight pollers on the GLib main loop: disabled until enabled, in order, every
// interval on one shared grid, nested inside a pumping tick, held (not lost) while a read
// waits; poked out of turn, coalesced, in order, never into their own running tick.
#include "gtk/pollers.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "gui_support.h"

namespace seo5::testing {
namespace {

// The client's interval is a second; a tenth keeps these tests short.
constexpr int kIntervalMs = 100;

TEST(Pollers, DisabledUntilEnabledThenInOrderEveryInterval) {
  std::vector<Poller> ticks;
  std::vector<gint64> times;
  gtk::Pollers pollers(
      [&](Poller p) {
        ticks.push_back(p);
        times.push_back(g_get_monotonic_time());
      },
      [] { return false; }, kIntervalMs);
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
    EXPECT_LE(per_poller[p], elapsed / (kIntervalMs * 1000) + 1) << static_cast<int>(p);
    EXPECT_NEAR(per_poller[p], per_poller[Poller::kTmr1], 1) << static_cast<int>(p);
  }
  // The eight fire together, in one wake-up per interval: each round in order, and well
  // inside its interval.
  for (size_t i = 0; i + 8 <= times.size(); i += 8) {
    EXPECT_EQ(std::vector<Poller>(ticks.begin() + i, ticks.begin() + i + 8),
              std::vector<Poller>(kPollers.begin(), kPollers.end()));
    EXPECT_LT(times[i + 7] - times[i], kIntervalMs * 1000 / 2) << "round " << i / 8;
  }

  pollers.Disable();
  size_t seen = ticks.size();
  RunFor(300);
  EXPECT_EQ(ticks.size(), seen);
}

TEST(Pollers, ATickThatPumpsLetsEveryPollerTickItsOwnIncluded) {
  int depth = 0, nested_own = 0, nested_other = 0;
  bool pumped = false, pump_ended = false;
  gtk::Pollers pollers(
      [&](Poller p) {
        if (depth > 0) (p == Poller::kTmr1 ? nested_own : nested_other)++;
        if (p != Poller::kTmr1 || pumped) return;
        pumped = true;
        ++depth;
        // A command waiting for its worker, which ends after two more rounds.
        RunUntil([&] { return nested_own >= 2 && nested_other >= 14; }, 30000);
        --depth;
        pump_ended = true;
      },
      [] { return false; }, kIntervalMs);
  pollers.Enable();
  ASSERT_TRUE(RunUntil([&] { return pump_ended; }, 60000));
  EXPECT_GE(nested_own, 2);
  EXPECT_GE(nested_other, 14);
}

TEST(Pollers, HeldTicksRunOnceTheHoldEnds) {
  bool hold = false;
  std::map<Poller, int> ticks;
  gtk::Pollers pollers([&](Poller p) { ++ticks[p]; }, [&] { return hold; }, kIntervalMs);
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

// Without a timer, only pokes make them tick: one tick however often a poller was poked
// before it came round, pollers poked together in kPollers order, and a flag that is no
// poller's pokes nothing.
TEST(Pollers, PokesCoalesceAndRunInPollerOrder) {
  std::vector<Poller> ticks;
  std::vector<gint64> times;
  gtk::Pollers pollers(
      [&](Poller p) {
        ticks.push_back(p);
        times.push_back(g_get_monotonic_time());
      },
      [] { return false; }, 0);
  pollers.Poke(Poller::kTmr1);  // disabled: nothing
  pollers.Enable();
  RunFor(300);
  EXPECT_TRUE(ticks.empty());

  pollers.Poke(Poller::kTmr6);
  for (int i = 0; i < 1000; ++i) pollers.Poke(Poller::kTmr2);
  pollers.PokeFields({"szs", "Gx_ZiRan", "sokey"});
  ASSERT_TRUE(RunUntil([&] { return ticks.size() >= 3; }, 10000));
  RunFor(300);
  EXPECT_EQ(ticks, (std::vector<Poller>{Poller::kTmr2, Poller::kTmr4, Poller::kTmr6}));

  // Every poller, in order, when any field may have changed.
  ticks.clear();
  pollers.PokeFields({});
  ASSERT_TRUE(RunUntil([&] { return ticks.size() >= 8; }, 10000));
  RunFor(300);
  EXPECT_EQ(ticks, std::vector<Poller>(kPollers.begin(), kPollers.end()));

  // Poked again the moment its tick has begun: it ticks again, but never sooner than the
  // least gap after that tick began.
  ticks.clear();
  times.clear();
  for (int round = 0; round < 5; ++round) {
    pollers.Poke(Poller::kTmr5);
    ASSERT_TRUE(RunUntil([&] { return ticks.size() > static_cast<size_t>(round); }, 10000));
  }
  for (size_t i = 1; i < times.size(); ++i)
    EXPECT_GE(times[i] - times[i - 1], gtk::kMinPokeGapMs * 1000) << i;

  pollers.Disable();
  size_t seen = ticks.size();
  pollers.Poke(Poller::kTmr1);
  RunFor(300);
  EXPECT_EQ(ticks.size(), seen);
}

// A poke that comes while the poller's own tick runs (its command pumps events) never
// starts a nested tick of that poller: it is served once, right after the tick returns.
// Other pollers poked meanwhile tick nested, as on their timer.
TEST(Pollers, PokeDuringItsOwnTickWaitsForItToReturn) {
  int depth = 0, own_nested = 0, other_nested = 0, own = 0;
  bool pump_ended = false;
  gtk::Pollers* self = nullptr;
  gtk::Pollers pollers(
      [&](Poller p) {
        if (p != Poller::kTmr1) {
          other_nested += depth > 0;
          return;
        }
        ++own;
        if (depth > 0) ++own_nested;
        if (own > 1) return;
        ++depth;
        for (int i = 0; i < 50; ++i) self->Poke(Poller::kTmr1);
        self->Poke(Poller::kTmr3);
        RunUntil([&] { return other_nested >= 1; }, 30000);
        RunFor(200);  // time enough for a nested tick of its own, if one were coming
        --depth;
        pump_ended = true;
      },
      [] { return false; }, 0);
  self = &pollers;
  pollers.Enable();
  pollers.Poke(Poller::kTmr1);
  ASSERT_TRUE(RunUntil([&] { return pump_ended && own >= 2; }, 30000));
  RunFor(300);
  EXPECT_EQ(own_nested, 0);
  EXPECT_EQ(other_nested, 1);
  EXPECT_EQ(own, 2);
}

// While a page read holds them, poked pollers wait too; the poke is not lost.
TEST(Pollers, PokedWhileHeldTicksOnceTheHoldEnds) {
  bool hold = true;
  int ticks = 0;
  gtk::Pollers pollers([&](Poller) { ++ticks; }, [&] { return hold; }, 0);
  pollers.Enable();
  pollers.Poke(Poller::kTmrNxl);
  RunFor(300);
  EXPECT_EQ(ticks, 0);
  hold = false;
  EXPECT_TRUE(RunUntil([&] { return ticks == 1; }, 10000));
  RunFor(300);
  EXPECT_EQ(ticks, 1);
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
