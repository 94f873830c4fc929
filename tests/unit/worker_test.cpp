// The route off the UI thread: a Worker's cancel, its hand-backs and what closing it
// guarantees, against the recording loop (posts run on its next pass, like the real one).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/stop.h"
#include "platform/worker.h"
#include "recording_ui.h"

namespace seo5 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits without running the loop, so hand-backs stay queued; fails after a minute.
void WaitEnded(const Worker& worker) {
  auto deadline = Clock::now() + 60s;
  while (!worker.ended() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(worker.ended());
}

TEST(Worker, CloseWhileTheWorkRunsCancelsItAndJoins) {
  testing::RecordingUi ui;
  std::atomic<bool> started{false};
  std::atomic<bool> saw_cancel{false};
  Worker worker(ui);
  ASSERT_TRUE(worker.Start([&](const Worker::Link& link) {
    started = true;
    // Without the cancel this would hold the test for ten minutes.
    if (!link.stop().Sleep(600s)) saw_cancel = link.cancelled();
  }));
  auto deadline = Clock::now() + 60s;
  while (!started && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  auto start = Clock::now();
  worker.Close();
  EXPECT_LT(Clock::now() - start, 60s);
  EXPECT_TRUE(saw_cancel);
  EXPECT_TRUE(worker.ended());
  EXPECT_TRUE(worker.closed());
  EXPECT_FALSE(worker.Start([](const Worker::Link&) { ADD_FAILURE() << "ran after Close"; }));
}

TEST(Worker, CloseDropsQueuedHandBacksAndRefusesLaterOnes) {
  testing::RecordingUi ui;
  int ran = 0;
  {
    Worker worker(ui);
    worker.Start([&](const Worker::Link& l) {
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(l.Post([&] { ++ran; }));
    });
    WaitEnded(worker);
    worker.Close();
    ui.ProcessPendingEvents();
    EXPECT_EQ(ran, 0);
  }
  // A closed worker's posts are refused: the same from the destructor.
  std::atomic<bool> posted{true};
  {
    Worker worker(ui);
    worker.Start([&](const Worker::Link& l) {
      while (!l.cancelled()) std::this_thread::sleep_for(1ms);
      posted = l.Post([&] { ++ran; });
    });
  }  // the destructor closes: cancel first, then the work's post is refused
  ui.ProcessPendingEvents();
  EXPECT_FALSE(posted);
  EXPECT_EQ(ran, 0);
}

TEST(Worker, HandBacksRunOnTheUiThreadInTheOrderPosted) {
  testing::RecordingUi ui;
  const std::thread::id ui_thread = std::this_thread::get_id();
  std::vector<int> seen;
  bool result_last = false;
  bool on_ui_thread = true;
  Worker worker(ui);
  worker.RunBeside([&](const Worker::Link& link) {
    for (int i = 0; i < 1000; ++i)
      link.Post([&, i] {
        on_ui_thread = on_ui_thread && std::this_thread::get_id() == ui_thread;
        seen.push_back(i);
      });
    link.Post([&] { result_last = seen.size() == 1000; });
  });
  ui.PumpUntil([&] { return result_last || seen.size() == 1000; });
  ui.ProcessPendingEvents();
  ASSERT_EQ(seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_TRUE(result_last);
  EXPECT_TRUE(on_ui_thread);
}

TEST(Worker, CloseWaitsForWorkThatIgnoresTheCancelForAWhile) {
  testing::RecordingUi ui;
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  bool late_ran = false;
  Worker worker(ui);
  worker.Start([&](const Worker::Link& link) {
    started = true;
    std::this_thread::sleep_for(200ms);  // deaf to the cancel meanwhile
    link.Post([&] { late_ran = true; });
    finished = link.cancelled();
  });
  auto deadline = Clock::now() + 60s;
  while (!started && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  worker.Close();
  // Close returned only after the work had ended, and what it posted late is dropped.
  EXPECT_TRUE(finished);
  ui.ProcessPendingEvents();
  EXPECT_FALSE(late_ran);
}

TEST(Worker, ManyWorkersKeepTheirOwnOrderAndOnlyOpenOnesDeliver) {
  testing::RecordingUi ui;
  constexpr int kWorkers = 16;
  constexpr int kPosts = 50;
  std::vector<std::vector<int>> seen(kWorkers);
  std::vector<std::unique_ptr<Worker>> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.push_back(std::make_unique<Worker>(ui));
    workers.back()->Start([&seen, w](const Worker::Link& link) {
      for (int i = 0; i < kPosts; ++i) link.Post([&seen, w, i] { seen[w].push_back(i); });
    });
  }
  for (auto& worker : workers) WaitEnded(*worker);
  // Every other worker is closed before the loop runs: none of its hand-backs may run.
  for (int w = 0; w < kWorkers; w += 2) workers[w]->Close();
  ui.ProcessPendingEvents();
  for (int w = 0; w < kWorkers; ++w) {
    SCOPED_TRACE(w);
    if (w % 2 == 0) {
      EXPECT_TRUE(seen[w].empty());
      continue;
    }
    ASSERT_EQ(seen[w].size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) EXPECT_EQ(seen[w][i], i);
  }
}

TEST(Worker, RunBesideRethrowsTheWorksErrorAndRunsAgain) {
  testing::RecordingUi ui;
  Worker worker(ui);
  EXPECT_THROW(worker.RunBeside([](const Worker::Link&) { throw std::runtime_error("work"); }),
               std::runtime_error);
  int runs = 0;
  worker.RunBeside([&](const Worker::Link&) { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_NO_THROW(worker.Join());  // the error was handed over once
}

TEST(Worker, AHandlerThatThrowsWaitsForTheWorkFirst) {
  testing::RecordingUi ui;
  std::atomic<bool> work_done{false};
  ui.on_pump = [] { throw std::logic_error("handler"); };
  Worker worker(ui);
  EXPECT_THROW(worker.RunBeside([&](const Worker::Link&) {
    std::this_thread::sleep_for(50ms);
    work_done = true;
  }),
               std::logic_error);
  EXPECT_TRUE(work_done);  // it lent the work its locals; they are gone after the throw
}

// The caller unwinds without waiting for the work's whole length: the work is cancelled,
// and only that run; the next one starts with its cancel clear.
TEST(Worker, AHandlerThatThrowsCancelsTheWorkItWaitsFor) {
  testing::RecordingUi ui;
  ui.on_pump = [] { throw std::logic_error("handler"); };
  Worker worker(ui);
  std::atomic<bool> cancelled{false};
  EXPECT_THROW(worker.RunBeside([&](const Worker::Link& link) {
    cancelled = !link.stop().Sleep(600s);
  }),
               std::logic_error);
  EXPECT_TRUE(cancelled);
  ui.on_pump = nullptr;
  bool clear = false;
  worker.RunBeside([&](const Worker::Link& link) { clear = !link.cancelled(); });
  EXPECT_TRUE(clear);
  EXPECT_FALSE(worker.closed());
}

TEST(Worker, TheOwnersFlagCancelsItButItsCloseLeavesTheOwnersFlagAlone) {
  testing::RecordingUi ui;
  StopFlag window;
  {
    Worker worker(ui, window);
    std::atomic<bool> saw{false};
    worker.Start([&](const Worker::Link& link) { saw = !link.stop().Sleep(600s); });
    window.Stop();
    worker.Join();
    EXPECT_TRUE(saw);
  }
  StopFlag other;
  {
    Worker worker(ui, other);
    worker.Close();
  }
  EXPECT_FALSE(other.stopped());
}

TEST(StopFlag, AFollowerStopsWithItsParentAndNotTheOtherWay) {
  StopFlag parent;
  {
    StopFlag child(&parent);
    StopFlag grandchild(&child);
    child.Stop();
    EXPECT_TRUE(grandchild.stopped());
    EXPECT_FALSE(parent.stopped());
  }
  StopFlag child(&parent);
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    parent.Stop();
  });
  EXPECT_FALSE(child.Sleep(600s));  // would hang the test if the parent's stop were missed
  stopper.join();
  StopFlag late(&parent);  // made after the stop: stopped from the start
  EXPECT_TRUE(late.stopped());
}

}  // namespace
}  // namespace seo5
