// A Console on an in-memory page and a recording Ui, with the search endpoints pointed at
// a small local server: result pages answer 500 (so a listing writes numbered empty
// rows), the suggestion service answers the words a test sets for a keyword, or a status
// the test sets.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "console/console.h"
#include "memory_page.h"
#include "recording_ui.h"
#include "sync/mutex.h"
#include "test_server.h"
#include "text/gbk.h"

namespace seo5::testing {

// A RecordingUi that also counts wake-ups (any thread).
class WakeCountingUi : public RecordingUi {
 public:
  void WakeUp() override {
    wakes.fetch_add(1);
    RecordingUi::WakeUp();
  }
  std::atomic<int> wakes{0};
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Get("/s", [this](const httplib::Request& req, httplib::Response& res) {
      MutexLock hold(&mu_);
      search_targets_.push_back(req.target);
      res.status = 500;
    });
    server_.server().Get("/su", [this](const httplib::Request& req, httplib::Response& res) {
      ServeSuggestions(req, res);
    });
    server_.Start();
    config::SetSearchHost(server_.HostPort());
    config::SetSuggestHost(server_.HostPort());
    config::SetCacheHost(server_.HostPort());
  }
  void TearDown() override {
    server_.Stop();
    config::ResetForTesting();
  }

  // The suggestion words for `keyword_utf8` (UTF-8; served as GBK).
  void SetSuggestions(const std::string& keyword_utf8, std::vector<std::string> words_utf8) {
    MutexLock hold(&mu_);
    suggestions_[keyword_utf8] = std::move(words_utf8);
  }
  // Every suggestion request gets this status instead of an answer (0: answer).
  void FailSuggestions(int status) {
    MutexLock hold(&mu_);
    suggest_status_ = status;
  }
  // Every suggestion answer waits this long first.
  void DelaySuggestions(std::chrono::milliseconds delay) {
    MutexLock hold(&mu_);
    suggest_delay_ = delay;
  }
  // The raw targets of the suggestion and result-page requests so far.
  std::vector<std::string> SuggestionTargets() {
    MutexLock hold(&mu_);
    return suggestion_targets_;
  }
  std::vector<std::string> SearchTargets() {
    MutexLock hold(&mu_);
    return search_targets_;
  }

  // A page with every mailbox field of the single commands, idle.
  void AddSingleCommandFields() {
    for (const char* flag : {"sb", "szs", "sugsb", "nxlsb"}) page_.AddInput(flag, "0");
    for (const char* field :
         {"sokey", "FirstPM", "zhishu", "DayNum", "sugsokey", "sugurl", "nxlkey"})
      page_.AddInput(field);
  }

  MemoryPage page_;
  WakeCountingUi ui_;
  Console console_{page_, ui_};
  TestServer server_;

 private:
  void ServeSuggestions(const httplib::Request& req, httplib::Response& res) {
    std::chrono::milliseconds delay{0};
    {
      MutexLock hold(&mu_);
      suggestion_targets_.push_back(req.target);
      delay = suggest_delay_;
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    MutexLock hold(&mu_);
    if (suggest_status_ != 0) {
      res.status = suggest_status_;
      return;
    }
    std::string keyword = req.get_param_value("wd");
    std::string list;
    for (const std::string& word : suggestions_[keyword])
      list += (list.empty() ? "\"" : ",\"") + word + "\"";
    std::string body = "window.bdsug.sug({q:\"" + keyword + "\",p:false,s:[" + list + "]});";
    res.set_content(Gbk(body), "text/javascript; charset=gbk");
  }

  // Shared with the server's threads.
  Mutex mu_;
  std::map<std::string, std::vector<std::string>> suggestions_ GUARDED_BY(mu_);
  int suggest_status_ GUARDED_BY(mu_) = 0;
  std::chrono::milliseconds suggest_delay_ GUARDED_BY(mu_){0};
  std::vector<std::string> suggestion_targets_ GUARDED_BY(mu_);
  std::vector<std::string> search_targets_ GUARDED_BY(mu_);
};

}  // namespace seo5::testing
