// The sandbox under hostile clients, over real sockets: requests that drip in or stop
// half-way, requests far too long, slow clients holding many connections, a burst of a
// thousand updates, an upload of ten thousand entries, and page numbers out of range.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "listener.h"
#include "raw_client.h"
#include "result_markup.h"
#include "sandbox.h"
#include "seed.h"
#include "service/calls.h"
#include "service/cipher.h"
#include "service/gateway.h"
#include "sqlite_db.h"

namespace seo5::sandbox {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::RawClient;

// Every port is 0, so the tests never assume fixed ports and read the ports in use back from the
// sandbox (main_port(), search_port(), MainUrl()) after Start.
SandboxOptions FreePorts(const std::string& db_path) {
  SandboxOptions o;
  o.db_path = db_path;
  o.main_port = o.backup_port = o.search_port = o.suggest_port = o.cache_port = 0;
  return o;
}

// Builds the CheckUser argument list: the demo user name, the hash of the demo password and a
// third fixed field, each in single quotes and separated by commas.
std::string DemoCredentials() {
  return "'" + std::string(kDemoUser) + "','" + PasswordHash(kDemoPassword) + "','V5'";
}

// duration_cast truncates toward zero, so 5.9 s counts as 5 and a check such as "< 5" passes for
// anything under six whole seconds.
int64_t SecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
}

// Resident memory of this process (the in-process sandbox included), in bytes.
int64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // A status line reads like "VmRSS:   12345 kB"; substr(6) keeps "   12345 kB", stoll skips the
  // blanks and stops at the space, giving 12345 KiB times 1024. Without such a line the result is
  // -1.
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return -1;
}

// With no CRLF in the response, find gives npos and the whole string comes back, so an empty
// response yields "".
std::string StatusLine(const std::string& response) {
  return response.substr(0, response.find("\r\n"));
}

// Everything after the blank line that ends the headers, or "" when the headers never ended.
std::string BodyOf(const std::string& response) {
  size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? "" : response.substr(end + 4);
}

// Content-Length is counted from the encoded body itself. Connection: close makes the server end
// the connection after answering, and Burst keeps a response only when its connection has been
// closed.
std::string GatewayRequest(const std::string& page, const std::string& name,
                           const std::string& params) {
  std::string body = GatewayBody(name, params);
  return "POST /" + page + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
         "Content-Type: application/x-www-form-urlencoded\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Answers the demo account's login on `port` within a few seconds, or says why not.
::testing::AssertionResult LoginAnswered(int port) {
  // The 5 s connect and 10 s read timeouts turn a starved server into a failure instead of a hung
  // test.
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  auto res = client.Post("/GetGrid.asp", GatewayBody("CheckUser", DemoCredentials()),
                         "application/x-www-form-urlencoded");
  if (!res)
    return ::testing::AssertionFailure() << "no answer: " << httplib::to_string(res.error());
  if (res->status != 200) return ::testing::AssertionFailure() << "status " << res->status;
  // The body is an encrypted envelope; the marker is searched for only after EnvelopeDecrypt.
  std::string reply = EnvelopeDecrypt(res->body);
  if (reply.find("[*]demo[*]") == std::string::npos)
    return ::testing::AssertionFailure() << "reply " << reply;
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- one listener's limits

class ListenerLimitsTest : public ::testing::Test {
 protected:
  // Installs the two handlers before Start: GET "/" answers "ok", and POST "/" reads the body
  // through ReadBody and answers with its length, or 400 when ReadBody refuses it. Port 0 lets the
  // listener bind any free port, which the tests read through port().
  void StartWith(ListenerLimits limits) {
    listener_ = std::make_unique<Listener>("test", limits);
    listener_->server().Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
    listener_->server().Post("/", [](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
      if (!ReadBody(req, reader)) {
        res.status = 400;
        return;
      }
      // Echoing the length lets a test confirm that a body just under the byte limit arrived
      // whole.
      res.set_content(std::to_string(req.body.size()), "text/plain");
    });
    listener_->Start("127.0.0.1", 0);
  }

  // Owned by the fixture, so a new listener exists for each test that calls StartWith.
  std::unique_ptr<Listener> listener_;
};

TEST_F(ListenerLimitsTest, RequestsThatDoNotArriveInTimeAreAnswered408AndClosed) {
  struct Case {
    const char* what;
    std::string head;
    const char* drip;  // sent every 100 ms after the head; "" for a client that falls silent
  };
  // Two cases keep sending one byte every 100 ms, and two send nothing after the head.
  const Case cases[] = {
      {"headers dripped past the deadline", "GET / HTTP/1.1\r\nHost: x\r\nX-Drip: ", "a"},
      {"a body dripped past the deadline",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n", "a"},
      {"headers that stop half-way", "GET / HTTP/1.1\r\nHost: x\r\nX-Half", ""},
      {"a body that stops half-way", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n12",
       ""},
  };
  ListenerLimits limits;
  // The drip interval is shorter than the 500 ms read timeout, so that timeout never expires for
  // the dripping cases and only the 1000 ms whole-request deadline can end them. The silent cases
  // hit the read timeout first. Every case must still be answered 408.
  limits.request_deadline = milliseconds(1000);
  limits.read_timeout = milliseconds(500);
  StartWith(limits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh connection to the same listener.
    RawClient client(listener_->port());
    Clock::time_point start = Clock::now();
    ASSERT_TRUE(client.Send(c.head));
    std::string received;
    bool closed = false;
    // Without the limits the server would wait for as long as the client drips.
    while (!closed && SecondsSince(start) < 10) {
      // A failed send means the server has already closed its side; the loop stops and the wait
      // below collects whatever answer was sent.
      if (*c.drip && !client.Send(c.drip)) break;
      closed = client.WaitForClose(milliseconds(100), &received);
    }
    // A last 2 s wait covers a close that comes just after the 10 s loop or after the break.
    if (!closed) closed = client.WaitForClose(milliseconds(2000), &received);
    EXPECT_TRUE(closed) << "still open after " << SecondsSince(start) << " s";
    EXPECT_LT(SecondsSince(start), 5);
    EXPECT_EQ(StatusLine(received), "HTTP/1.1 408 Request Timeout");
  }
  // A request that arrives in time is served.
  RawClient honest(listener_->port());
  // Connection: close makes the server close after the 200, which is what WaitForClose waits for.
  ASSERT_TRUE(honest.Send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  std::string received;
  ASSERT_TRUE(honest.WaitForClose(milliseconds(5000), &received));
  EXPECT_EQ(StatusLine(received), "HTTP/1.1 200 OK");
}

TEST_F(ListenerLimitsTest, RequestsOverTheByteLimitAreRefusedAsTheyArrive) {
  struct Case {
    const char* what;
    std::string head;
    std::string filler;  // repeated after the head for as long as the server reads
  };
  // The chunk-size line is hexadecimal: "1000" is 4096 bytes, matching the 0x1000 'x' bytes after
  // it. Every chunk is well formed, so only the running total can break the limit.
  const std::string chunk = "1000\r\n" + std::string(0x1000, 'x') + "\r\n";
  // In the last case each header line is 7 + 90 + 2 = 99 bytes, and the blank line that would end
  // the headers never comes.
  const Case cases[] = {
      {"a chunked body", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", chunk},
      {"a declared length of 1 GiB",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n", std::string(4096, 'x')},
      {"a body without a length", "POST / HTTP/1.1\r\nHost: x\r\n\r\n", std::string(4096, 'x')},
      {"headers without end", "GET / HTTP/1.1\r\nHost: x\r\n",
       "X-Pad: " + std::string(90, 'a') + "\r\n"},
  };
  // 64 << 10 is 65536 bytes.
  constexpr size_t kLimit = 64 << 10;
  ListenerLimits limits;
  limits.max_request_bytes = kLimit;
  StartWith(limits);
  {
    // A body just inside the limit is read whole.
    httplib::Client client("127.0.0.1", listener_->port());
    // 65536 - 1024 = 64512 bytes are sent, so the expected echo is "64512".
    auto res = client.Post("/", std::string(kLimit - 1024, 'b'), "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, std::to_string(kLimit - 1024));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(listener_->port());
    ASSERT_TRUE(client.Send(c.head));
    // Filler is sent until a send blocks for 2 s or fails, which happens once the server stops
    // reading or closes. The loop is capped at 64 MiB so a server that keeps reading cannot hold
    // the test forever.
    size_t sent = 0;
    while (sent < (64u << 20) && client.Send(c.filler, milliseconds(2000))) sent += c.filler.size();
    // The socket buffers on both sides take a few megabytes before the sender notices.
    EXPECT_LT(sent, 16u << 20) << "the server went on reading";
    std::string received;
    // The connection must close within 5 s, whether or not an answer got through.
    EXPECT_TRUE(client.WaitForClose(milliseconds(5000), &received));
    // The answer may be lost in the reset of a connection with unread bytes; when it
    // arrives, it says why.
    if (!received.empty()) {
      EXPECT_EQ(StatusLine(received), "HTTP/1.1 413 Payload Too Large");
    }
  }
}

TEST_F(ListenerLimitsTest, AMalformedRequestEndsItsConnection) {
  // Whatever follows a request that could not be read is not taken for the next one,
  // so an endless stream of junk costs one answer, not one per line.
  StartWith({});
  // {} leaves every ListenerLimits field at its default.
  RawClient client(listener_->port());
  // One write carries both the junk and a well-formed GET behind it.
  ASSERT_TRUE(client.Send("NOT A REQUEST\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string received;
  ASSERT_TRUE(client.WaitForClose(milliseconds(5000), &received));
  EXPECT_EQ(StatusLine(received), "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(received.find("200 OK"), std::string::npos) << received;
}

// ---------------------------------------------------------------- the whole sandbox

class SandboxHostileClientsTest : public ::testing::Test {
 protected:
  // SetUp starts the sandbox and then points the configuration at its main URL. TearDown stops it
  // and resets the configuration, so no test sees another's URL.
  void SetUp() override {
    sandbox_.Start();
    config::SetServerUrl(sandbox_.MainUrl());
  }
  void TearDown() override {
    sandbox_.Stop();
    config::ResetForTesting();
  }

  // gtest builds a new fixture for every test, so each test gets a sandbox with its own in-memory
  // SQLite database.
  Sandbox sandbox_{FreePorts(":memory:")};
};

// Clients that send their headers a byte at a time and never finish, each on its own
// connection, until destroyed.
class SlowClients {
 public:
  // Each client sends an unfinished request head at once. The thread then adds one byte to every
  // connection about every 200 ms (plus up to 100 ms per send), so no connection stays silent long
  // enough to hit a read timeout.
  SlowClients(int port, int count) {
    for (int i = 0; i < count; ++i) {
      clients_.push_back(std::make_unique<RawClient>(port));
      clients_.back()->Send("GET /s?wd=slow HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    }
    drip_ = std::thread([this] {
      while (!stop_) {
        // The result of Send is ignored, so a connection the server has closed just stops taking
        // bytes.
        for (auto& c : clients_) c->Send("a", milliseconds(100));
        std::this_thread::sleep_for(milliseconds(200));
      }
    });
    // Let every one of them be taken up by a worker first.
    std::this_thread::sleep_for(milliseconds(500));
  }
  // stop_ must be set before join, or the drip loop never ends. clients_ is destroyed only after
  // the body has run, when the thread no longer touches it.
  ~SlowClients() {
    stop_ = true;
    drip_.join();
  }

 private:
  std::vector<std::unique_ptr<RawClient>> clients_;
  // Atomic because the drip thread reads it while the destructor writes it.
  std::atomic<bool> stop_{false};
  std::thread drip_;
};

// The same count is used against both the main port and the search port.
constexpr int kSlowClients = 48;

TEST_F(SandboxHostileClientsTest, ServiceAnswersWhileSlowClientsHoldConnections) {
  SlowClients slow(sandbox_.main_port(), kSlowClients);
  Clock::time_point start = Clock::now();
  EXPECT_TRUE(LoginAnswered(sandbox_.main_port()));
  // Well before the slow clients' own deadline would free a worker.
  EXPECT_LT(SecondsSince(start), 10);
}

TEST_F(SandboxHostileClientsTest, SearchAnswersWhileSlowClientsHoldConnections) {
  SlowClients slow(sandbox_.search_port(), kSlowClients);
  Clock::time_point start = Clock::now();
  httplib::Client client("127.0.0.1", sandbox_.search_port());
  client.set_read_timeout(10);
  auto res = client.Get("/s?wd=honest&pn=0&rn=10");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  // Results are numbered from 1, so pn=0&rn=10 must reach id="10", a full first page.
  EXPECT_NE(res->body.find("id=\"10\""), std::string::npos);
  EXPECT_LT(SecondsSince(start), 10);
}

TEST_F(SandboxHostileClientsTest, AHugeBodyIsRefusedWithoutTheSandboxGrowing) {
  struct Case {
    const char* what;
    const char* framing;  // the header, and the body's first bytes in that framing
    bool chunked;
  };
  // The chunked case opens with a 3-byte chunk holding "SN=". The other declares 314572800 bytes,
  // which is 300 MiB.
  const Case cases[] = {
      {"chunked", "Transfer-Encoding: chunked\r\n\r\n3\r\nSN=\r\n", true},
      {"declared 300 MB", "Content-Length: 314572800\r\n\r\nSN=", false},
  };
  const std::string piece(64 << 10, '0');
  // "10000" in hex is 65536, the size of piece.
  const std::string chunk = "10000\r\n" + piece + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resident memory is measured before the connection opens, so the growth below covers only
    // this case.
    int64_t before = ResidentBytes();
    RawClient client(sandbox_.main_port());
    ASSERT_TRUE(client.Send(std::string("POST /SetGrid.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                            "Content-Type: application/x-www-form-urlencoded\r\n" + c.framing));
    // Up to 300 MiB of filler is offered. Reading less than 32 MiB of it shows the sandbox gave up
    // early rather than buffering the body.
    size_t sent = 0;
    const std::string& filler = c.chunked ? chunk : piece;
    while (sent < (300u << 20) && client.Send(filler, milliseconds(2000))) sent += filler.size();
    EXPECT_LT(sent, 32u << 20) << "the sandbox went on reading";
    EXPECT_TRUE(client.WaitForClose(milliseconds(5000)));
    int64_t grown = ResidentBytes() - before;
    EXPECT_LT(grown, 64 << 20) << "resident memory grew by " << (grown >> 20) << " MiB";
  }
  // After both refusals the main port must still serve an ordinary login.
  EXPECT_TRUE(LoginAnswered(sandbox_.main_port()));
}

// Sends `requests` on as many connections at once, all opened before any answer is read.
// Returns the responses, "" for each one that got none within the time limit.
std::vector<std::string> Burst(int port, const std::vector<std::string>& requests,
                               std::chrono::seconds limit) {
  // The per-connection state: the socket, how many request bytes have been written, the bytes read
  // back, and whether the connection has ended.
  struct Conn {
    int fd = -1;
    size_t sent = 0;
    std::string in;
    bool done = false;
  };
  std::vector<Conn> conns(requests.size());
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // Non-blocking connect returns EINPROGRESS while the handshake is still under way. Any other
  // failure marks the connection done with no bytes, which makes its response "".
  for (Conn& c : conns) {
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (c.fd < 0 || (connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
                     errno != EINPROGRESS))
      c.done = true;
  }
  Clock::time_point end = Clock::now() + limit;
  std::vector<pollfd> polls;
  std::vector<size_t> which;
  char buf[8192];
  for (;;) {
    polls.clear();
    which.clear();
    // The poll set is rebuilt on each pass from the connections still open: POLLOUT until the
    // whole request is written, then POLLIN. No connection reads before its request is fully sent.
    for (size_t i = 0; i < conns.size(); ++i) {
      if (conns[i].done) continue;
      short events = conns[i].sent < requests[i].size() ? POLLOUT : POLLIN;
      polls.push_back({conns[i].fd, events, 0});
      which.push_back(i);
    }
    // The loop ends when every connection is done or the deadline passes.
    if (polls.empty() || Clock::now() >= end) break;
    // The 100 ms timeout rechecks the deadline even when nothing happens. EINTR just starts
    // another pass.
    if (poll(polls.data(), polls.size(), 100) < 0 && errno != EINTR) break;
    for (size_t k = 0; k < polls.size(); ++k) {
      // Any event, including POLLERR or POLLHUP, leads to a send or recv, whose error then marks
      // the connection done.
      if (polls[k].revents == 0) continue;
      Conn& c = conns[which[k]];
      const std::string& request = requests[which[k]];
      if (c.sent < request.size()) {
        // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test
        // process.
        ssize_t n = send(c.fd, request.data() + c.sent, request.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) c.sent += static_cast<size_t>(n);
        // EAGAIN leaves the connection as it is until the next poll.
        if (n < 0 && errno != EAGAIN) c.done = true;
        continue;
      }
      ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) c.in.append(buf, static_cast<size_t>(n));
      // recv returning 0 is the server's close, which with Connection: close marks a complete
      // response.
      if (n == 0 || (n < 0 && errno != EAGAIN)) c.done = true;
    }
  }
  std::vector<std::string> responses;
  for (Conn& c : conns) {
    if (c.fd >= 0) close(c.fd);
    // A connection still open at the deadline counts as unanswered, even if part of a response had
    // arrived.
    responses.push_back(c.done ? c.in : "");
  }
  return responses;
}

TEST_F(SandboxHostileClientsTest, ABurstOfAThousandUpdatesIsAnsweredEveryOne) {
  constexpr int kRequests = 1000;
  // Two descriptors per connection in this one process: the client's and the sandbox's.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // 3 × 1000 = 3000 descriptors: two per connection plus room for the rest of the process, raised
  // only as far as the hard limit allows.
  if (files.rlim_cur < 3 * kRequests) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 3 * kRequests);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  std::vector<std::string> requests;
  // The index i goes into each request, so each stored upload carries different ranks.
  for (int i = 0; i < kRequests; ++i)
    requests.push_back(GatewayRequest("SetGrid.asp", "UpZRKeyPM", "'101'," + std::to_string(i)));
  std::vector<std::string> responses =
      Burst(sandbox_.main_port(), requests, std::chrono::seconds(120));

  int answered = 0;
  for (int i = 0; i < kRequests; ++i) {
    const std::string& r = responses[i];
    if (StatusLine(r) == "HTTP/1.1 200 OK" && EnvelopeDecrypt(BodyOf(r)) == "1") {
      ++answered;
    } else if (i - answered < 5) {  // the first few are enough to see why
      ADD_FAILURE() << "request " << i << " got: '" << StatusLine(r) << "'";
    }
  }
  EXPECT_EQ(answered, kRequests);
  std::set<std::string> ranks;
  for (const Upload& u : sandbox_.Uploads()) ranks.insert(u.ranks);
  // A set holds each value once, so 1000 distinct ranks means every request reached storage as its
  // own upload.
  EXPECT_EQ(ranks.size(), static_cast<size_t>(kRequests));
}

TEST(SandboxUploadTest, AnUploadOfTenThousandEntriesIsStored) {
  namespace fs = std::filesystem;
  // The process id in the name keeps concurrent runs from sharing a directory.
  fs::path dir = fs::temp_directory_path() / ("seo5-upload-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // A file rather than ":memory:", so a second connection can write beside the sandbox and the
  // data outlives Stop.
  const std::string db_path = (dir / "sandbox.db").string();
  constexpr int kEntries = 10000;
  // The same type 7 appears as the last argument of the encoded body below.
  constexpr int kType = 7;
  {
    Sandbox sandbox(FreePorts(db_path));
    sandbox.Start();
    config::SetServerUrl(sandbox.MainUrl());

    // The account's keywords, added beside the running sandbox as another writer would.
    std::string ids, ranks;
    {
      Database db(db_path);
      Statement user(db, "SELECT id FROM users WHERE name = ?");
      user.Bind(1, kDemoUser);
      ASSERT_TRUE(user.Step());
      int64_t user_id = user.Int(0);
      // The 10000 inserts are wrapped in one transaction.
      db.Exec("BEGIN");
      Statement add(db, "INSERT INTO keywords(user_id, type, keyword, site) VALUES(?,?,?,?)");
      for (int i = 0; i < kEntries; ++i) {
        // The statement is reset before it is bound again for each row.
        add.Reset();
        add.Bind(1, user_id).Bind(2, kType).Bind(3, "词" + std::to_string(i)).Bind(4, "www.a.com/");
        add.Run();
        if (i > 0) ids += ",", ranks += ",";
        ids += std::to_string(db.LastInsertId());
        // i % 100 + 1 cycles through 1..100: i = 0 gives 1, i = 99 gives 100, and i = 100 gives 1
        // again.
        ranks += std::to_string(i % 100 + 1);
      }
      db.Exec("COMMIT");
    }
    // The encoded request must exceed 8192 × 20 = 163840 bytes, so the upload really is large.
    ASSERT_GT(GatewayBody("UpKeyPM500V5", "'" + ids + "','" + ranks + "',7").size(), 8192u * 20);
    // An empty optional counts as failure.
    EXPECT_TRUE(UpKeyPM500V5(ranks, GbkText(ids), kType).value_or(false));
    // The sandbox is stopped before the file is read back.
    sandbox.Stop();
  }
  {
    // Read back from the file, after the sandbox is gone.
    Database db(db_path);
    Statement rows(db, "SELECT rank FROM keywords WHERE type = ? ORDER BY id");
    rows.Bind(1, kType);
    // n counts the rows in insertion order. wrong counts rows whose rank differs from n % 100 + 1,
    // the value sent for that position.
    int n = 0;
    int wrong = 0;
    while (rows.Step()) wrong += rows.Int(0) != n++ % 100 + 1;
    EXPECT_EQ(n, kEntries);
    EXPECT_EQ(wrong, 0);
    // The log row is checked by operation, type and the lengths of its lists, not their full text.
    Statement log(db, "SELECT operation, type, length(row_ids), length(ranks) FROM uploads");
    ASSERT_TRUE(log.Step());
    EXPECT_EQ(log.Text(0), "UpKeyPM500V5");
    EXPECT_EQ(log.Int(1), kType);
    EXPECT_GT(log.Int(2), 5 * kEntries);
    EXPECT_GT(log.Int(3), 2 * kEntries);
    // Exactly one upload was logged.
    EXPECT_FALSE(log.Step());
  }
  // This test has no fixture, so it resets the configuration and removes its directory itself.
  config::ResetForTesting();
  fs::remove_all(dir);
}

// ---------------------------------------------------------------- page numbers

TEST_F(SandboxHostileClientsTest, PageNumbersOutOfRangeGetAnEmptyPageOrA400) {
  struct Case {
    const char* query;
    int status;
    int first;  // the first result number on the page; 0 for none
    int count;
  };
  // "北京" has between 300 and 699 results; 2000 is past the last.
  const Case cases[] = {
      {"pn=0&rn=10", 200, 1, 10},
      {"pn=290&rn=10", 200, 291, 10},
      {"pn=2000&rn=10", 200, 0, 0},
      {"pn=2147483647&rn=10", 200, 0, 0},
      {"pn=2147483647&rn=50", 200, 0, 0},
      {"pn=2147483600&rn=50", 200, 0, 0},
      {"pn=999999999&rn=999999999", 200, 0, 0},
      {"pn=0&rn=999999999", 200, 1, 50},
      {"pn=2147483647&rn=2147483647", 200, 0, 0},
      {"pn=2147483648&rn=10", 400, 0, 0},
      {"pn=99999999999999999999&rn=10", 400, 0, 0},
      {"pn=-1&rn=10", 400, 0, 0},
      {"pn=-2147483648&rn=10", 400, 0, 0},
      {"pn=%2B5&rn=10", 400, 0, 0},
      {"pn=1e3&rn=10", 400, 0, 0},
      {"pn=&rn=10", 400, 0, 0},
      {"pn=%205&rn=10", 400, 0, 0},
      {"pn=0&rn=-5", 400, 0, 0},
      {"pn=0&rn=2147483648", 400, 0, 0},
  };
  httplib::Client client("127.0.0.1", sandbox_.search_port());
  // The keyword is sent percent-encoded.
  const std::string keyword = "%E5%8C%97%E4%BA%AC";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto res = client.Get("/s?wd=" + keyword + "&" + c.query);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // For a 400 only the status is checked.
    if (c.status != 200) continue;
    int blocks = 0;
    // Starting each search one past the previous hit counts every result block once.
    for (size_t at = 0; (at = res->body.find("class=\"result\" id=\"", at)) != std::string::npos;
         ++at)
      ++blocks;
    EXPECT_EQ(blocks, c.count);
    EXPECT_EQ(res->body.find("id=\"-"), std::string::npos) << "a negative result number";
    EXPECT_EQ(res->body.find("pn=-"), std::string::npos) << "a negative page link";
    if (c.first > 0) {
      EXPECT_NE(res->body.find("id=\"" + std::to_string(c.first) + "\""), std::string::npos);
    }
  }
  // The markup itself, at the ends of int.
  KeywordResults results = DefaultResults("kw");
  // Rendering is called directly with values the HTTP layer rejects, such as INT_MIN and rn 0, and
  // with pn near INT_MAX, where pn plus a result index goes beyond the range of int. No page may
  // show a negative number.
  for (int pn : {INT_MAX, INT_MAX - 1, INT_MAX - 50, INT_MIN}) {
    for (int rn : {INT_MAX, 50, 1, 0, INT_MIN}) {
      std::string page = RenderResultPage("kw", pn, rn, results, "s:1", "c:2");
      EXPECT_EQ(page.find("id=\"-"), std::string::npos) << pn << " " << rn;
      EXPECT_EQ(page.find("pn=-"), std::string::npos) << pn << " " << rn;
    }
  }
}

}  // namespace
}  // namespace seo5::sandbox
