// The environment every GUI test process and GUI bench sets for itself before GTK starts,
// so that what the machine's session happens to hold cannot change a result: no
// accessibility bridge (it looks for a session bus, waits for it, and leaves allocations
// that leak checkers report), and no GTK modules loaded from the user's settings.
//
// Call it first in main(), before gtk_init and before any thread starts (setenv is not
// safe beside threads that read the environment).
#pragma once

#include <cstdlib>

namespace seo5::testing {

inline void SetGuiTestEnvironment() {
  setenv("NO_AT_BRIDGE", "1", 1);
  unsetenv("GTK_MODULES");
  unsetenv("GTK3_MODULES");
}

}  // namespace seo5::testing
