// LoginView: what the login logic needs from the login window TFLogin, so that the logic
// is written once and tested without a window system.
//
// Texts are GBK; the window converts at its edge. The window calls the matching handler of
// Login when the user edits a box (edtUserNameChange, edtPasswdChange), changes the server
// choice (cbb1Change), presses the login picture or Enter (btnOKClick), clicks one of the
// link pictures (img4Click, btn1Click) or closes the window (FormClose). Setting a box's
// text from code fires its change handler as well, exactly when the text changes.
//
// Threading: UI thread only.
#pragma once

#include <string>

namespace seo5 {

// How the login window ends: still open, passed (OK), not passed (Cancel), or not passed
// because the program is to end for its restart (restart.h).
enum class ModalResult { kNone, kOk, kCancel, kRestarting };

class LoginView {
 public:
  virtual ~LoginView() = default;

  virtual std::string UserName() = 0;  // edtUserName
  virtual void SetUserName(const std::string& text) = 0;
  virtual std::string Password() = 0;  // edtPasswd
  virtual void SetPassword(const std::string& text) = 0;
  virtual bool Remember() = 0;  // chk1
  virtual void SetRemember(bool on) = 0;
  virtual int ServerIndex() = 0;  // cbb1: 0 main server, 1 backup server

  // img4 (registration) and img3 (web site).
  virtual void SetRegistrationPictureVisible(bool visible) = 0;
  virtual void SetSitePictureVisible(bool visible) = 0;

  // Puts the focus into edtUserName and selects its whole text.
  virtual void FocusUserNameSelectAll() = 0;
  // While the account check runs, the controls that could start another check or change
  // its inputs are insensitive; the window keeps repainting.
  virtual void SetChecking(bool checking) = 0;
  // Ends the window's modal loop with `result` (after the current handler returns).
  virtual void SetModalResult(ModalResult result) = 0;

  // Navigates the registration window to `url` and shows it modally.
  virtual void OpenRegistration(const std::string& url) = 0;
  // Opens `url` in the user's browser through the desktop's URL opener.
  virtual void OpenInBrowser(const std::string& url) = 0;
};

}  // namespace seo5
