/*
 * Serves the test pages from a loopback server whose handlers run on server threads, so the page
 * map, the posted bodies and the release flag are all reached under one mutex. A stalled page is
 * stored as one string, "stall:" then head, a NUL, then tail. It is served in chunks, and the
 * second chunk waits on the condition variable for ReleaseStalled or a minute.
 */
#include "page_fixture.h"

#include <chrono>

namespace seo5::testing {
namespace {
constexpr char kHtml[] = "text/html; charset=utf-8";
constexpr char kStallPrefix[] = "stall:";
}  // namespace

void PageFixture::SetUp() {
  server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::string body;
    {
      MutexLock hold(&mu_);
      auto it = pages_.find(req.path);
      if (it == pages_.end()) {
        res.status = 404;
        return;
      }
      body = it->second;
    }
    if (body.rfind(kStallPrefix, 0) != 0) {
      res.set_content(body, kHtml);
      return;
    }
    // "stall:" head "\0" tail: the head now, the tail once released.
    size_t cut = body.find('\0');
    // The prefix length is sizeof less its terminator; "stall:ab\0cd" gives head "ab" and tail
    // "cd".
    std::string head = body.substr(sizeof kStallPrefix - 1, cut - (sizeof kStallPrefix - 1));
    std::string tail = body.substr(cut + 1);
    res.set_chunked_content_provider(
        kHtml, [this, head, tail, sent = 0](size_t, httplib::DataSink& sink) mutable {
          // The first call sends only the head and returns, so the client gets it before the wait
          // begins.
          if (sent == 0) {
            sink.write(head.data(), head.size());
            sent = 1;
            return true;
          }
          {
            MutexLock hold(&mu_);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            // The loop ends once released_ is set or the one-minute deadline passes.
            while (!released_ && released_cv_.WaitUntil(mu_, deadline)) {
            }
          }
          sink.write(tail.data(), tail.size());
          sink.done();
          return true;
        });
  });
  server_.server().Post("/submit", [this](const httplib::Request& req, httplib::Response& res) {
    MutexLock hold(&mu_);
    posted_.push_back(req.body);
    res.set_content("<p>ok</p>", kHtml);
  });
  // WebKit keeps connections open; a short keep-alive lets Stop() end soon.
  server_.server().set_keep_alive_timeout(1);
  server_.Start();
  view_ = std::make_unique<TestView>();
}

void PageFixture::TearDown() {
  // Stalled responses are let go first, so that no server thread is still waiting when Stop runs.
  ReleaseStalled();
  // The adapter is built on the view, so it goes before the view.
  page_.reset();
  view_.reset();
  server_.Stop();
}

void PageFixture::Serve(const std::string& path, const std::string& html) {
  MutexLock hold(&mu_);
  pages_[path] = html;
}

void PageFixture::ServeStalled(const std::string& path, const std::string& head,
                               const std::string& tail) {
  MutexLock hold(&mu_);
  // The NUL is built as a std::string because a "\0" literal would end the concatenated text
  // there.
  pages_[path] = kStallPrefix + head + std::string(1, '\0') + tail;
}

void PageFixture::ReleaseStalled() {
  {
    MutexLock hold(&mu_);
    released_ = true;
  }
  released_cv_.SignalAll();
}

void PageFixture::MakePage(gtk::WebKitPage::Options options) {
  page_ = std::make_unique<gtk::WebKitPage>(view_->view(), options);
}

std::vector<std::string> PageFixture::Posted() {
  MutexLock hold(&mu_);
  return posted_;
}

}  // namespace seo5::testing
