// The libcurl client against a real local server: what goes on the wire and how every
// kind of failure comes back.
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "raw_server.h"
#include "test_server.h"

namespace seo5 {
namespace {

using namespace std::chrono_literals;
using testing::TestServer;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    s.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      last_ = req;
      res.set_content("hello", "text/plain");
    });
    s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      last_ = req;
      res.set_content("posted:" + req.body, "text/plain");
    });
    s.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      if (res.status == 302) res.set_header("Location", "/echo");
      res.set_content("status body", "text/plain");
    });
    s.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "BAIDUID=abc123; Path=/");
      res.set_content("ok", "text/plain");
    });
    s.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          sink.write("partial", 7);
          return true;
        }
        std::this_thread::sleep_for(3s);  // never finishes within the client's stall limit
        return false;
      });
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(3 << 20, 'x'), "text/plain");
    });
    server_.Start();
  }

  std::string Url(const std::string& path) { return server_.BaseUrl() + path.substr(1); }

  TestServer server_;
  httplib::Request last_;
};

TEST_F(HttpClientTest, GetSendsConfiguredHeadersAsHttp11) {
  auto client = NewHttpClient();
  client->SetReferer("http://search.example/s");
  client->SetUserAgent("Agent/1.0");
  HttpResult r = client->Get(Url("/echo?wd=%E4%B8%AD+x&pn=0"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello");
  EXPECT_EQ(last_.version, "HTTP/1.1");
  EXPECT_EQ(last_.get_header_value("Referer"), "http://search.example/s");
  EXPECT_EQ(last_.get_header_value("User-Agent"), "Agent/1.0");
  EXPECT_EQ(last_.target, "/echo?wd=%E4%B8%AD+x&pn=0");
}

TEST_F(HttpClientTest, EmptyRefererSendsNoRefererHeader) {
  auto client = NewHttpClient();
  client->SetReferer("http://first/");
  ASSERT_TRUE(client->Get(Url("/echo")).ok);
  client->SetReferer("");
  ASSERT_TRUE(client->Get(Url("/echo")).ok);
  EXPECT_FALSE(last_.has_header("Referer"));
}

TEST_F(HttpClientTest, PostSendsBodyContentTypeAndLength) {
  auto client = NewHttpClient();
  client->SetContentType("application/x-www-form-urlencoded");
  std::string body(5000, 'A');  // large enough that some clients would ask to continue
  HttpResult r = client->Post(Url("/echo"), body);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, "posted:" + body);
  EXPECT_EQ(last_.method, "POST");
  EXPECT_EQ(last_.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(last_.get_header_value("Content-Length"), "5000");
  EXPECT_FALSE(last_.has_header("Expect"));
}

TEST_F(HttpClientTest, GetAfterPostOnTheSameObjectIsAGet) {
  auto client = NewHttpClient();
  ASSERT_TRUE(client->Post(Url("/echo"), "a=1").ok);
  HttpResult r = client->Get(Url("/echo"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(last_.method, "GET");
  EXPECT_EQ(r.body, "hello");
}

TEST_F(HttpClientTest, NonSuccessStatusesAndRedirectsAreFailures) {
  for (int status : {301, 302, 404, 500, 503}) {
    auto client = NewHttpClient();
    HttpResult r = client->Get(Url("/status/" + std::to_string(status)));
    EXPECT_FALSE(r.ok) << status;
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, "") << "a failed request must not hand out a body";
  }
}

TEST_F(HttpClientTest, CookiesLiveForOneObjectOnly) {
  auto client = NewHttpClient();
  ASSERT_TRUE(client->Get(Url("/set-cookie")).ok);
  ASSERT_TRUE(client->Get(Url("/echo")).ok);
  EXPECT_EQ(last_.get_header_value("Cookie"), "BAIDUID=abc123");

  auto fresh = NewHttpClient();
  ASSERT_TRUE(fresh->Get(Url("/echo")).ok);
  EXPECT_FALSE(last_.has_header("Cookie"));
}

TEST_F(HttpClientTest, ConnectionRefusedIsAFailure) {
  int port = server_.port();
  server_.Stop();
  auto client = NewHttpClient();
  HttpResult r = client->Get("http://127.0.0.1:" + std::to_string(port) + "/echo");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.error.empty());
}

TEST_F(HttpClientTest, StalledTransferEndsAtTheStallTimeout) {
  auto client = NewHttpClient();
  client->SetTimeouts(2s, 1s);
  auto start = std::chrono::steady_clock::now();
  HttpResult r = client->Get(Url("/stall"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "");
  // Generous bound: only proves the transfer was cut rather than waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(HttpClientTest, BodyOverTheLimitIsAFailure) {
  auto client = NewHttpClient();
  client->SetMaxBodyBytes(1 << 20);
  HttpResult r = client->Get(Url("/big"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "");

  auto roomy = NewHttpClient();
  HttpResult ok = roomy->Get(Url("/big"));
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.body.size(), size_t{3} << 20);
}

TEST(HttpClientRaw, ResetInTheMiddleOfTheBodyIsAFailure) {
  // Promises 1000 bytes, sends 10, closes.
  testing::RawServer peer("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789");
  auto client = NewHttpClient();
  HttpResult r = client->Get(peer.BaseUrl());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "");
}

}  // namespace
}  // namespace seo5
