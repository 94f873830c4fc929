// The diagnostic log: off until turned on, one line per entry whatever the entry holds,
// and bounded.
#include "platform/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace seo5 {
namespace {

std::string Contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

TEST(Log, OffUntilTurnedOnThenOneBoundedLinePerEntry) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(LogEnabled());
  Log("not written: the log is off");
  SetLogStream(f);
  EXPECT_TRUE(LogEnabled());
  Log("first");
  Log("a\r\nb\nc");  // a message text with its line breaks
  Log(std::string(1 << 20, 'x'));
  SetLogStream(nullptr);
  Log("not written either");
  std::string want = "first\na\\r\\nb\\nc\n" + std::string(kLogLineChars - 1, 'x') + "…\n";
  EXPECT_EQ(Contents(f), want);
  std::fclose(f);
}

}  // namespace
}  // namespace seo5
