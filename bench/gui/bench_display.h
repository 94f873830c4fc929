// The display of a GUI bench: the one DISPLAY names, or a private Xvfb when it is unset;
// then GTK on it.
//
// Threading: the main thread, before anything else uses GTK.
#pragma once

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "xvfb.h"

namespace seo5::bench {

// False, with the reason on stderr, when there is no display to use.
inline bool OpenDisplay(testing::Xvfb& xvfb) {
  if (!std::getenv("DISPLAY") && !xvfb.Start()) {
    std::fprintf(stderr, "no X server: %s\n", xvfb.error().c_str());
    return false;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open the display\n");
    return false;
  }
  return true;
}

}  // namespace seo5::bench
