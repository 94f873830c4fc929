// Opening a web address in the desktop's own browser, as the login window's site link
// does and as the console's links that ask for a new window do.
//
// Only http and https addresses are opened: a console page is outside input, and a
// file:, javascript: or custom-scheme address would start whatever the desktop has
// registered for it.
//
// Threading: UI thread only, after gtk_init.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace seo5::gtk {

// True for an http:// or https:// address with something after the scheme (the scheme in
// any case).
bool IsBrowserAddress(const std::string& uri);

// Opens `uri` (UTF-8) in the desktop's browser when IsBrowserAddress; `parent` (may be
// null) is the window the browser is opened from. False when refused or when the desktop
// could not open it (logged).
bool OpenInDesktopBrowser(GtkWindow* parent, const std::string& uri);

// For tests: how an accepted address is opened instead of the desktop's way (an empty
// function restores it).
void SetBrowserOpener(std::function<bool(const std::string& uri)> opener);

}  // namespace seo5::gtk
