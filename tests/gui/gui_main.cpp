// Entry of the GUI tests: one private Xvfb for the whole process, started only when
// tests are to run (not when ctest merely lists them).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "gui_environment.h"
#include "xvfb.h"

int main(int argc, char** argv) {
  seo5::testing::SetGuiTestEnvironment();
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();

  seo5::testing::Xvfb xvfb;
  if (!xvfb.Start()) {
    std::fprintf(stderr, "no X server for the GUI tests: %s\n", xvfb.error().c_str());
    return 1;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "GTK could not open the display %s\n", xvfb.display().c_str());
    return 1;
  }
  int rc = RUN_ALL_TESTS();
  xvfb.Stop();
  return rc;
}
