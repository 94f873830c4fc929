// The GBK conversion agrees with glibc's iconv CP936 on every code, on every system it is
// built for (code page 936 on Windows). The digests below are of iconv's results on Linux:
// a conversion that differs in a single character changes them.
#include <gtest/gtest.h>

#include <string>

#include "service/sha256.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// Every one- and two-byte sequence, each converted on its own, and each result back.
std::string EveryGbkSequence() {
  std::string out;
  for (int lead = 0; lead < 256; ++lead) {
    for (int trail = -1; trail < 256; ++trail) {
      std::string gbk(1, static_cast<char>(lead));
      if (trail >= 0) gbk.push_back(static_cast<char>(trail));
      std::string utf8 = GbkToUtf8(gbk);
      out += utf8 + '\t' + Utf8ToGbk(utf8) + '\n';
    }
  }
  return out;
}

// Every character of the Basic Multilingual Plane (no surrogates) from UTF-8 to GBK.
std::string EveryBmpCharacter() {
  std::string out;
  for (unsigned code = 0x80; code < 0x10000; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    std::string utf8;
    if (code < 0x800) {
      utf8 += static_cast<char>(0xC0 | (code >> 6));
    } else {
      utf8 += static_cast<char>(0xE0 | (code >> 12));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
    out += Utf8ToGbk(utf8) + '\n';
  }
  return out;
}

TEST(GbkTable, EverySequenceConvertsAsIconvDoes) {
  EXPECT_EQ(sha256::Hex(sha256::Compute(EveryGbkSequence())),
            "159a1f3ab19a02005a2e59e527e5fd0d3ef400729828b46d70272ef564d7be12");
}

TEST(GbkTable, EveryCharacterConvertsAsIconvDoes) {
  EXPECT_EQ(sha256::Hex(sha256::Compute(EveryBmpCharacter())),
            "771e5acad89665dc1e72041da9bd42b06332632d7b0cf91ca83f3f1fc80c467e");
}

// The private-use range, which Windows maps user-defined codes to, has no GBK form.
TEST(GbkTable, PrivateUseCharactersAreUnconvertible) {
  for (const char* utf8 : {"\xEE\x80\x80", "\xEF\xA3\xBF", "\xEE\x80\x80" "a"})
    EXPECT_EQ(Utf8ToGbk(utf8)[0], '?') << utf8;
  // A user-defined code of GBK (lead AA, trail A1) is not text either way.
  EXPECT_EQ(GbkToUtf8("\xAA\xA1"), "??");
}

}  // namespace
}  // namespace seo5
