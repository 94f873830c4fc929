#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/abridge.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

TEST(Trim, RemovesCodesUpTo32AtBothEndsOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\r\n abc \x01\x1f ", "abc"},
      {"a b", "a b"},
      {"\x20x\x21", "x\x21"},
      {std::string("\0a\0", 3), "a"},
      {"\xd6\xd0 ", "\xd6\xd0"},  // GBK lead bytes are >= 128 and stay
  };
  for (const auto& c : cases) EXPECT_EQ(Trim(c.in), c.out) << "input: " << c.in;
}

TEST(AsciiLower, LowersOnlyAsciiCapitalsAndKeepsEveryOffset) {
  struct Case {
    std::string text;
    std::string lowered;
  };
  const std::string gbk = Gbk("北京ABC");  // lead bytes from 0x80 up stay as they are
  const Case cases[] = {
      {"HTTP://Example.COM/Path", "http://example.com/path"},
      {"", ""},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
      // Bytes a Latin-1 locale would lower (0xC0-0xDE) are GBK lead bytes here.
      {"\xC0\xC1\xD6\xDE", "\xC0\xC1\xD6\xDE"},
      {gbk, gbk.substr(0, gbk.size() - 3) + "abc"},
      {"<META Http-Equiv=Refresh>", "<meta http-equiv=refresh>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lowered);
    EXPECT_EQ(AsciiLower(c.text), c.lowered);
  }
}

TEST(SplitFields, CountsSeparatorsPlusOne) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text, sep;
    V items;
  } cases[] = {
      {"", "[*]", V{}},
      {"abc", "[*]", V{"abc"}},
      {"a[*]b", "[*]", V{"a", "b"}},
      {"a[*]", "[*]", V{"a", ""}},
      {"[*]a", "[*]", V{"", "a"}},
      {"a[*][*]b", "[*]", V{"a", "", "b"}},
      {"[*]", "[*]", V{"", ""}},
      {" a [*] b ", "[*]", V{" a ", " b "}},
      {"x\",\"y\",\"z", "\",\"", V{"x", "y", "z"}},
      {"a[*b", "[*]", V{"a[*b"}},
      {"abc", "", V{"abc"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitFields(c.text, c.sep), c.items) << c.text;
}

// Cuts count characters, never split one, and end in the ellipsis only when they cut.
TEST(Abridge, CutsBetweenCharactersWithAnEllipsis) {
  const std::string dots = Gbk("…");
  struct Case {
    std::string in;
    size_t max;
    std::string out;
  } cases[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "ab" + dots},
      {Gbk("中文字"), 3, Gbk("中文字")},
      {Gbk("中文字符"), 3, Gbk("中文") + dots},
      {"a" + Gbk("中文字符"), 3, "a" + Gbk("中") + dots},  // never half of 文
      {Gbk("中") + "abcd", 2, Gbk("中") + dots},
      {"\xd6", 1, "\xd6"},                          // a lead byte at the end is one character
      {"\xd6\x20\xd6\x20x", 3, "\xd6\x20" + dots},  // lead bytes without a trail byte
      {"\xff\x80" + Gbk("中") + "xy", 3, "\xff\x80" + dots},
      {"abcd", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AbridgeGbk(c.in, c.max), c.out) << c.in << " / " << c.max;

  struct Utf8Case {
    std::string in;
    size_t max;
    std::string out;
  } utf8[] = {
      {"中文字", 3, "中文字"},
      {"中文字符", 3, "中文…"},
      {"a😀bc", 3, "a😀…"},
      {"ab\xe4\xb8", 4, "ab\xe4\xb8"},  // a sequence cut short: two characters of one byte
      {"ab\xe4\xb8xy", 4, "ab\xe4…"},
  };
  for (const Utf8Case& c : utf8) EXPECT_EQ(AbridgeUtf8(c.in, c.max), c.out) << c.in;

  // Outside texts of any size come out bounded, in time linear in the cut.
  std::string huge = std::string(1 << 20, 'x');
  EXPECT_EQ(AbridgeGbk(huge, kQuoteChars).size(), kQuoteChars - 1 + dots.size());
  EXPECT_EQ(NotAnIntegerMessage(huge),
            "'" + std::string(kQuoteChars - 1, 'x') + dots + "' is not a valid integer value");
  EXPECT_EQ(NotAnIntegerMessage("abc"), "'abc' is not a valid integer value");
}

TEST(Gbk, ChineseRoundTripsThroughUtf8) {
  std::string gbk = Gbk("小时");
  EXPECT_EQ(gbk, "\xd0\xa1\xca\xb1");
  EXPECT_EQ(GbkToUtf8(gbk), "小时");
  EXPECT_EQ(Gbk("中文ABC 123"),
            "\xd6\xd0\xce\xc4"
            "ABC 123");
}

TEST(Gbk, CharactersGbkLacksBecomeQuestionMarks) {
  // U+1F600 (an emoji) and U+0E01 (Thai) have no GBK form.
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80"
                      "b\xE0\xB8\x81"
                      "c"),
            "a?b?c");
}

TEST(Gbk, InvalidUtf8IsRejectedAsAWhole) {
  const char* bad[] = {
      "ok\xE4\xB8",      // cut short
      "ok\xE4\x28\xAD",  // continuation outside 0x80..0xBF
      "\xC0\xAF",        // overlong
      "\xED\xA0\x80",    // surrogate
      "\xFF",
  };
  for (const char* s : bad) {
    EXPECT_FALSE(DecodeUtf8ToGbk(s).has_value()) << s;
    EXPECT_EQ(Utf8ToGbk(s), "");
  }
  EXPECT_EQ(DecodeUtf8ToGbk(""), std::string());
}

TEST(Gbk, BrokenGbkBecomesQuestionMarks) {
  EXPECT_EQ(GbkToUtf8("a\xd6"), "a?");
  EXPECT_EQ(GbkToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Gbk, LongTextCrossesConversionBuffers) {
  std::string utf8;
  for (int i = 0; i < 5000; ++i) utf8 += "中";
  std::string gbk = Utf8ToGbk(utf8);
  ASSERT_EQ(gbk.size(), 10000u);
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

}  // namespace
}  // namespace seo5
