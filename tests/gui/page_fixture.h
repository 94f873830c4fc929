// A WebKit view, the page adapter on it, and a loopback server that serves the test
// pages, records what forms post, and can hold a response open to keep a load from
// finishing.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtk/webkit_page.h"
#include "gui_support.h"
#include "sync/mutex.h"
#include "test_server.h"

namespace seo5::testing {

class PageFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Serves `html` (UTF-8) at `path`.
  void Serve(const std::string& path, const std::string& html);
  // Serves `head` at `path`, then holds the response open until ReleaseStalled() (or a
  // minute has passed), then sends `tail`.
  void ServeStalled(const std::string& path, const std::string& head, const std::string& tail);
  void ReleaseStalled();

  std::string Url(const std::string& path) const { return server_.BaseUrl() + path.substr(1); }
  // Creates the adapter (before the first load, so that pages carry the watcher).
  void MakePage(gtk::WebKitPage::Options options = {});
  bool Load(const std::string& path) { return view_->Load(Url(path)); }

  // Bodies that forms posted to /submit, in order.
  std::vector<std::string> Posted();

  // Runs a script in the page (not through the adapter); its JSON result.
  std::string Json(const std::string& script) {
    return EvalJson(view_->view(), script).value_or("<failed>");
  }
  std::string Text(const std::string& script) {
    return EvalText(view_->view(), script).value_or("<failed>");
  }

  TestServer server_;
  std::unique_ptr<TestView> view_;
  std::unique_ptr<gtk::WebKitPage> page_;

 private:
  // Shared with the server's threads.
  Mutex mu_;
  CondVar released_cv_;
  bool released_ GUARDED_BY(mu_) = false;
  std::map<std::string, std::string> pages_ GUARDED_BY(mu_);
  std::vector<std::string> posted_ GUARDED_BY(mu_);
};

}  // namespace seo5::testing
