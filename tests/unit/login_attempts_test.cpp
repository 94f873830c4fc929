// btnOKClick's three-attempt rule: every press counts, the third failed one while the
// server answers ends the window.
#include <gtest/gtest.h>

#include "login_fixture.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using testing::FakeLoginView;
using testing::GatewayScript;
using testing::LoginFixture;
using testing::RecordingUi;
using testing::ScriptedGatewayClient;

// Expected box texts, built with Gbk so they compare byte for byte with what RecordingUi records.
const std::string kWrong = Gbk("错误的用户名或密码，请重新输入!");
const std::string kThird = Gbk("你已经尝试登录3次，请联系系统管理员。");
const std::string kUnreachable = Gbk("与主服务器通讯失败，请检查网络通讯是否正常。");

class LoginAttempts : public LoginFixture {
 protected:
  // Collects the text of every recorded box in the order shown, so a test can compare the whole
  // sequence at once.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& box : ui.boxes) texts.push_back(box.text);
    return texts;
  }
};

// Each press queues its own reply first, because every press sends one check request; "0" is the
// refused answer.
TEST_F(LoginAttempts, ThreeWrongPressesEndTheWindowOnTheThird) {
  view.SetUserName("demo");
  for (int press = 1; press <= 3; ++press) {
    SCOPED_TRACE(press);
    script->Add("0");
    view.SetPassword("wrong");
    login.btnOKClick();
    EXPECT_EQ(login.LoginAttempts(), press);
    // Presses 1 and 2 leave the window open, and only the third refusal sets kCancel.
    EXPECT_EQ(view.result, press < 3 ? ModalResult::kNone : ModalResult::kCancel);
  }
  EXPECT_EQ(Texts(), (std::vector<std::string>{kWrong, kWrong, kThird}));
  for (const auto& box : ui.boxes) {
    EXPECT_EQ(box.caption, Gbk("错误"));
    EXPECT_EQ(box.icon, MessageIcon::kError);
  }
  // The wrong-password box puts the focus back into the user name, the last one does not.
  EXPECT_EQ(view.focus_user_name, 2);
  EXPECT_EQ(open_wb_calls, 0);
}

// Presses where the server cannot be reached still count. The limit ends the window only when the
// third failure comes with an answer.
TEST_F(LoginAttempts, UnreachablePressesCountTowardsTheLimit) {
  struct Case {
    const char* what;
    std::vector<std::optional<std::string>> replies;
    std::vector<std::string> texts;
    ModalResult result;
  };
  // Traces: two unreachable presses and then "0" give the third-attempt text. Four unreachable
  // presses, the last with the gateway's "-1", keep the window open. A passing "1[*]demo" on a
  // later press still opens.
  const Case cases[] = {
      {"two unreachable, then wrong",
       {std::nullopt, std::nullopt, "0"},
       {kUnreachable, kUnreachable, kThird},
       ModalResult::kCancel},
      {"unreachable only: the window stays",
       {std::nullopt, std::nullopt, std::nullopt, "-1"},
       {kUnreachable, kUnreachable, kUnreachable, kUnreachable},
       ModalResult::kNone},
      {"wrong, unreachable, right",
       {"0", std::nullopt, "1[*]demo"},
       {kWrong, kUnreachable},
       ModalResult::kOk},
      {"wrong twice, then right on the third",
       {"0", "0", "1[*]demo"},
       {kWrong, kWrong},
       ModalResult::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh script, view, ui and Login for each case, so attempt counts and boxes do not carry
    // over.
    auto s = std::make_shared<GatewayScript>();
    FakeLoginView v;
    RecordingUi u;
    Login l(v, u, dir, [] {});
    v.login = &l;
    l.SetHttpClientFactory([s] { return std::make_unique<ScriptedGatewayClient>(s); });
    for (const auto& reply : c.replies) {
      s->Add(reply);
      // A passing reply is followed by a second request for the agent style, and "0" answers it
      // with none.
      if (reply && reply->find("[*]") != std::string::npos) s->Add("0");  // no agent style
      l.btnOKClick();
    }
    std::vector<std::string> texts;
    for (const auto& box : u.boxes) texts.push_back(box.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(v.result, c.result);
    // The successful press counts too, so the attempt count equals the number of replies.
    EXPECT_EQ(l.LoginAttempts(), static_cast<int>(c.replies.size()));
  }
}

TEST_F(LoginAttempts, TheWindowIsUsableAgainAfterAFailedRequest) {
  script->Add(std::nullopt);
  login.btnOKClick();
  EXPECT_FALSE(login.ServerAnswered());
  // The checking state goes true when the request starts and false when it fails, leaving the
  // controls usable.
  EXPECT_EQ(view.checking, (std::vector<bool>{true, false}));
  script->Add("1[*]demo");
  script->Add("0");  // no agent style
  login.btnOKClick();
  EXPECT_EQ(view.result, ModalResult::kOk);
  // The failed check, the passing check, and the agent-style request.
  EXPECT_EQ(script->Requests().size(), 3u);  // two checks and the agent style
}

}  // namespace
}  // namespace seo5
