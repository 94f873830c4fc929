// The grid gateway and the named calls against real local servers: the request on the
// wire, the reply forms, and every kind of failure.
#include "service/gateway.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "config/config.h"
#include "raw_server.h"
#include "recording_ui.h"
#include "service/calls.h"
#include "service/cipher.h"
#include "slow_peers.h"
#include "sync/mutex.h"
#include "test_server.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using namespace std::chrono_literals;
using testing::RawServer;
using testing::RecordingUi;
using testing::TestServer;

// A back-end double: opens every request, records it, and answers with a programmable
// reply (sealed, unless a raw body is set).
class FakeBackend {
 public:
  // One request as the back-end opened it: the path, the decrypted "SN" field (the call name) and
  // the decrypted "SP" field (its parameters).
  struct Seen {
    std::string page, name, params;
  };

  // Both pages share one handler. The server starts before the config points the client at it, and
  // the destructor resets the config so later tests do not reach a stopped server.
  FakeBackend() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      MutexLock hold(&mu_);
      seen_.push_back({req.path, EnvelopeDecrypt(req.get_param_value("SN")),
                       EnvelopeDecrypt(req.get_param_value("SP"))});
      // The reply is sealed unless a raw body was set. Reply and RawBody each overwrite the flag,
      // so whichever was called last decides the next answer.
      res.set_content(raw_body_set_ ? raw_body_ : EnvelopeEncrypt(reply_), "text/plain");
    };
    server_.server().Post("/GetGrid.asp", handler);
    server_.server().Post("/SetGrid.asp", handler);
    server_.Start();
    config::SetServerUrl(server_.BaseUrl());
  }
  ~FakeBackend() { config::ResetForTesting(); }

  void Reply(std::string text) {
    MutexLock hold(&mu_);
    reply_ = std::move(text);
    raw_body_set_ = false;
  }
  void RawBody(std::string body) {
    MutexLock hold(&mu_);
    raw_body_ = std::move(body);
    raw_body_set_ = true;
  }
  // Gives an empty Seen when nothing arrived, so a call that never reached the server shows an
  // empty page and name.
  Seen Last() {
    MutexLock hold(&mu_);
    return seen_.empty() ? Seen{} : seen_.back();
  }

 private:
  TestServer server_;
  // Shared with the server's threads.
  Mutex mu_;
  std::vector<Seen> seen_ GUARDED_BY(mu_);
  // The default reply is "0" until a test sets another.
  std::string reply_ GUARDED_BY(mu_) = "0";
  std::string raw_body_ GUARDED_BY(mu_);
  bool raw_body_set_ GUARDED_BY(mu_) = false;
};

// What a query came to, as one text for a table of cases: the reply, or the code of its
// failure ("failed: too slow").
std::string ReplyOf(const Result<GridReply>& reply) {
  // A failure turns into its code's name, such as "failed: too slow", so cases can be compared as
  // one string.
  if (!reply.ok()) return std::string("failed: ") + Status::CodeName(reply.status().code());
  return reply->text;
}
// The same for an update: "true" (taken), "false" (refused) or the code of its failure.
std::string VerdictOf(const Result<bool>& taken) {
  if (!taken.ok()) return std::string("failed: ") + Status::CodeName(taken.status().code());
  return *taken ? "true" : "false";
}

// Head keeps the request up to and including the blank line that ends the headers; Body keeps the
// rest. Both need that blank line in the request.
std::string Head(const std::string& request) {
  return request.substr(0, request.find("\r\n\r\n") + 4);
}
std::string Body(const std::string& request) {
  return request.substr(request.find("\r\n\r\n") + 4);
}

// The raw peer answers with an empty 200, so the query's reply text is "". The test checks the
// request line, four exact headers and the absence of a Cookie header.
TEST(GatewayWire, PostsTheSealedFormAsHttp11WithTheServiceHeaders) {
  RawServer peer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  config::SetServerUrl(peer.BaseUrl());
  config::SetSearchHost("www.search.test");
  auto client = NewHttpClient();
  // The parameter list is three single-quoted values: user, password hash and 'V5'.
  std::string params = "'demo','" + PasswordHash("demo123") + "','V5'";
  EXPECT_EQ(ReplyOf(GetGrid(*client, "CheckUser", params)), "");
  config::ResetForTesting();

  ASSERT_EQ(peer.Requests().size(), 1u);
  std::string req = peer.Requests()[0];
  // The body is the two sealed fields as they are, with no further escaping between them.
  std::string body = "SN=" + EnvelopeEncrypt("CheckUser") + "&SP=" + EnvelopeEncrypt(params);
  EXPECT_EQ(Body(req), body);
  std::string head = Head(req);
  EXPECT_EQ(head.rfind("POST /GetGrid.asp HTTP/1.1\r\n", 0), 0u) << head;
  for (const std::string& line : {
           // The Referer is built from the search host set above.
           std::string("Referer: http://www.search.test/s\r\n"),
           std::string(
               "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; WindowsNT5.0; SV1; Maxthon)\r\n"),
           std::string("Content-Type: application/x-www-form-urlencoded\r\n"),
           "Content-Length: " + std::to_string(body.size()) + "\r\n",
       }) {
    EXPECT_NE(head.find(line), std::string::npos) << "missing " << line << " in\n" << head;
  }
  EXPECT_EQ(head.find("Cookie:"), std::string::npos);
}

TEST(GatewayWire, EmptyNameAndParamsSendOnlyTheFieldNames) {
  RawServer peer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  config::SetServerUrl(peer.BaseUrl());
  auto client = NewHttpClient();
  // An empty name and empty parameters seal to empty fields, and the empty reply is neither "1"
  // nor "0", so the update comes out corrupt.
  EXPECT_EQ(VerdictOf(SetGrid(*client, "", "")), "failed: corrupt");  // "" is neither 1 nor 0
  config::ResetForTesting();
  ASSERT_EQ(peer.Requests().size(), 1u);
  EXPECT_EQ(Head(peer.Requests()[0]).rfind("POST /SetGrid.asp HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(Body(peer.Requests()[0]), "SN=&SP=");
}

TEST(Gateway, GetGridReturnsTheOpenedReply) {
  FakeBackend backend;
  backend.Reply(Gbk("1[*]张三[#]2[*]李四"));
  auto client = NewHttpClient();
  Result<GridReply> reply = GetGrid(*client, "GetAllKeyV5", "'a'");
  EXPECT_EQ(ReplyOf(reply), Gbk("1[*]张三[#]2[*]李四"));
  // Rows are split on "[#]", so this reply gives two rows, each with its own "[*]" fields.
  EXPECT_EQ(reply.value_or(GridReply{}).Rows(),
            (std::vector<std::string>{Gbk("1[*]张三"), Gbk("2[*]李四")}));
  EXPECT_EQ(backend.Last().page, "/GetGrid.asp");
  EXPECT_EQ(backend.Last().name, "GetAllKeyV5");
}

// Only an exact "1" is true and an exact "0" is false; "-1" is a refusal. Anything else, padding
// included, is corrupt.
TEST(Gateway, SetGridIsTrueOnlyForExactlyOneAndFalseOnlyForZero) {
  FakeBackend backend;
  auto client = NewHttpClient();
  struct Case {
    std::string reply;
    std::string verdict;
  } cases[] = {{"1", "true"},
               {" 1", "failed: corrupt"},
               {"1 ", "failed: corrupt"},
               {"0", "false"},
               {"11", "failed: corrupt"},
               {"", "failed: corrupt"},
               {"-1", "failed: refused"},
               {"true", "failed: corrupt"}};
  for (const auto& c : cases) {
    backend.Reply(c.reply);
    EXPECT_EQ(VerdictOf(SetGrid(*client, "UpZRKeyPM", "'7',3")), c.verdict)
        << "reply '" << c.reply << "'";
    EXPECT_EQ(backend.Last().page, "/SetGrid.asp");
  }
}

// Hex decoding accepts lower case and drops one odd trailing character, but a line break makes the
// reply corrupt. An empty body is an empty reply rather than a failure.
TEST(Gateway, BodiesThatAreNotASealedReply) {
  FakeBackend backend;
  auto client = NewHttpClient();
  std::string sealed = EnvelopeEncrypt("ok[*]data");
  std::string lower = sealed;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::string body;
    std::string reply;
  } cases[] = {
      {"lower-case hex", lower, "ok[*]data"},
      {"odd last character ignored", sealed + "A", "ok[*]data"},
      {"trailing line break", sealed + "\r\n", "failed: corrupt"},
      {"non-hex", "<html>error</html>", "failed: corrupt"},
      {"empty body", "", ""},
      {"sealed -1 from the back-end", EnvelopeEncrypt("-1"), "failed: refused"},
  };
  for (const auto& c : cases) {
    backend.RawBody(c.body);
    EXPECT_EQ(ReplyOf(GetGrid(*client, "Q", "'p'")), c.reply) << c.what;
  }
  backend.RawBody(sealed + "\n");
  // The same trailing break fails the update too.
  EXPECT_EQ(VerdictOf(SetGrid(*client, "U", "'p'")), "failed: corrupt");
}

// A non-2xx status is a refusal even though the body is a sealed "1", and the failure message
// names the status.
TEST(Gateway, AnErrorStatusIsARefusal) {
  TestServer server;
  server.server().Post("/GetGrid.asp", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(EnvelopeEncrypt("1"), "text/plain");
  });
  server.server().Post("/SetGrid.asp", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/GetGrid.asp");
    res.set_content(EnvelopeEncrypt("1"), "text/plain");
  });
  server.Start();
  config::SetServerUrl(server.BaseUrl());
  auto client = NewHttpClient();
  Result<GridReply> failed = GetGrid(*client, "Q", "");
  EXPECT_EQ(ReplyOf(failed), "failed: refused") << "HTTP 500";
  EXPECT_EQ(failed.status().message(), "answered HTTP 500");
  EXPECT_EQ(VerdictOf(SetGrid(*client, "U", "")), "failed: refused") << "302 must not be followed";
  config::ResetForTesting();
}

TEST(Gateway, ConnectionRefusedAndResetAreFailuresOfTheirKind) {
  // The server starts and is destroyed inside the block, so its port is known and nothing listens
  // on it afterwards.
  int port;
  {
    TestServer gone;
    gone.Start();
    port = gone.port();
  }
  config::SetServerUrl("http://127.0.0.1:" + std::to_string(port) + "/");
  auto client = NewHttpClient();
  EXPECT_EQ(ReplyOf(GetGrid(*client, "Q", "")), "failed: cannot connect");
  EXPECT_EQ(VerdictOf(SetGrid(*client, "U", "")), "failed: cannot connect");

  // The peer promises 64 bytes, sends 16 and closes, so the read fails rather than the connection.
  RawServer reset("HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n0123456789ABCDEF");
  config::SetServerUrl(reset.BaseUrl());
  EXPECT_EQ(ReplyOf(GetGrid(*client, "Q", "")), "failed: could not read");
  config::ResetForTesting();
}

// The server takes the request and then says nothing until the test is over: only the
// low-speed window can end the request. Were it not applied, the deadline of a minute
// would end it instead, which the bound below tells apart with a wide margin.
TEST(Gateway, StalledServerIsCutByTheTimeout) {
  testing::SlowServer server("", "", 1s);
  config::SetServerUrl(server.BaseUrl());
  auto client = NewHttpClient();
  // The limits require at least one byte in every one-second window, while the total deadline is a
  // minute. The 30 s bound below separates the two outcomes.
  client->SetLimits({.connect = 5s, .total = 60s, .window = 1s, .min_bytes_per_window = 1});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReplyOf(GetGrid(*client, "Q", "")), "failed: too slow");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  // The client keeps the kind of its last failure, and it matches the code in the reply.
  EXPECT_EQ(client->last_failure(), HttpFailure::kTooSlow);
  config::ResetForTesting();
}

TEST(Gateway, CipherFailureOnTheRequestSideIsBadInput) {
  FakeBackend backend;
  auto client = NewHttpClient();
  // An embedded NUL in the parameters, or in the name, makes sealing fail before anything is sent:
  // bad input.
  EXPECT_EQ(ReplyOf(GetGrid(*client, "Q", std::string("x\0", 2))), "failed: bad input");
  EXPECT_EQ(VerdictOf(SetGrid(*client, std::string("U\0", 2), "'1'")), "failed: bad input");
}

TEST(Gateway, EnormousRepliesAreHandled) {
  FakeBackend backend;
  auto client = NewHttpClient();
  // ~32 MiB of hex that is not hex at the end: a clear failure, not a crash.
  backend.RawBody(std::string(32u << 20, 'A') + "Z");
  EXPECT_EQ(ReplyOf(GetGrid(*client, "Q", "")), "failed: corrupt");
  // Larger than the client's body limit.
  backend.RawBody(std::string(70u << 20, 'A'));
  // This body is past the limit, so it fails while being read, not while being opened.
  EXPECT_EQ(ReplyOf(GetGrid(*client, "Q", "")), "failed: could not read");
}

// Each case answers both pages alike. A sealed "0" is the query text "0" but a refused update
// ("false"); every other non-2xx case is a refusal for both.
TEST(Gateway, AnswersTellARefusalFromAFailure) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::string reply;    // what the query comes to
    std::string verdict;  // what the update comes to
  };
  const Case cases[] = {
      {"sealed refusal", 200, EnvelopeEncrypt("0"), "0", "false"},
      {"sealed acceptance", 200, EnvelopeEncrypt("1"), "1", "true"},
      {"sealed failure of the service", 200, EnvelopeEncrypt("-1"), "failed: refused",
       "failed: refused"},
      {"not a sealed reply", 200, "<html>busy</html>", "failed: corrupt", "failed: corrupt"},
      {"not found", 404, EnvelopeEncrypt("0"), "failed: refused", "failed: refused"},
      {"too large", 413, "", "failed: refused", "failed: refused"},
      {"server error", 500, EnvelopeEncrypt("1"), "failed: refused", "failed: refused"},
      {"redirect", 302, EnvelopeEncrypt("1"), "failed: refused", "failed: refused"},
  };
  // The mutex guards current and page, which the server's threads read and write. current is set
  // under the lock before each pair of calls.
  Mutex mu;
  const Case* current = nullptr;
  std::string page;
  TestServer server;
  auto handler = [&](const httplib::Request& req, httplib::Response& res) {
    MutexLock hold(&mu);
    page = req.path;
    res.status = current->status;
    res.set_content(current->body, "text/plain");
  };
  server.server().Post("/GetGrid.asp", handler);
  server.server().Post("/SetGrid.asp", handler);
  server.Start();
  config::SetServerUrl(server.BaseUrl());
  auto client = NewHttpClient();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      MutexLock hold(&mu);
      current = &c;
    }
    Result<GridReply> get = GetGrid(*client, "Q", "'p'");
    // Reading page after each call shows which endpoint that call reached.
    EXPECT_EQ(page, "/GetGrid.asp");
    Result<bool> set = SetGrid(*client, "U", "'p'");
    EXPECT_EQ(page, "/SetGrid.asp");
    EXPECT_EQ(ReplyOf(get), c.reply);
    EXPECT_EQ(VerdictOf(set), c.verdict);
    // For every non-2xx status both calls carry the same "answered HTTP <status>" message.
    if (c.status / 100 != 2) {
      EXPECT_EQ(get.status().message(), "answered HTTP " + std::to_string(c.status));
      EXPECT_EQ(set.status().message(), get.status().message());
    }
    // Each failure carries a message and each success carries none.
    for (const Status& failure : {get.status(), set.status()})
      EXPECT_EQ(failure.message().empty(), failure.ok()) << failure.ToString();
  }
  // After Stop the same client reaches nothing, and the update fails as cannot connect with a
  // message.
  server.Stop();

  // No server at all, and a request that cannot be sealed: each with a reason.
  Result<bool> gone = SetGrid(*client, "U", "'p'");
  EXPECT_EQ(VerdictOf(gone), "failed: cannot connect");
  EXPECT_FALSE(gone.status().message().empty());
  Result<GridReply> unsealable = GetGrid(*client, "Q", std::string("x\0", 2));
  EXPECT_EQ(ReplyOf(unsealable), "failed: bad input");
  // The unsealable request's message mentions "sealed".
  EXPECT_NE(unsealable.status().message().find("sealed"), std::string::npos)
      << unsealable.status().ToString();
  config::ResetForTesting();
}

// --------------------------------------------------------------- the named calls

class CallsTest : public ::testing::Test {
 protected:
  // The session user and hash set here are the first two parameters of every job call below.
  void SetUp() override { config::SetSession("demo", "HASH0123"); }
  FakeBackend backend_;
  RecordingUi ui_;
  std::unique_ptr<HttpClient> client_ = NewHttpClient();
};

// Only the request each call sends is checked, so results are cast away. The id is trimmed (" 12
// \r\n" goes out as '12'), rank updates quote the id but not the rank, and UpKeyPM500V5 sends the
// ids before the ranks.
TEST_F(CallsTest, ParameterListsGoOutExactlyAsTheBackEndParsesThem) {
  StringGrid grid(4, 2);
  struct Case {
    std::function<void()> call;
    std::string page, name, params;
  } cases[] = {
      {[&] { (void)CheckUser(*client_, GbkText("user1"), "HASHX"); }, "/GetGrid.asp", "CheckUser",
       "'user1','HASHX','V5'"},
      {[&] { (void)CheckUser(*client_, GbkText(""), PasswordHash("")); }, "/GetGrid.asp",
       "CheckUser", "'','" + PasswordHash("") + "','V5'"},
      {[&] { (void)GetAgentStyleV5(*client_, GbkText(Gbk("代理"))); }, "/GetGrid.asp",
       "GetAgentStyle_SoftV5", "'" + Gbk("代理") + "'"},
      {[&] { (void)GetZIRANKeyById(*client_, grid, GbkText(" 12 \r\n")); }, "/GetGrid.asp",
       "GetZIRANKeyByIdV5", "'demo','HASH0123','V5','12'"},
      {[&] { (void)GetSugZIRANKeyById(*client_, grid, GbkText("")); }, "/GetGrid.asp",
       "GetSugZIRANKeyByIdV5", "'demo','HASH0123','V5',''"},
      {[&] { (void)GetXGKeyById(*client_, grid, GbkText("7")); }, "/GetGrid.asp", "GetXGKeyByIdV5",
       "'demo','HASH0123','V5','7'"},
      {[&] { (void)UpZRKeyPM(*client_, GbkText("31"), "0"); }, "/SetGrid.asp", "UpZRKeyPM",
       "'31',0"},
      {[&] { (void)UpSugZRKeyPM(*client_, GbkText("32"), "120"); }, "/SetGrid.asp", "UpSugZRKeyPM",
       "'32',120"},
      {[&] { (void)UpXGKeyPM(*client_, GbkText("33"), "2"); }, "/SetGrid.asp", "UpXGKeyPM",
       "'33',2"},
      {[&] { (void)GetAllKeyV5(2); }, "/GetGrid.asp", "GetAllKeyV5", "'demo','HASH0123','V5',2"},
      {[&] { (void)UpKeyPM500V5("5,0", GbkText("1,2"), 1); }, "/SetGrid.asp", "UpKeyPM500V5",
       "'1,2','5,0',1"},
      {[&] { (void)UpKeyPM500V5("", GbkText(""), 2); }, "/SetGrid.asp", "UpKeyPM500V5", "'','',2"},
  };
  // Each call is followed at once by reading Last, so every case sees its own request.
  for (const auto& c : cases) {
    c.call();
    auto seen = backend_.Last();
    EXPECT_EQ(seen.page, c.page) << c.name;
    EXPECT_EQ(seen.name, c.name);
    EXPECT_EQ(seen.params, c.params) << c.name;
  }
}

// A second fetch adds its rows after the first fetch's rows (row 3 holds the third address). A
// reply of "0" brings the table back to two rows with row 1 empty.
TEST_F(CallsTest, JobFetchesAppendRowsAndZeroResetsTheTable) {
  StringGrid grid(4, 2);
  backend_.Reply(Gbk("11[*]手机[*]www.a.com[#]12[*]电脑[*]www.b.com"));
  EXPECT_EQ(GetZIRANKeyById(*client_, grid, GbkText("1")).value_or(GridLoad::kNoRows),
            GridLoad::kRows);
  backend_.Reply(Gbk("13[*]平板[*]www.c.com"));
  EXPECT_EQ(GetZIRANKeyById(*client_, grid, GbkText("2")).value_or(GridLoad::kNoRows),
            GridLoad::kRows);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.Cell(0, 1), "11");
  EXPECT_EQ(grid.Cell(1, 2), Gbk("电脑"));
  EXPECT_EQ(grid.Cell(2, 3), "www.c.com");

  backend_.Reply("0");
  EXPECT_EQ(GetZIRANKeyById(*client_, grid, GbkText("3")).value_or(GridLoad::kRows),
            GridLoad::kNoRows);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cell(0, 1), "");

  // The service's failure leaves the table as it was and is the caller's to tell.
  grid.SetCell(0, 1, "kept");
  // A refusal leaves the table as it was and shows no box; the call itself reports it only through
  // its status.
  backend_.Reply("-1");
  Result<GridLoad> failed = GetXGKeyById(*client_, grid, GbkText("4"));
  EXPECT_EQ(failed.status().code(), Status::Code::kRefused);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cell(0, 1), "kept");
  EXPECT_TRUE(ui_.boxes.empty());
}

// A reply with at least one "[*]" field is a known user. A bare name, "" and "0" are not, and "-1"
// is a refusal.
TEST_F(CallsTest, CheckUserKnowsAUserOnlyByItsFields) {
  struct Case {
    std::string reply, verdict;
  } cases[] = {{"demo[*]1", "true"}, {Gbk("张三[*]1[*]x"), "true"},
               {"0", "false"},       {"demo", "false"},
               {"", "false"},        {"-1", "failed: refused"}};
  for (const Case& c : cases) {
    backend_.Reply(c.reply);
    EXPECT_EQ(VerdictOf(CheckUser(*client_, GbkText("demo"), "HASH")), c.verdict) << c.reply;
  }
}

// Every upload maps "1" to true, "0" to false and "-1" to a refusal, whether or not it takes a
// client.
TEST_F(CallsTest, UploadsReportTheBackEndsVerdict) {
  backend_.Reply("1");
  EXPECT_EQ(VerdictOf(UpZRKeyPM(*client_, GbkText("1"), "5")), "true");
  EXPECT_EQ(VerdictOf(UpKeyPM500V5("5", GbkText("1"), 1)), "true");
  backend_.Reply("0");
  EXPECT_EQ(VerdictOf(UpXGKeyPM(*client_, GbkText("1"), "5")), "false");
  EXPECT_EQ(VerdictOf(UpKeyPM500V5("5", GbkText("1"), 1)), "false");
  backend_.Reply("-1");
  EXPECT_EQ(VerdictOf(UpSugZRKeyPM(*client_, GbkText("1"), "5")), "failed: refused");
}

}  // namespace
}  // namespace seo5
