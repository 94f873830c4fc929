// Login: the logic of the login window TFLogin, written against LoginView and Ui.
//
// The window creates one Login, calls FormCreate before it is shown, and forwards its
// events to the handlers below. A press of the login picture (or Enter) checks the account
// with the back-end's "CheckUser"; the third failed press while the server answers ends
// the window with Cancel, a successful one saves the login, runs the agent-style step,
// sets the result OK and calls `open_wb` (TFmain.OpenWB) while the window is still open.
//
// The account check runs on a worker thread while the UI thread keeps handling events
// through Ui::PumpUntil, with the window's login controls insensitive (LoginView::
// SetChecking), so the window keeps repainting and stays movable. The check is bounded by
// the HTTP client's time-outs; afterwards the window is usable again. A press while a
// check runs is ignored. Closing the window during a check ends it with Cancel as soon as
// the check returns, and the check's result is dropped.
//
// Threading: every member is called on the UI thread. Only the HTTP request runs on the
// worker, which touches nothing of this object.
// Ownership: `view`, `ui` and `open_wb` must outlive the Login.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/branding.h"
#include "app/login_view.h"
#include "platform/http_client.h"
#include "platform/stop.h"
#include "platform/ui.h"
#include "text/status.h"

namespace seo5 {

class Login {
 public:
  // `local_dir`: the folder of "style.dat" and "config.dat".
  Login(LoginView& view, Ui& ui, std::string local_dir, std::function<void()> open_wb);
  Login(const Login&) = delete;
  Login& operator=(const Login&) = delete;

  // Tests give the checks and the agent-style step a client with short time-outs or an
  // in-memory one.
  void SetHttpClientFactory(HttpClientFactory factory) { new_client_ = std::move(factory); }
  // What starts the upgrade check (Upgrader::Start) at the end of FormCreate, whether
  // or not the cached style could be applied; the
  // Upgrader belongs to the program, not to the window. None: no check.
  void SetUpgradeCheck(std::function<void()> start) { start_upgrade_check_ = std::move(start); }

  // Event handlers of TFLogin.
  void FormCreate();
  void btnOKClick();
  void cbb1Change();
  void img4Click();
  void btn1Click();
  void edtUserNameChange();
  void edtPasswdChange();
  // The user closes the window.
  void FormClose();

  // Fills the boxes from a remembered login: the password box then holds the stored hash.
  void ApplyRememberedLogin(const std::string& user, const std::string& pass_hash);

  int LoginAttempts() const { return login_attempts_; }
  bool PasswordIsHash() const { return password_is_hash_; }
  bool ServerAnswered() const { return server_answered_; }
  bool Checking() const { return checking_; }

 private:
  bool VerifyUser(const std::string& user, std::string password);
  // The back-end's verdict on the user ("CheckUser"), or why there is none, fetched on a
  // worker while the UI thread pumps events.
  Result<bool> CheckOnWorker(const std::string& user, const std::string& pass_hash);
  void ReadStyleFile();
  void ReadRememberedLoginFile();
  void Succeed();
  void Fail();

  LoginView& view_;
  Ui& ui_;
  std::string local_dir_;
  std::function<void()> open_wb_;
  HttpClientFactory new_client_;
  std::function<void()> start_upgrade_check_;

  int login_attempts_ = 0;
  bool password_is_hash_ = false;
  bool server_answered_ = false;
  bool checking_ = false;
  bool closed_ = false;
  // Set when the window closes: ends the agent-style step's requests.
  StopFlag stop_;
};

// The registration address: ServerUrl + "Reg.Asp?uid=" + the agent id of the StyleFields.
std::string RegistrationUrl();

}  // namespace seo5
