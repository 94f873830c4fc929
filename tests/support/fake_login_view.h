// FakeLoginView: a LoginView double that behaves like the window's controls: setting a
// box's text fires the Login's change handler when the text changes, as GTK does. Tests
// "type" through the same setters and read what the logic did to the window.
#pragma once

#include <string>
#include <vector>

#include "app/login.h"
#include "app/login_view.h"

namespace seo5::testing {

class FakeLoginView : public LoginView {
 public:
  // The handlers to fire; set after the Login is made.
  Login* login = nullptr;

  std::string UserName() override { return user; }
  void SetUserName(const std::string& text) override {
    if (text == user) return;
    user = text;
    if (login) login->edtUserNameChange();
  }
  std::string Password() override { return password; }
  void SetPassword(const std::string& text) override {
    if (text == password) return;
    password = text;
    if (login) login->edtPasswdChange();
  }
  bool Remember() override { return remember; }
  void SetRemember(bool on) override { remember = on; }
  int ServerIndex() override { return server_index; }
  void SetRegistrationPictureVisible(bool visible) override { registration_visible = visible; }
  void SetSitePictureVisible(bool visible) override { site_visible = visible; }
  void FocusUserNameSelectAll() override { ++focus_user_name; }
  void SetChecking(bool on) override { checking.push_back(on); }
  void SetModalResult(ModalResult r) override { result = r; }
  void OpenRegistration(const std::string& url) override { registrations.push_back(url); }
  void OpenInBrowser(const std::string& url) override { browsed.push_back(url); }

  // The user picks a server in cbb1.
  void ChooseServer(int index) {
    server_index = index;
    if (login) login->cbb1Change();
  }

  std::string user;
  std::string password;
  bool remember = false;
  int server_index = 0;
  bool registration_visible = true;
  bool site_visible = true;
  int focus_user_name = 0;
  std::vector<bool> checking;  // every SetChecking call, in order
  ModalResult result = ModalResult::kNone;
  std::vector<std::string> registrations;
  std::vector<std::string> browsed;
};

}  // namespace seo5::testing
