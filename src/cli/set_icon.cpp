// seo5-set-icon ICON EXECUTABLE: stores the first image of the icon file ICON as the
// executable's icon (group icon 14/1 and icon 3/1, language 0x0804), the way the
// program's own icon swap does. The build runs it on the client after linking.
#include <cstdio>

#include "app/icon_swap.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: seo5-set-icon ICON EXECUTABLE\n");
    return 2;
  }
  if (!seo5::ReplaceExeIcon(argv[1], argv[2])) {
    std::fprintf(stderr, "seo5-set-icon: cannot store %s in %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
