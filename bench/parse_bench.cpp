// CPU cost of FindSiteRank's parse step on four 100 KB result pages (already converted to
// GBK): remove the font markup, then take the display text of results 1..200 with the
// per-result pattern, trimmed. Runs with the PCRE2 JIT and with the interpreter, then
// compares against the same work done by Python's `re` (bench/parse_peer.py) on the same
// pages and prints the speed ratio. The values of both must agree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "short_run.h"
#include "text/hex.h"
#include "platform/pcre2/pcre2_pattern.h"
#include "search/pattern.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace {

using seo5::Gbk;

constexpr int kPages = 4;
constexpr int kPerPage = 50;

// A value as the Python peer prints it: lower-case hex, and "-" for the empty value.
std::string PeerHex(const std::string& value) {
  return value.empty() ? "-" : seo5::ToHex(value);
}

// One result block in the engine's markup after conversion to GBK: the marker on a
// table, the title link, an abstract with highlight markup, the display line (display
// URL, blanks, date or hour count) and the cached-copy link.
std::string Block(int n, std::mt19937& rng) {
  static const std::vector<std::string> words = {
      Gbk("本站提供最新最全的相关信息，欢迎广大用户前来咨询了解。"),
      Gbk("多年行业经验，专业团队为您服务，品质保证，价格合理。"),
      Gbk("详细介绍了相关知识，包括基本概念、使用方法和注意事项等内容。"),
      Gbk("用户评价良好，服务周到，覆盖全国主要城市，欢迎来电洽谈。")};
  std::string id = std::to_string(n);
  std::string site = "www.site" + id + ".com/" + (n % 3 ? "" : "news/");
  std::string when =
      n % 10 == 7 ? std::to_string(1 + rng() % 23) + Gbk("小时前")
                  : "2026-" + std::to_string(1 + rng() % 12) + "-" + std::to_string(1 + rng() % 28);
  std::string out =
      "<table cellpadding=\"0\" cellspacing=\"0\" class=\"result\" id=\"" + id +
      "\" mu=\"http://www.baidu.com/link?url=" + id +
      "x9Kq\" data-click=\"{'rsv_bdr':'0','p5':" + id +
      "}\"><tr><td class=\"f\">\n<h3 class=\"t\"><a data-click=\"{'F':'778717EA','T':" + id +
      "}\" href=\"http://www.baidu.com/link?url=AbC" + id + "\" target=\"_blank\">" + Gbk("手机") +
      " <em>" + Gbk("价格") + "</em> " + Gbk("大全") +
      "</a></h3>\n<font size=\"-1\"><font color=\"#CC0000\">" + Gbk("手机") + "</font>";
  for (int k = 0; k < 6; ++k) out += words[rng() % words.size()];
  out += "<br><span class=\"g\">" + site + std::string(1 + rng() % 2, ' ') + when +
         " </span> - <a href=\"http://cache.baidu.com/c?m=" + id +
         "&amp;p=1\" target=\"_blank\" class=\"m\">" + Gbk("百度快照") + "</a></font><br>\n" +
         "</td></tr></table>\n<div class=\"c-recommend\">";
  while (out.size() < 2000)
    out += "<span class=\"c-gap-right\">" + words[rng() % words.size()] + "</span>";
  return out + "</div>\n";
}

std::vector<std::string> Pages() {
  std::mt19937 rng(42);
  std::vector<std::string> pages;
  for (int p = 0; p < kPages; ++p) {
    std::string page = "<!DOCTYPE html>\n<html><head><title>" + Gbk("手机价格_百度搜索") +
                       "</title></head><body><div id=\"wrapper\">\n";
    for (int i = 1; i <= kPerPage; ++i) page += Block(p * kPerPage + i, rng);
    page += "</div></body></html>\n";
    pages.push_back(page);
  }
  return pages;
}

const std::string& JoinedText() {
  static const std::string text = [] {
    std::string joined;
    for (const auto& page : Pages()) joined += page;
    return joined;
  }();
  return text;
}

// The steps of FindRankInPages, keeping every value instead of stopping at the site.
std::vector<std::string> ParseStep(const std::string& pages) {
  std::string text = seo5::RegexReplaceAll(seo5::FontStripPattern(), pages, "");
  seo5::MarkerIndex index(text);
  std::vector<std::string> values;
  for (int n = 1; n <= kPages * kPerPage; ++n)
    values.push_back(seo5::Trim(index.First(n, "$3", seo5::WideRowPattern(n))));
  return values;
}

void BM_FindSiteRankParse(benchmark::State& state) {
  bool saved = seo5::pcre2::JitEnabled();
  seo5::pcre2::SetJitEnabled(state.range(0) != 0);
  const std::string& text = JoinedText();
  for (auto _ : state) benchmark::DoNotOptimize(ParseStep(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(state.range(0) ? "jit" : "interpreter");
  seo5::pcre2::SetJitEnabled(saved);
}
BENCHMARK(BM_FindSiteRankParse)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

double BestSeconds(int repeats) {
  double best = 1e9;
  for (int i = 0; i < repeats; ++i) {
    auto begin = std::chrono::steady_clock::now();
    auto values = ParseStep(JoinedText());
    benchmark::DoNotOptimize(values);
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  }
  return best;
}

// Runs the Python peer on the same pages; prints both times and the ratio.
int CompareWithPython() {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("seo5-parse-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto pages = Pages();
  for (int p = 0; p < kPages; ++p)
    std::ofstream(dir / ("page" + std::to_string(p) + ".txt"), std::ios::binary) << pages[p];
  {
    std::ofstream patterns(dir / "patterns.txt");
    patterns << seo5::ToHex(seo5::FontStripPattern()) << "\n";
    for (int n = 1; n <= kPages * kPerPage; ++n) patterns << seo5::ToHex(seo5::WideRowPattern(n)) << "\n";
  }
  fs::path peer = fs::path(__FILE__).parent_path() / "parse_peer.py";
  std::string command = "python3 '" + peer.string() + "' '" + dir.string() + "' " +
                        std::to_string(seo5::bench::Scaled(5, 1));
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    if (pclose(pipe) != 0) output.clear();
  }
  if (!std::getenv("SEO5_KEEP_PAGES")) fs::remove_all(dir);
  auto lines = seo5::SplitFields(output, "\n");
  if (lines.size() < 2 + kPages * kPerPage) {
    std::printf("python peer did not run (python3 missing?); no comparison\n");
    return 0;
  }
  double python_seconds = std::stod(lines[0]);

  seo5::pcre2::SetJitEnabled(true);
  auto values = ParseStep(JoinedText());
  int found = 0, disagreements = 0;
  for (int i = 0; i < kPages * kPerPage; ++i) {
    if (!values[i].empty()) ++found;
    if (PeerHex(values[i]) != lines[i + 1]) ++disagreements;
  }
  double jit_seconds = BestSeconds(seo5::bench::Scaled(20, 1));
  seo5::pcre2::SetJitEnabled(false);
  double interpreter_seconds = BestSeconds(seo5::bench::Scaled(10, 1));
  seo5::pcre2::SetJitEnabled(true);

  std::printf("\nparse step on %zu bytes (%d pages), %d of %d results with a full date\n",
              JoinedText().size(), kPages, found, kPages * kPerPage);
  std::printf("  PCRE2 JIT        %9.3f ms\n", jit_seconds * 1e3);
  std::printf("  PCRE2 interpreter%9.3f ms\n", interpreter_seconds * 1e3);
  std::printf("  Python re        %9.3f ms\n", python_seconds * 1e3);
  std::printf("  ratio Python/JIT %9.1fx, Python/interpreter %.1fx (target >= 20x)\n",
              python_seconds / jit_seconds, python_seconds / interpreter_seconds);
  std::printf("  values differing from Python: %d\n", disagreements);
  return disagreements == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return CompareWithPython();
}
