// The windows' icon, taken at start from the executable's own resource table
// (app/icon_swap.h), so that a copy of the program whose icon was swapped shows that
// icon even where no branding files lie beside it. The agent's "skins/Icon.ico" read
// afterwards by the style reader replaces it.
//
// Threading: UI thread, after gtk_init.
#pragma once

#include <string>

namespace seo5::gtk {

// Makes the icon of the executable `exe_path` every window's default icon. False (and a
// line in the diagnostic log) when it carries none that can be shown.
bool UseExecutableIcon(const std::string& exe_path);

}  // namespace seo5::gtk
