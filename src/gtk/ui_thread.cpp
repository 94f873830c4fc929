/*
 * Reports a call made off the owning thread on stderr, flushing it before aborting so the message
 * is not lost.
 */
#include "gtk/ui_thread.h"

#include <cstdio>
#include <cstdlib>

namespace seo5::gtk {

void UiThreadCheck::Fail(const char* what) {
  std::fprintf(stderr, "seo5: %s called off the UI thread\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace seo5::gtk
