// The skin: "skins/skins.skn" beside the executable, a GTK CSS style sheet that the agent
// hands out to colour the client's windows. It is applied when the main window is created
// (at process start), so a new skin takes effect with the next start.
//
// The file comes from the back-end and is treated as hostile: it is refused whole when it
// is larger than kMaxSkinBytes, is not UTF-8, does not parse, or reaches outside itself
// (url(), @import: a sheet could name a device or a huge file), and when it would make a
// window transparent, invisible or larger than the screen (app/skin_check.h). It applies
// above the theme and below the client's own style sheets, so it can recolour the windows
// but not undo how the login window lays out its controls.
//
// Threading: UI thread only, after gtk_init.
#pragma once

#include <string>

namespace seo5::gtk {

// Applies the style sheet in `path` to every window of the default screen. False (and
// nothing applied) when the file is missing or refused; the reason goes to the
// diagnostic log.
bool ApplySkin(const std::string& path);

// The skin of the executable's folder, in any letter case; false when there is none.
bool ApplyInstalledSkin();

}  // namespace seo5::gtk
