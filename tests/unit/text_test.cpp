#include <gtest/gtest.h>

#include <string>
#include <vector>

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
