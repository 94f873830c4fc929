// VerifyUser through btnOKClick: what the account check sends, and how each reply form
// is read.
#include <gtest/gtest.h>

#include "config/config.h"
#include "login_fixture.h"
#include "service/cipher.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using testing::FakeLoginView;
using testing::GatewayScript;
using testing::LoginFixture;
using testing::RecordingUi;
using testing::ScriptedGatewayClient;

// Expected parameter text: the user and the hash in single quotes, then a fixed 'V5'. For example,
// Params("demo", "h") gives "'demo','h','V5'".
std::string Params(const std::string& user, const std::string& pass_hash) {
  return "'" + user + "','" + pass_hash + "','V5'";
}

class LoginCheck : public LoginFixture {};

TEST_F(LoginCheck, SendsTheUserAsTypedAndTheHashOfThePassword) {
  struct Case {
    const char* what;
    std::string user;
    std::string password;
  };
  // An empty user is still sent as ''. The user is sent exactly as typed, with blanks and GBK
  // bytes kept, and only the password is hashed.
  const Case cases[] = {
      {"plain account", "demo", "demo123"},
      {"empty user name is an empty quoted value", "", "secret"},
      {"empty password is the hash of the empty text", "demo", ""},
      {"Chinese user name stays GBK", Gbk("张三"), Gbk("密码")},
      {"blanks are not trimmed", " demo ", " pw "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script->Add("0");
    view.SetUserName(c.user);
    view.SetPassword(c.password);
    login.btnOKClick();
    // ASSERT ends the case before back() could be called on an empty request list.
    ASSERT_FALSE(script->Requests().empty());
    GatewayScript::Request sent = script->Requests().back();
    EXPECT_EQ(sent.name, "CheckUser");
    EXPECT_EQ(sent.params, Params(c.user, PasswordHash(c.password)));
    EXPECT_EQ(sent.url, config::MainServerUrl() + "GetGrid.asp");
  }
  // An empty password still produces a hash, so that case sends a real value and not an empty
  // quoted one.
  EXPECT_NE(PasswordHash(""), "");
}

// A remembered login puts the stored hash in the password box and marks it as a hash. It is then
// sent unchanged rather than hashed a second time, and the remember box is ticked.
TEST_F(LoginCheck, RememberedLoginSendsTheStoredHashUnchanged) {
  const std::string stored = PasswordHash("demo123");
  script->Add("0");
  login.ApplyRememberedLogin("demo", stored);
  EXPECT_TRUE(login.PasswordIsHash());
  EXPECT_TRUE(view.remember);
  login.btnOKClick();
  EXPECT_EQ(script->Requests().at(0).params, Params("demo", stored));
}

// Typing into the box clears the hash mark, so the whole box text, stored hash plus the typed "x",
// is hashed.
TEST_F(LoginCheck, ATypedCharacterMakesTheNextCheckHashTheTypedText) {
  const std::string stored = PasswordHash("demo123");
  login.ApplyRememberedLogin("demo", stored);
  view.SetPassword(stored + "x");
  EXPECT_FALSE(login.PasswordIsHash());
  script->Add("0");
  login.btnOKClick();
  EXPECT_EQ(script->Requests().at(0).params, Params("demo", PasswordHash(stored + "x")));
}

// Changing the user name empties the password and clears the hash mark, so the check sends the
// hash of "".
TEST_F(LoginCheck, EditingTheUserNameEmptiesThePasswordBox) {
  login.ApplyRememberedLogin("demo", PasswordHash("demo123"));
  view.SetUserName("demo2");
  EXPECT_EQ(view.password, "");
  EXPECT_FALSE(login.PasswordIsHash());
  script->Add("0");
  login.btnOKClick();
  EXPECT_EQ(script->Requests().at(0).params, Params("demo2", PasswordHash("")));
}

// A reply passes only when it holds at least one "[*]" separator; the field values are not
// checked. "-1" and no connection count as the server not answering.
TEST_F(LoginCheck, EachReplyFormIsReadAsSpecified) {
  struct Case {
    const char* what;
    std::optional<std::string> reply;
    bool passes;
    bool answered;
  };
  const Case cases[] = {
      {"two fields", "1[*]demo", true, true},
      {"many fields, values unused", "x[*][*]z[#]more", true, true},
      {"two empty fields", "[*]", true, true},
      {"refused", "0", false, true},
      {"one field without a separator", "1", false, true},
      {"one long field", "demo demo demo", false, true},
      {"failure text of the gateway", "-1", false, false},
      {"no connection", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the session user and hash so each case starts from empty values.
    config::ResetForTesting();
    script->Add(c.reply);
    // Only a passing check goes on to the agent-style request, so only then is a second reply
    // queued.
    if (c.passes) script->Add("0");  // the agent style: none, nothing changes
    FakeLoginView v;
    RecordingUi u;
    int opened = 0;
    Login l(v, u, dir, [&] { ++opened; });
    v.login = &l;
    // The client factory captures the fixture's script, so the replies queued above are the ones
    // read.
    l.SetHttpClientFactory([s = script] { return std::make_unique<ScriptedGatewayClient>(s); });
    v.SetUserName("demo");
    v.SetPassword("pw");
    l.btnOKClick();
    EXPECT_EQ(l.ServerAnswered(), c.answered);
    EXPECT_EQ(opened, c.passes ? 1 : 0);
    EXPECT_EQ(v.result, c.passes ? ModalResult::kOk : ModalResult::kNone);
    // The session user and hash are set only on a pass, and the hash is that of the typed "pw".
    EXPECT_EQ(config::SessionUser(), c.passes ? "demo" : "");
    EXPECT_EQ(config::SessionPassHash(), c.passes ? PasswordHash("pw") : "");
    if (c.passes) {
      EXPECT_TRUE(u.boxes.empty());
    } else {
      ASSERT_EQ(u.boxes.size(), 1u);
      EXPECT_EQ(u.boxes[0].caption, Gbk("错误"));
      EXPECT_EQ(u.boxes[0].icon, MessageIcon::kError);
      // The answered flag selects the text: a refusal gives the wrong-password text, no answer
      // gives the communication-failure text.
      EXPECT_EQ(u.boxes[0].text, c.answered ? Gbk("错误的用户名或密码，请重新输入!")
                                            : Gbk("与主服务器通讯失败，请检查网络通讯是否正常。"));
    }
  }
}

// on_pump runs while the UI pumps during a request, which lets the test see Checking() true
// mid-request.
TEST_F(LoginCheck, TheCheckRunsWithTheControlsInsensitiveWhileTheUiPumps) {
  script->Add("1[*]demo");
  script->Add("0");  // no agent style
  bool checking_seen_while_pumping = false;
  ui.on_pump = [&] { checking_seen_while_pumping |= login.Checking(); };
  view.SetUserName("demo");
  login.btnOKClick();
  EXPECT_TRUE(checking_seen_while_pumping);
  // The check, then the agent-style step.
  EXPECT_EQ(view.checking, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(login.Checking());
}

TEST_F(LoginCheck, APressDuringTheCheckIsIgnored) {
  script->Add("0");
  int nested = 0;
  ui.on_pump = [&] {
    // Only the first pump presses again, so the nested press cannot itself nest. It is ignored:
    // one request and one attempt.
    if (nested++ == 0) login.btnOKClick();  // Enter pressed again while the check runs
  };
  login.btnOKClick();
  EXPECT_EQ(script->Requests().size(), 1u);
  EXPECT_EQ(login.LoginAttempts(), 1);
}

// Closing while the request runs sets kCancel and drops the passing reply. No console, no session
// user and no box follow, and the agent-style step never starts.
TEST_F(LoginCheck, ClosingDuringTheCheckCancelsAndDropsTheOutcome) {
  script->Add("1[*]demo");
  ui.on_pump = [&] { login.FormClose(); };
  view.SetUserName("demo");
  login.btnOKClick();
  EXPECT_EQ(view.result, ModalResult::kCancel);
  EXPECT_EQ(open_wb_calls, 0);
  EXPECT_EQ(config::SessionUser(), "");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(view.checking, (std::vector<bool>{true, false}));
}

// The console opener sees kOk already set, so the result is set before the opener runs.
TEST_F(LoginCheck, SuccessOpensTheConsoleAfterSettingTheResult) {
  script->Add("1[*]demo");
  script->Add("0");  // no agent style
  ModalResult result_when_opened = ModalResult::kNone;
  Login l(view, ui, dir, [&] { result_when_opened = view.result; });
  view.login = &l;
  l.SetHttpClientFactory([s = script] { return std::make_unique<ScriptedGatewayClient>(s); });
  view.SetUserName("demo");
  l.btnOKClick();
  EXPECT_EQ(result_when_opened, ModalResult::kOk);
}

}  // namespace
}  // namespace seo5
