// The hand-over between the UI thread and workers: the stop flag, the inbox a receiver
// closes, waiting beside the UI, and a request that a stop ends while a server stalls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/beside_ui.h"
#include "platform/http_client.h"
#include "platform/progress.h"
#include "platform/stop.h"
#include "platform/ui_inbox.h"
#include "recording_ui.h"
#include "slow_peers.h"

namespace seo5 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(StopFlag, SleepEndsWhenStoppedFromAnotherThread) {
  StopFlag stop;
  EXPECT_TRUE(stop.Sleep(1ms));
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.Stop();
  });
  auto start = Clock::now();
  EXPECT_FALSE(stop.Sleep(600s));  // would hang the test if the stop were missed
  stopper.join();
  EXPECT_LT(Clock::now() - start, 60s);
  EXPECT_FALSE(stop.Sleep(0ms));
  FlagProgress progress(stop);
  EXPECT_FALSE(progress.Report("after the stop"));
  EXPECT_TRUE(progress.stopped());
}

TEST(UiInbox, PostedTasksRunOnlyWhileOpenAndInOrder) {
  testing::RecordingUi ui;
  std::vector<int> ran;
  UiInbox::Sender late;
  {
    UiInbox inbox(ui);
    UiInbox::Sender sender = inbox.sender();
    EXPECT_TRUE(sender.Post([&] { ran.push_back(1); }));
    EXPECT_TRUE(sender.Post([&] { ran.push_back(2); }));
    ui.ProcessPendingEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    EXPECT_TRUE(sender.Post([&] { ran.push_back(3); }));  // queued, then the inbox closes
    late = sender;
  }
  EXPECT_FALSE(late.open());
  EXPECT_FALSE(late.Post([&] { ran.push_back(4); }));
  ui.ProcessPendingEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_FALSE(UiInbox::Sender().Post([] {}));
}

TEST(RunBesideUi, PumpsWhileTheWorkRunsAndRethrowsItsError) {
  testing::RecordingUi ui;
  UiInbox inbox(ui);
  std::atomic<int> seen_on_ui{0};
  std::thread::id ui_thread = std::this_thread::get_id();
  RunBesideUi(ui, [&, sender = inbox.sender()] {
    EXPECT_NE(std::this_thread::get_id(), ui_thread);
    for (int i = 0; i < 3; ++i) {
      sender.Post([&] {
        EXPECT_EQ(std::this_thread::get_id(), ui_thread);
        ++seen_on_ui;
      });
    }
    // The posts must be handled while the work still runs, not after it.
    auto deadline = Clock::now() + 60s;
    while (seen_on_ui.load() < 3 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  });
  EXPECT_EQ(seen_on_ui.load(), 3);
  EXPECT_THROW(RunBesideUi(ui, [] { throw std::runtime_error("from the worker"); }),
               std::runtime_error);
}

TEST(HttpStop, StopEndsARequestToAStalledServerPromptly) {
  testing::SlowServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", "", 1s);
  StopFlag stop;
  auto client = NewHttpClient();
  client->SetStopFlag(&stop);
  std::thread stopper([&] {
    std::this_thread::sleep_for(200ms);
    stop.Stop();
  });
  auto start = Clock::now();
  HttpResult r = client->Get(server.BaseUrl());
  stopper.join();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, HttpFailure::kStopped);
  // The client's own limits would hold it 30 s and more; the stop must end it long before.
  EXPECT_LT(Clock::now() - start, 15s);
  // Once stopped, a later request does not even start.
  EXPECT_EQ(client->Get(server.BaseUrl()).failure, HttpFailure::kStopped);
}

}  // namespace
}  // namespace seo5
