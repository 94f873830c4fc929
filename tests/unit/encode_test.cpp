#include "text/hex.h"
#include "search/encode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "python_peer.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

TEST(Encode, Table) {
  struct Case {
    std::string in, form, percent;
  } cases[] = {
      {"", "", ""},
      {" ", "+", "%20"},
      {"a b", "a+b", "a%20b"},
      {"+", "%2B", "%2B"},
      {"%", "%25", "%25"},
      {"\n", "%0A", "%0A"},
      {"\t", "%09", "%09"},
      {std::string(1, '\0'), "%00", "%00"},
      {"\x7f\x80\xff", "%7F%80%FF", "%7F%80%FF"},
      {"AZaz09", "AZaz09", "AZaz09"},
      // FormEncode keeps ten punctuation marks, PercentEncode only five of them.
      {"!$'()*-.@_", "!$'()*-.@_", "%21%24%27%28%29*-.@_"},
      {"~/?&=#\"<>", "%7E%2F%3F%26%3D%23%22%3C%3E", "%7E%2F%3F%26%3D%23%22%3C%3E"},
      // A keyword travels as UTF-8: every byte of a Chinese character is one triplet.
      {GbkToUtf8(Gbk("中")), "%E4%B8%AD", "%E4%B8%AD"},
      {GbkToUtf8(Gbk("小时 seo")), "%E5%B0%8F%E6%97%B6+seo", "%E5%B0%8F%E6%97%B6%20seo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormEncode(c.in), c.form) << "input: " << c.in;
    EXPECT_EQ(PercentEncode(c.in), c.percent) << "input: " << c.in;
  }
}

// Every byte value: copied, "+" (form only) or "%" and exactly two upper-case hex digits.
TEST(Encode, EveryByteValue) {
  const std::string form_safe = "!$'()*-.@_";
  const std::string percent_safe = "_-.*@";
  for (int b = 0; b < 256; ++b) {
    std::string in(1, static_cast<char>(b));
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", b);
    bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    std::string want_form = b == ' ' ? "+"
                            : (alnum || form_safe.find(static_cast<char>(b)) != std::string::npos)
                                ? in
                                : std::string(escaped);
    std::string want_percent =
        (alnum || percent_safe.find(static_cast<char>(b)) != std::string::npos)
            ? in
            : std::string(escaped);
    EXPECT_EQ(FormEncode(in), want_form) << "byte " << b;
    EXPECT_EQ(PercentEncode(in), want_percent) << "byte " << b;
  }
}

// urllib.parse is an independent encoder. With the same safe sets it agrees with ours on
// every byte except "~", which Python (RFC 3986) always leaves unescaped and the client
// escapes as "%7E". The check tolerates exactly that difference and nothing else.
TEST(Encode, AgreesWithPythonUrllibExceptTilde) {
  if (!testing::HavePython3()) GTEST_SKIP() << "python3 is not available";
  std::vector<std::string> inputs;
  for (int b = 0; b < 256; ++b) inputs.emplace_back(1, static_cast<char>(b));
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  inputs.push_back(all);
  inputs.push_back(GbkToUtf8(Gbk("百度 推广+优化 seo~100%")));
  inputs.push_back("a b~c");

  std::string request;
  for (const auto& in : inputs) request += seo5::ToHex(in) + "\n";
  auto reply = testing::RunPythonTool("urlquote.py", request);
  ASSERT_TRUE(reply.has_value()) << "tests/tools/urlquote.py failed";
  auto lines = SplitFields(*reply, "\n");
  ASSERT_EQ(lines.size(), inputs.size() + 1);  // the last line ends with "\n"

  for (size_t i = 0; i < inputs.size(); ++i) {
    auto fields = SplitFields(lines[i], "\t");
    ASSERT_EQ(fields.size(), 2u) << lines[i];
    std::string py_form = fields[0], py_percent = fields[1];
    // Python's only departure: "~" unescaped where the client writes %7E.
    std::string ours_form = FormEncode(inputs[i]);
    std::string ours_percent = PercentEncode(inputs[i]);
    std::string form_tilde = ours_form, percent_tilde = ours_percent;
    for (auto* s : {&form_tilde, &percent_tilde})
      for (size_t at; (at = s->find("%7E")) != std::string::npos;) s->replace(at, 3, "~");
    EXPECT_EQ(form_tilde, py_form) << "input hex " << seo5::ToHex(inputs[i]);
    EXPECT_EQ(percent_tilde, py_percent) << "input hex " << seo5::ToHex(inputs[i]);
    if (inputs[i] == "~") {
      EXPECT_EQ(ours_form, "%7E");
      EXPECT_EQ(py_form, "~");
    }
  }
}

}  // namespace
}  // namespace seo5
