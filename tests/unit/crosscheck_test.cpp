// The pattern layer against an independent backtracking engine: Python's `re` on bytes
// with DOTALL, on generated pages built from the pieces the patterns look for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "text/hex.h"
#include "platform/pcre2/pcre2_pattern.h"
#include "python_peer.h"
#include "search/pattern.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

struct Request {
  char kind;  // 'F' RegexFirst, 'R' RegexReplaceAll, 'S' StripTags
  std::string pattern, input, extra;
  int result_number = 0;  // for per-result patterns: also asked through a MarkerIndex
};

std::string Hex(const std::string& bytes) { return bytes.empty() ? "-" : ToHex(bytes); }

std::string Answer(const Request& r) {
  switch (r.kind) {
    case 'F':
      return RegexFirst(r.input, r.extra, r.pattern);
    case 'R':
      return RegexReplaceAll(r.pattern, r.input, r.extra);
    default:
      return StripTags(r.input);
  }
}

// Random texts over the pieces of a result page, so that markers, links, display lines
// and dates meet in many orders and distances. Half the inputs are plain piece soup; the
// other half string together result-like blocks whose parts are dropped or disturbed at
// random, so that the row patterns match often and fail in many near-miss ways.
std::vector<std::string> GeneratedInputs() {
  const std::vector<std::string> pieces = {
      "id=\"",
      "1",
      "2",
      "12",
      "\"",
      "<",
      ">",
      "a",
      "</a>",
      "\n",
      "class=\"g\">",
      "2026-1-5",
      "2026-12-01",
      " ",
      "  ",
      "href=\"http://",
      "x.com/p",
      "h/",
      "c.h/q",
      "3" + Gbk("小时"),
      Gbk("标题"),
      "<em>",
      "</em>",
      "<font color=\"red\">",
      "</font>",
      "<b>",
      "</b>",
      "<div class=\"c\">",
      "</div>",
      "<p s=1>",
      "<br>",
      "data-click=\"{x}\"",
      "mu=\"http://h/",
      "<h3 class=\"t\">",
      "</h3>",
      "\r\n",
      "\xff",
      std::string(1, '\0'),
  };
  const std::vector<std::string> ids = {"1", "2", "12", "100"};
  const std::vector<std::string> dates = {"2026-12-01",      "2026-1-5", "12" + Gbk("小时"),
                                          "3" + Gbk("小时"), "2026-1",   "yesterday"};
  std::mt19937 rng(20261211);  // fixed seed: the same inputs on every run
  auto pick = [&](const std::vector<std::string>& list) { return list[rng() % list.size()]; };
  auto chance = [&](unsigned percent) { return rng() % 100 < percent; };
  std::vector<std::string> inputs;
  for (int i = 0; i < 400; ++i) {
    std::string text;
    size_t count = 1 + rng() % (i < 300 ? 60 : 400);
    for (size_t k = 0; k < count; ++k) text += pick(pieces);
    inputs.push_back(text);
  }
  for (int i = 0; i < 400; ++i) {
    std::string text;
    size_t blocks = 1 + rng() % 6;
    for (size_t b = 0; b < blocks; ++b) {
      std::vector<std::string> parts = {
          "<table class=\"result\" id=\"" + pick(ids) + "\"",
          std::string(rng() % 120, 'x'),
          "><a href=\"http://" + pick({"h", "c.h", "x.com"}) + "/l?" + pick(ids) + "\" t>",
          pick({Gbk("标题"), "title", "T>t"}),
          "</a>",
          pick({"abstract ", Gbk("摘要") + "\n", std::string(rng() % 1200, 'y')}),
          pick({"<span class=\"g\">", "class=\"g\">", "<i class=\"g\">"}),
          pick({"www.a.com/", "b.cn/x", "c.h/q"}),
          std::string(rng() % 3, ' '),
          pick(dates),
          "</span>\n",
      };
      for (const auto& part : parts) {
        if (chance(90)) text += part;
        if (chance(10)) text += pick(pieces);
      }
    }
    inputs.push_back(text);
  }
  return inputs;
}

std::vector<Request> Requests() {
  const std::vector<std::string> templates = {"$1|$2|$3", "\\[$0\\]$9", "$", "\\"};
  std::vector<Request> requests;
  for (const auto& input : GeneratedInputs()) {
    for (int n : {1, 2, 12}) requests.push_back({'F', ResultRowPattern(n), input, "$1|$2|$3", n});
    for (int n : {1, 2}) requests.push_back({'F', WideRowPattern(n), input, "$1|$2|$3", n});
    requests.push_back({'R', TagStripPattern(), input, ""});
    requests.push_back({'R', FontStripPattern(), input, ""});
    requests.push_back({'R', LinkStripPattern("h", "c.h"), input, ""});
    requests.push_back({'R', "x*", input, "-"});
    requests.push_back({'S', "", input, ""});
    requests.push_back({'F', "(<)([^>]*)>|(class)", input, templates[input.size() % 4]});
    requests.push_back({'F', "(a)?(</a>)", input, "$1/$2/$0"});
  }
  return requests;
}

TEST(CrossCheck, PatternLayerAgreesWithPythonRe) {
  if (!testing::HavePython3()) GTEST_SKIP() << "python3 is not available";
  std::vector<Request> requests = Requests();
  std::string wire;
  for (const auto& r : requests)
    wire += std::string(1, r.kind) + "\t" + Hex(r.pattern) + "\t" + Hex(r.input) + "\t" +
            Hex(r.extra) + "\n";
  auto reply = testing::RunPythonTool("re_peer.py", wire);
  ASSERT_TRUE(reply.has_value()) << "tests/tools/re_peer.py failed";
  auto lines = SplitFields(*reply, "\n");
  ASSERT_EQ(lines.size(), requests.size() + 1);

  bool saved = pcre2::JitEnabled();
  for (bool jit : {true, false}) {
    if (jit && !pcre2::JitAvailable()) continue;
    pcre2::SetJitEnabled(jit);
    int mismatches = 0, row_matches = 0, wide_matches = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
      std::string ours = Hex(Answer(requests[i]));
      if (ours != "-" && requests[i].pattern.find("{1,110}") != std::string::npos) ++row_matches;
      if (ours != "-" && requests[i].pattern.find("{1,1700}") != std::string::npos) ++wide_matches;
      if (const Request& r = requests[i]; r.result_number > 0) {
        std::string indexed = MarkerIndex(r.input).First(r.result_number, r.extra, r.pattern);
        if (Hex(indexed) != lines[i] && ++mismatches <= 5)
          ADD_FAILURE() << "marker index: request " << i << "\nindexed " << Hex(indexed)
                        << "\npython  " << lines[i];
      }
      if (ours != lines[i] && ++mismatches <= 5)
        ADD_FAILURE() << (jit ? "JIT" : "interpreter") << ": request " << i << " kind "
                      << requests[i].kind << "\npattern " << requests[i].pattern << "\ninput hex "
                      << Hex(requests[i].input) << "\nours   " << ours << "\npython " << lines[i];
    }
    EXPECT_EQ(mismatches, 0) << (jit ? "JIT" : "interpreter");
    // The generated inputs must exercise matches of the row patterns, not only misses.
    EXPECT_GT(row_matches, 0);
    EXPECT_GT(wide_matches, 0);
    std::printf("%s: %d row and %d wide matches among %zu requests\n", jit ? "JIT" : "interpreter",
                row_matches, wide_matches, requests.size());
  }
  pcre2::SetJitEnabled(saved);
}

}  // namespace
}  // namespace seo5
