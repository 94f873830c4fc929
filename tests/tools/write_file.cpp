// seo5-write-file: the local-file writers of the program, one call per run, so that a
// script test can watch the system calls they make (tests/integration/file_sync_test.sh).
//
//   seo5-write-file write PATH TEXT     files::WriteFileAtomically
//   seo5-write-file copy FROM TO        files::CopyFileAtomically
//   seo5-write-file replace FROM TO     files::ReplaceFile
// Exit 0 when the writer reported success, 1 when it did not, 2 on a usage error.
#include <cstdio>
#include <string>

#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: seo5-write-file write PATH TEXT | copy FROM TO | replace FROM TO\n");
    return 2;
  }
  const std::string op = argv[1];
  bool ok = false;
  if (op == "write")
    ok = seo5::files::WriteFileAtomically(argv[2], argv[3]);
  else if (op == "copy")
    ok = seo5::files::CopyFileAtomically(argv[2], argv[3]);
  else if (op == "replace")
    ok = seo5::files::ReplaceFile(argv[2], argv[3]);
  else
    return 2;
  return ok ? 0 : 1;
}
