// The libcurl client against a real local server: what goes on the wire and how every
// kind of failure comes back.
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "raw_server.h"
#include "slow_peers.h"
#include "test_server.h"

namespace seo5 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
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
      if (res.status / 100 == 3) res.set_header("Location", "/echo");
      res.set_content("status body", "text/plain");
    });
    s.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "BAIDUID=abc123; Path=/");
      res.set_content("ok", "text/plain");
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
  for (int status : {300, 301, 302, 303, 307, 308, 404, 500, 503}) {
    auto client = NewHttpClient();
    HttpResult r = client->Get(Url("/status/" + std::to_string(status)));
    EXPECT_FALSE(r.ok) << status;
    EXPECT_EQ(r.failure, HttpFailure::kStatus) << status;
    EXPECT_EQ(client->last_failure(), HttpFailure::kStatus) << status;
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, "") << "a failed request must not hand out a body";
    // Only a redirect says where it pointed, as an absolute address, and is not followed.
    EXPECT_EQ(r.location, status / 100 == 3 ? Url("/echo") : "") << status;
  }
  EXPECT_FALSE(last_.method.size()) << "the redirect was followed";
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
  EXPECT_EQ(r.failure, HttpFailure::kCannotConnect);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.error.empty());
}

TEST_F(HttpClientTest, LastFailureFollowsTheLatestRequest) {
  auto client = NewHttpClient();
  EXPECT_EQ(client->last_failure(), HttpFailure::kNone);
  client->Get(Url("/status/404"));
  EXPECT_EQ(client->last_failure(), HttpFailure::kStatus);
  HttpResult r = client->Get(Url("/echo"));
  EXPECT_EQ(r.failure, HttpFailure::kNone);
  EXPECT_EQ(client->last_failure(), HttpFailure::kNone);
}

// A peer that never completes the TCP handshake: only the connect limit ends the wait
// (the overall deadline here is far beyond the bound).
TEST(HttpClientLimits, ConnectThatNeverCompletesEndsAtTheConnectLimit) {
  testing::UnansweredPort port;
  auto client = NewHttpClient();
  client->SetLimits({.connect = 1s, .total = 60s, .window = 60s, .min_bytes_per_window = 1});
  auto start = Clock::now();
  HttpResult r = client->Get(port.BaseUrl());
  EXPECT_LT(Clock::now() - start, 15s);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, HttpFailure::kCannotConnect) << r.error;
  EXPECT_EQ(r.status, 0);
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Servers that connect and then take their time. Each case is cut by one limit; the
// others are set far beyond the bound, so the case fails if its limit is not applied.
// A slow but honest server meets the same limits.
TEST(HttpClientLimits, EveryRequestEndsWithinItsLimits) {
  const std::string ok_head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
  struct Case {
    const char* name;
    std::string head, drip;
    std::chrono::milliseconds interval;
    HttpLimits limits;
    HttpFailure want;
    int want_status;
  } cases[] = {
      // Connected, then not a word: the speed floor (zero bytes in a window) cuts it.
      {"silent",
       "",
       "",
       0ms,
       {.connect = 5s, .total = 60s, .window = 1s, .min_bytes_per_window = 1},
       HttpFailure::kTooSlow,
       0},
      // A head, then one byte a second: a tenth of the floor.
      {"body below the floor",
       ok_head,
       std::string(1000, 'x'),
       1000ms,
       {.connect = 5s, .total = 60s, .window = 1s, .min_bytes_per_window = 10},
       HttpFailure::kTooSlow,
       200},
      // Ten times the floor, but it would go on for 30 s: the deadline cuts it.
      {"drip-fed body",
       ok_head,
       std::string(1500, 'x'),
       20ms,
       {.connect = 5s, .total = 3s, .window = 1s, .min_bytes_per_window = 5},
       HttpFailure::kTooSlow,
       200},
      // Header lines dripped for 30 s, a line every 0.2 s, far above the floor: the server
      // answered, slowly; the deadline cuts it.
      {"drip-fed header lines",
       "HTTP/1.1 200 OK\r\n",
       Repeat("X-Drip: a\r\n", 140),
       20ms,
       {.connect = 5s, .total = 3s, .window = 1s, .min_bytes_per_window = 1},
       HttpFailure::kTooSlow,
       200},
      // One header line that never ends: no line is complete, so nothing has moved yet.
      {"endless header line",
       "HTTP/1.1 200 OK\r\nX-Drip: ",
       std::string(600, 'a'),
       50ms,
       {.connect = 5s, .total = 60s, .window = 1s, .min_bytes_per_window = 5},
       HttpFailure::kTooSlow,
       200},
      // Slow but honest: 20 bytes at 10 bytes/s, ten times a floor of 1 per second.
      {"slow but honest",
       "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n",
       std::string(20, 'h'),
       100ms,
       {.connect = 5s, .total = 30s, .window = 1s, .min_bytes_per_window = 1},
       HttpFailure::kNone,
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SlowServer server(c.head, c.drip, c.interval);
    auto client = NewHttpClient();
    client->SetLimits(c.limits);
    auto start = Clock::now();
    HttpResult r = client->Get(server.BaseUrl());
    // Generous: the limits that should cut are 1 to 3 s, the others a minute.
    EXPECT_LT(Clock::now() - start, 20s);
    EXPECT_EQ(r.failure, c.want) << r.error;
    EXPECT_EQ(r.ok, c.want == HttpFailure::kNone);
    EXPECT_EQ(r.status, c.want_status);
    EXPECT_EQ(r.body, c.want == HttpFailure::kNone ? c.drip : "");
  }
}

TEST_F(HttpClientTest, BodyOverTheLimitIsAFailure) {
  auto client = NewHttpClient();
  client->SetMaxBodyBytes(1 << 20);
  HttpResult r = client->Get(Url("/big"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, HttpFailure::kTooBig);
  EXPECT_EQ(r.body, "");

  auto roomy = NewHttpClient();
  HttpResult ok = roomy->Get(Url("/big"));
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.body.size(), size_t{3} << 20);
}

// A body handed to a sink never collects in the result; the size limit still holds, and
// a sink that cannot take a piece ends the request.
TEST_F(HttpClientTest, ABodySinkTakesTheBodyPieceByPiece) {
  struct Case {
    const char* name;
    size_t limit;
    size_t refuse_after;  // bytes the sink takes before it refuses; SIZE_MAX: all
    bool ok;
    HttpFailure failure;
  } cases[] = {
      {"whole", size_t{64} << 20, SIZE_MAX, true, HttpFailure::kNone},
      {"over the limit", 1 << 20, SIZE_MAX, false, HttpFailure::kTooBig},
      {"refused by the sink", size_t{64} << 20, 1 << 20, false, HttpFailure::kBroken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = NewHttpClient();
    client->SetMaxBodyBytes(c.limit);
    size_t taken = 0, largest_piece = 0;
    client->SetBodySink([&](std::string_view piece) {
      if (taken >= c.refuse_after) return false;
      taken += piece.size();
      largest_piece = std::max(largest_piece, piece.size());
      return true;
    });
    HttpResult r = client->Get(Url("/big"));
    EXPECT_EQ(r.ok, c.ok) << r.error;
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(r.body, "");
    if (c.ok) {
      EXPECT_EQ(taken, size_t{3} << 20);
    }
    EXPECT_LE(taken, c.limit);
    EXPECT_LT(largest_piece, size_t{1} << 20) << "the body came in one piece";
  }
}

TEST(HttpClientRaw, ResetInTheMiddleOfTheBodyIsAFailure) {
  // Promises 1000 bytes, sends 10, closes.
  testing::RawServer peer("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789");
  auto client = NewHttpClient();
  HttpResult r = client->Get(peer.BaseUrl());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, HttpFailure::kBroken);
  EXPECT_EQ(r.body, "");
}

}  // namespace
}  // namespace seo5
