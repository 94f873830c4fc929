// The login gate: the login window TFLogin on GTK.
//
// The window has a fixed client area of 1002 x 614 pixels, centred, with the built-in
// background picture img1 and, on it, the controls of the login logic (app/login.h):
// edtUserName (focus starts here), edtPasswd (shows "*"), chk1, cbb1 ("主服务器",
// "备用服务器"), in that tab order; the picture buttons img2 (login), img3 (web site) and
// img4 (registration); the notice lbl1. Enter anywhere in the window runs the login, as
// the form's default button did. Its caption stays empty until the agent's branding
// sets one.
//
// For tools that drive it (xdotool, accessibility): the window's role (WM_WINDOW_ROLE) is
// "TFLogin", the registration window's "TFreg", every message window's "MessageBox";
// each control's widget name is its control name.
//
// Threading: UI thread only, after gtk_init.
#pragma once

#include <functional>

#include "app/restart.h"
#include "gtk/reg_window.h"
#include "platform/ui.h"

namespace seo5::gtk {

enum class GateResult {
  kPassed,      // the login succeeded: run the main loop
  kFailed,      // closed, or the third failed attempt: exit
  kRestarting,  // the program is to end for its restart script (app/restart.h)
};

struct LoginGateHooks {
  // While the window is open, a Request() on it ends the gate with kRestarting.
  RestartRequest* restart = nullptr;
  // Called at the end of the window's creation (the upgrade check); none: no check.
  std::function<void()> start_upgrade_check;
};

// Shows TFLogin modally; `open_wb` is called on a successful login while the login window
// is still open (it is TFmain.OpenWB). While the window is open, a GtkUi `ui` owns its
// message windows by the login window.
GateResult RunLoginGate(Ui& ui, RegWindow& reg, const std::function<void()>& open_wb,
                        const LoginGateHooks& hooks = {});

}  // namespace seo5::gtk
