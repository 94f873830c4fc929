// HTML and script escaping, and the hex helpers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "python_peer.h"
#include "text/escape.h"
#include "text/fields.h"
#include "text/gbk.h"
#include "text/hex.h"

namespace seo5 {
namespace {

TEST(JsonQuote, EscapesWhatCouldEndTheStringOrTheScript) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain text 123", R"("plain text 123")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\path\)", R"("C:\\path\\")"},
      {"</script><script>alert(1)</script>",
       R"("\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e")"},
      {"a&b", R"("a\u0026b")"},
      {"line1\nline2\r\n\tend", R"("line1\nline2\r\n\tend")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9"
       "c",
       R"("a\u2028b\u2029c")"},
      {"中文关键词", "\"中文关键词\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // four-byte character passes whole
      {"'single'", R"("'single'")"},
  };
  // The failure message shows the input in hex because many inputs hold control bytes.
  for (const auto& c : cases) EXPECT_EQ(JsonQuote(c.in), c.out) << ToHex(c.in);
}

TEST(JsonQuote, EachBadUtf8ByteBecomesOneReplacementCharacter) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\xff", R"("\ufffd")"},
      {"a\x80z", R"("a\ufffdz")"},
      {"\xe4\xb8", R"("\ufffd\ufffd")"},                      // cut short
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong "/"
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"\xd6\xd0\xce\xc4", R"("\ufffd\ufffd\ufffd\ufffd")"},  // GBK, not UTF-8
      {"\xe4\xb8\"", R"("\ufffd\ufffd\"")"},                  // the quote after is still escaped
  };
  for (const auto& c : cases) EXPECT_EQ(JsonQuote(c.in), c.out) << ToHex(c.in);
}

// Python's json module reads every quoted text back as the text itself.
TEST(JsonQuote, PythonReadsBackEveryValidText) {
  // The round trip needs an external python3, so the test is skipped rather than failed when none
  // is found.
  if (!testing::HavePython3()) GTEST_SKIP() << "python3 is not available";
  std::vector<std::string> inputs = {
      "", "\"\\/<>&'", "</script>", "a\nb\rc\td", "\xe2\x80\xa8\xe2\x80\xa9", "百度 下拉 \"词\"",
  };
  // Every single ASCII byte from 0 to 127 is also checked alone.
  for (int c = 0; c < 128; ++c) inputs.emplace_back(1, static_cast<char>(c));
  // Random mixtures of the characters that matter.
  const std::vector<std::string> pieces = {"a",    "\"",
                                           "\\",   "<",
                                           ">",    "&",
                                           "\n",   "\x01",
                                           "\x7f", "\xe2\x80\xa8",
                                           "中",   "\xf0\x9f\x98\x80",
                                           "/",    " "};
  // The fixed seed gives the same 200 texts on every run; random() % 12 gives each text 0 to 11
  // pieces.
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    std::string text;
    for (int k = random() % 12; k > 0; --k) text += pieces[random() % pieces.size()];
    inputs.push_back(text);
  }
  std::string request;
  // All texts go in one request, one per line; this works only because JsonQuote escapes \n and
  // \r, so no quoted text spans two lines.
  for (const auto& in : inputs) request += JsonQuote(in) + "\n";
  auto reply = testing::RunPythonTool("json_decode.py", request);
  ASSERT_TRUE(reply.has_value()) << "tests/tools/json_decode.py failed";
  auto lines = SplitFields(*reply, "\n");
  // The tool answers each line with the hex of the decoded text, and the one extra field follows
  // the reply's final line break.
  ASSERT_EQ(lines.size(), inputs.size() + 1);
  for (size_t i = 0; i < inputs.size(); ++i)
    EXPECT_EQ(lines[i], ToHex(inputs[i])) << JsonQuote(inputs[i]);
}

// Exactly & < > " and ' are replaced, the quote as &#39;; an existing entity is escaped again
// (&amp; becomes &amp;amp;), and GBK bytes, line breaks and backslashes pass unchanged.
TEST(HtmlEscape, ReplacesTheFiveSpecialCharactersOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a & b", "a &amp; b"},
      {"<img src=x onerror=\"alert('1')\">",
       "&lt;img src=x onerror=&quot;alert(&#39;1&#39;)&quot;&gt;"},
      {"&amp;", "&amp;amp;"},
      {Gbk("关键词<b>"), Gbk("关键词") + "&lt;b&gt;"},
      {"中文", "中文"},
      {"line\nbreak\\", "line\nbreak\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

// As the cases show, a < that opens a tag or comment and later finds its > is dropped together
// with everything up to that >; a < followed by a space or digit, or one never closed, is escaped
// instead. In <<b>> the outer pair is escaped and <b> is removed. Existing entities are kept,
// unlike in HtmlEscape.
TEST(SafeHtmlText, LeavesNoByteThatCouldOpenAnElement) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain title", "plain title"},
      {"<b>bold</b> and <em>em</em>", "bold and em"},
      {"x<img src=x onerror=alert(1)>y", "xy"},
      {"<script>alert(1)</script>", "alert(1)"},
      {"<!-- note -->text", "text"},
      {"a < b > c", "a &lt; b &gt; c"},
      {"1<2", "1&lt;2"},
      {"open <a href='x' never closed", "open &lt;a href='x' never closed"},
      {"Tom &amp; Jerry &lt;3", "Tom &amp; Jerry &lt;3"},
      {"<<b>>", "&lt;&gt;"},
      {Gbk("<font color=#CC0000>关键词</font>标题"), Gbk("关键词标题")},
  };
  for (const auto& c : cases) {
    std::string out = SafeHtmlText(c.in);
    EXPECT_EQ(out, c.out) << c.in;
    // Whatever the exact output, no < or > may survive in it.
    EXPECT_EQ(out.find_first_of("<>"), std::string::npos) << c.in;
  }
}

// ToHex writes two lower-case digits per byte by default, so byte 0xab sits at offset 2 × 0xab =
// 342; FromHex reads back either case.
TEST(Hex, RoundTripsEveryByteInEitherCase) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string lower = ToHex(all);
  std::string upper = ToHex(all, HexCase::kUpper);
  EXPECT_EQ(lower.substr(0, 8), "00010203");
  EXPECT_EQ(lower.substr(2 * 0xab, 2), "ab");
  EXPECT_EQ(upper.substr(2 * 0xab, 2), "AB");
  EXPECT_EQ(FromHex(lower), all);
  EXPECT_EQ(FromHex(upper), all);
  EXPECT_EQ(ToHex(""), "");
  EXPECT_EQ(FromHex(""), std::string());
}

// Odd lengths and any non-hex character, spaces and a 0x prefix included, give nullopt; mixed case
// such as "aB" is accepted.
TEST(Hex, RefusesOddLengthsAndNonDigits) {
  for (const char* bad : {"a", "abc", "0g", "g0", "  ", "0x", "-1", "1 "})
    EXPECT_EQ(FromHex(bad), std::nullopt) << bad;
  EXPECT_EQ(FromHex("aB"), std::string("\xab"));
}

// An optional sign and leading zeros are accepted; values outside INT32_MIN to 2147483647, spaces,
// decimal points, exponents and hex prefixes are refused.
TEST(ParseInt32, AcceptsOnlyPlainDecimalIn32Bits) {
  struct Case {
    const char* in;
    std::optional<int32_t> out;
  } cases[] = {
      {"0", 0},
      {"37", 37},
      {"+5", 5},
      {"-5", -5},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", {}},
      {"-2147483649", {}},
      {"99999999999999999999", {}},
      {"", {}},
      {"+", {}},
      {"-", {}},
      {" 1", {}},
      {"1 ", {}},
      {"1.0", {}},
      {"1e3", {}},
      {"$FF", {}},
      {"0x10", {}},
      {"abc", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt32(c.in), c.out) << "'" << c.in << "'";
  // The message quotes the text even when it is empty.
  EXPECT_EQ(NotAnIntegerMessage("abc"), "'abc' is not a valid integer value");
  EXPECT_EQ(NotAnIntegerMessage(""), "'' is not a valid integer value");
}

}  // namespace
}  // namespace seo5
