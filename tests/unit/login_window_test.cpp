// The login window's other handlers: start-up without a cached style, the server choice,
// the registration and web-site pictures, closing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/config.h"
#include "login_fixture.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using testing::FakeLoginView;
using testing::GatewayScript;
using testing::LoginFixture;
using testing::RecordingUi;
using testing::ScriptedGatewayClient;

// Adds nothing to LoginFixture; the tests use its view, ui, login, script and dir directly.
class LoginWindow : public LoginFixture {
 protected:
};

// With no style file, FormCreate hides both pictures and reports through ui.messages rather than a
// box. It counts no attempt and sets no result.
TEST_F(LoginWindow, WithoutStyleFileThePicturesHideAndTheMessageShows) {
  login.FormCreate();
  EXPECT_FALSE(view.registration_visible);
  EXPECT_FALSE(view.site_visible);
  EXPECT_EQ(ui.messages,
            (std::vector<std::string>{Gbk("读取配置文件失败，请登陆软件即可自动修复。")}));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(login.LoginAttempts(), 0);
  EXPECT_EQ(view.result, ModalResult::kNone);
}

TEST_F(LoginWindow, AStyleFileInAnyLetterCaseCountsAsPresent) {
  // The style file name is matched regardless of letter case.
  for (const char* name : {"style.dat", "STYLE.DAT", "Style.Dat"}) {
    SCOPED_TRACE(name);
    // A fresh folder for each name, so a file copied under an earlier name is not found.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    // A complete cached style under this name.
    const char* root = std::getenv("SEO5_SOURCE_DIR");
    std::string fixtures = std::string(root ? root : ".") + "/tests/fixtures/branding/";
    std::filesystem::copy_file(fixtures + "style.dat", dir + "/" + name);
    std::filesystem::create_directory(dir + "/skins");
    std::filesystem::copy_file(fixtures + "one.ico", dir + "/skins/Icon.ico");
    std::filesystem::copy_file(fixtures + "login.jpg", dir + "/skins/NLogin.jpg");
    FakeLoginView v;
    RecordingUi u;
    Login l(v, u, dir, [] {});
    l.FormCreate();
    EXPECT_TRUE(v.registration_visible);
    EXPECT_TRUE(v.site_visible);
    EXPECT_TRUE(u.messages.empty());
    EXPECT_TRUE(u.boxes.empty());
  }
}

// A folder with the style file's name is not taken as a style file, so the failure message is
// still shown.
TEST_F(LoginWindow, AFolderNamedLikeTheStyleFileIsNoStyleFile) {
  std::filesystem::create_directory(dir + "/style.dat");
  login.FormCreate();
  EXPECT_FALSE(view.registration_visible);
  EXPECT_EQ(ui.messages.size(), 1u);
}

// Choice 1 selects the backup URL and choice 0 the main URL. The account check then goes to
// whichever URL is current plus "GetGrid.asp".
TEST_F(LoginWindow, ServerChoiceSwitchesServerUrlBothWays) {
  config::SetMainServerUrl("http://main.example/");
  config::SetBackupServerUrl("http://backup.example/");
  config::SetServerUrl(config::MainServerUrl());
  view.ChooseServer(1);
  EXPECT_EQ(config::ServerUrl(), "http://backup.example/");
  view.ChooseServer(0);
  EXPECT_EQ(config::ServerUrl(), "http://main.example/");
  view.ChooseServer(1);
  script->Add("0");
  login.btnOKClick();
  EXPECT_EQ(script->Requests().at(0).url, "http://backup.example/GetGrid.asp");
}

TEST_F(LoginWindow, RegistrationOpensTheAgentsRegistrationPage) {
  config::SetServerUrl("http://svc.example/");
  // The first click comes before any style is set, so the uid in the address is empty.
  login.img4Click();
  config::StyleFields style;
  style.agent_uid = "17";
  config::SetStyle(style);
  login.img4Click();
  EXPECT_EQ(view.registrations, (std::vector<std::string>{"http://svc.example/Reg.Asp?uid=",
                                                          "http://svc.example/Reg.Asp?uid=17"}));
}

TEST_F(LoginWindow, WebSitePictureOpensOnlyAWebAddress) {
  struct Case {
    std::string site;
    bool opened;
  };
  // Only an http or https scheme, in any letter case, followed by more than "//" opens. Empty
  // text, a bare scheme, other schemes and an address without a scheme open nothing.
  const Case cases[] = {
      {"http://www.agent.example", true},
      {"HTTPS://agent.example/a?b=c", true},
      {"", false},
      {"http://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"www.agent.example", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site);
    // Cleared for each case, so each case sees only its own opened address.
    view.browsed.clear();
    config::StyleFields style;
    style.site_url = c.site;
    config::SetStyle(style);
    login.btn1Click();
    EXPECT_EQ(view.browsed,
              c.opened ? std::vector<std::string>{c.site} : std::vector<std::string>{});
  }
}

TEST_F(LoginWindow, ClosingEndsWithCancel) {
  login.FormClose();
  EXPECT_EQ(view.result, ModalResult::kCancel);
  // After the close, a press sends no request and counts no attempt.
  login.btnOKClick();  // a queued press after the close does nothing
  EXPECT_TRUE(script->Requests().empty());
  EXPECT_EQ(login.LoginAttempts(), 0);
}

}  // namespace
}  // namespace seo5
