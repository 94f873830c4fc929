// The client's look: the built-in pictures (compiled into the executable as a GResource)
// and the style sheet that gives the windows their font.
//
// The windows use "宋体" at 12 px, the font of the forms this client replaces; where it is
// not installed, an installed Song-style CJK font (AR PL UMing) takes its place, never a
// handwriting (Kai) or a Latin-only font.
//
// Threading: UI thread only, after gtk_init.
#pragma once

#include <gtk/gtk.h>

namespace seo5::gtk {

// Installs the style sheet on the default screen; later calls do nothing.
void InstallLook();

// A new GtkImage of the built-in picture `name` (e.g. "login_background.png").
GtkWidget* NewPicture(const char* name);
// The built-in picture `name`; the caller owns the reference. Aborts when the picture is
// missing from the executable, which is a build fault.
GdkPixbuf* LoadPicture(const char* name);

// Names a top-level window for tools that find windows from outside (xdotool, window
// managers): its role (WM_WINDOW_ROLE) and the instance part of its WM_CLASS become
// `name`, the class part stays the program's. Call before the window is shown.
void SetWindowNames(GtkWindow* window, const char* name);

}  // namespace seo5::gtk
