// The login logic against the real sandbox back-end over real sockets, and against a
// server that accepts connections but never answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/login.h"
#include "config/config.h"
#include "fake_login_view.h"
#include "recording_ui.h"
#include "sandbox.h"
#include "seed.h"
#include "service/cipher.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using testing::FakeLoginView;
using testing::RecordingUi;

// The expected message-box texts, converted to GBK so they compare byte for byte with what the
// login shows: kWrong for a refused login, kThird on the third refusal in a row, kUnreachable when
// the server gives no answer.
const std::string kWrong = Gbk("错误的用户名或密码，请重新输入!");
const std::string kThird = Gbk("你已经尝试登录3次，请联系系统管理员。");
const std::string kUnreachable = Gbk("与主服务器通讯失败，请检查网络通讯是否正常。");

// A loopback port that takes connections (the kernel completes the handshake) and never
// reads or answers them.
class SilentServer {
 public:
  // Binding to port 0 lets the kernel pick a free loopback port, which getsockname then reads
  // back. The socket listens with a backlog of 16 but never accepts, so clients connect and then
  // wait for bytes that never come. Any failing step throws.
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("bind/listen");
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() { close(fd_); }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port that refuses connections: bound once, then closed again.
std::string ClosedPortUrl() {
  // Port 0 again gets a free port from the kernel. Closing the socket without ever listening
  // leaves a port that refuses connections, unless something else takes it in the meantime.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}

// Port 0 for all five sandbox servers lets each one pick a free port, so runs do not collide on
// fixed numbers.
sandbox::SandboxOptions FreePorts() {
  sandbox::SandboxOptions o;
  o.db_path = ":memory:";
  o.main_port = o.backup_port = o.search_port = o.suggest_port = o.cache_port = 0;
  return o;
}

class LoginSandboxTest : public ::testing::Test {
 protected:
  // The main, backup and active server URLs all start at the sandbox, so a test that redirects one
  // of them knows the rest still answer.
  void SetUp() override {
    config::ResetForTesting();
    sandbox_.Start();
    config::SetMainServerUrl(sandbox_.MainUrl());
    config::SetBackupServerUrl(sandbox_.BackupUrl());
    config::SetServerUrl(sandbox_.MainUrl());
    // The view needs a pointer back to login_ so that view actions such as ChooseServer reach it.
    // It is set here because login_ is constructed from view_.
    view_.login = &login_;
  }
  void TearDown() override {
    sandbox_.Stop();
    config::ResetForTesting();
  }

  void Type(const std::string& user, const std::string& password) {
    view_.SetUserName(user);
    view_.SetPassword(password);
  }
  // Keeps only the text of each message box, in the order shown, so a test can compare the whole
  // sequence at once.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui_.boxes) texts.push_back(box.text);
    return texts;
  }

  // Declaration order matters: sandbox_, view_, ui_ and opened_ come before login_, so they
  // already exist when login_'s initializer takes them. The callback counts how often login_ calls
  // it, which in these tests happens once per successful login.
  sandbox::Sandbox sandbox_{FreePorts()};
  FakeLoginView view_;
  RecordingUi ui_;
  int opened_ = 0;
  Login login_{view_, ui_, "/nonexistent", [this] { ++opened_; }};
};

TEST_F(LoginSandboxTest, WrongThenRightPasswordLogsIn) {
  Type(sandbox::kDemoUser, "wrong");
  login_.btnOKClick();
  // A refused press shows one box, moves the focus back to the user name once and calls nothing.
  EXPECT_EQ(Texts(), std::vector<std::string>{kWrong});
  EXPECT_EQ(view_.focus_user_name, 1);
  EXPECT_EQ(opened_, 0);

  Type(sandbox::kDemoUser, sandbox::kDemoPassword);
  login_.btnOKClick();
  EXPECT_EQ(view_.result, ModalResult::kOk);
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(config::SessionUser(), sandbox::kDemoUser);
  EXPECT_EQ(config::SessionPassHash(), PasswordHash(sandbox::kDemoPassword));
  // Both presses count as attempts, the refused one and the accepted one, so the total is 2.
  EXPECT_EQ(login_.LoginAttempts(), 2);
}

TEST_F(LoginSandboxTest, ThreeWrongPressesCancel) {
  for (const char* password : {"a", "", "demo1234"}) {
    Type(sandbox::kDemoUser, password);
    login_.btnOKClick();
  }
  // The third refusal shows a different text and cancels the dialog instead of letting the user
  // try again.
  EXPECT_EQ(Texts(), (std::vector<std::string>{kWrong, kWrong, kThird}));
  EXPECT_EQ(view_.result, ModalResult::kCancel);
  EXPECT_EQ(opened_, 0);
  EXPECT_EQ(config::SessionUser(), "");
}

TEST_F(LoginSandboxTest, RememberedHashLogsInAndUnknownUsersDoNot) {
  login_.ApplyRememberedLogin(sandbox::kDemoUser, PasswordHash(sandbox::kDemoPassword));
  login_.btnOKClick();
  EXPECT_EQ(view_.result, ModalResult::kOk);

  // A second Login with its own view and UI, so its boxes are counted from zero. It reaches the
  // same sandbox through the config set up in SetUp.
  FakeLoginView view;
  RecordingUi ui;
  Login login(view, ui, "/nonexistent", [] {});
  view.login = &login;
  view.SetUserName(Gbk("张三"));
  view.SetPassword(sandbox::kDemoPassword);
  login.btnOKClick();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, kWrong);
}

// A name holding the parameter list's quote or separator would rewrite the list the
// back-end parses ("demo','x" would send 'demo','x','<hash>','V5'): it is a wrong login,
// and no check is sent for it.
TEST_F(LoginSandboxTest, UserNameThatWouldRewriteTheParameterListIsRefusedUnsent) {
  // The request count must be the same after all three names as before them, which shows each name
  // was refused without being sent.
  const size_t before = sandbox_.Requests().size();
  for (std::string name : {std::string(sandbox::kDemoUser) + "','x", std::string("demo,1"),
                           std::string("'") + sandbox::kDemoUser + "'"}) {
    SCOPED_TRACE(name);
    FakeLoginView view;
    RecordingUi ui;
    int opened = 0;
    Login login(view, ui, "/nonexistent", [&opened] { ++opened; });
    view.login = &login;
    view.SetUserName(name);
    view.SetPassword(sandbox::kDemoPassword);
    login.btnOKClick();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kWrong);
    EXPECT_EQ(opened, 0);
  }
  EXPECT_EQ(sandbox_.Requests().size(), before);
}

TEST_F(LoginSandboxTest, BackupServerChoiceSendsTheCheckToTheBackup) {
  // Only the backup answers: a login that passes went there.
  config::SetMainServerUrl(ClosedPortUrl());
  config::SetServerUrl(config::MainServerUrl());
  Type(sandbox::kDemoUser, sandbox::kDemoPassword);
  login_.btnOKClick();
  EXPECT_EQ(Texts(), std::vector<std::string>{kUnreachable});
  // With only a closed port configured, the press ends in kUnreachable and ServerAnswered stays
  // false.
  EXPECT_FALSE(login_.ServerAnswered());

  // Choosing entry 1 switches the active server URL to the backup URL.
  view_.ChooseServer(1);
  EXPECT_EQ(config::ServerUrl(), sandbox_.BackupUrl());
  login_.btnOKClick();
  EXPECT_EQ(view_.result, ModalResult::kOk);
  EXPECT_EQ(config::ServerUrl(), sandbox_.BackupUrl());  // the console goes there too
}

TEST_F(LoginSandboxTest, ServerThatNeverAnswersTimesOutAndTheWindowIsUsableAgain) {
  SilentServer silent;
  config::SetServerUrl(silent.BaseUrl());
  login_.SetHttpClientFactory([] {
    std::unique_ptr<HttpClient> client = NewHttpClient();
    using std::chrono::milliseconds;
    // The silent server completes the connect, so the 500 ms connect limit never fires. The floor
    // of 1 byte per 500 ms window ends the wait, and the 10 s total is only a backstop.
    client->SetLimits({.connect = milliseconds(500),
                       .total = milliseconds(10000),
                       .window = milliseconds(500),
                       .min_bytes_per_window = 1});
    return client;
  });
  int pumps_while_checking = 0;
  // The UI calls on_pump each time it processes events. Counting pumps while Checking() is true
  // shows the UI kept running during the check instead of blocking.
  ui_.on_pump = [&] { pumps_while_checking += login_.Checking() ? 1 : 0; };
  Type(sandbox::kDemoUser, sandbox::kDemoPassword);

  auto start = std::chrono::steady_clock::now();
  login_.btnOKClick();
  auto took = std::chrono::steady_clock::now() - start;

  EXPECT_LT(took, std::chrono::seconds(20));  // bounded, not a speed target
  EXPECT_EQ(Texts(), std::vector<std::string>{kUnreachable});
  ASSERT_FALSE(ui_.boxes.empty());
  EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
  EXPECT_FALSE(login_.ServerAnswered());
  EXPECT_FALSE(login_.Checking());
  // Checking is switched on once and off once per press, even when the press fails.
  EXPECT_EQ(view_.checking, (std::vector<bool>{true, false}));
  EXPECT_GE(pumps_while_checking, 1);
  EXPECT_EQ(view_.result, ModalResult::kNone);

  // Usable again: the next press reaches the real back-end.
  config::SetServerUrl(sandbox_.MainUrl());
  login_.btnOKClick();
  EXPECT_EQ(view_.result, ModalResult::kOk);
  // The press that timed out still counts as an attempt, so the successful press brings the total
  // to 2.
  EXPECT_EQ(login_.LoginAttempts(), 2);
}

}  // namespace
}  // namespace seo5
