// The readers against the engine's real result pages of 2020-2026 (real_pages.h): every
// block read as a person reads it, the right column never read as results, and the two
// finders and the list agreeing with each other on every page.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "real_pages.h"
#include "search/redirect.h"
#include "search/result_page.h"
#include "search/site_match.h"
#include "text/gbk.h"
#include "text/string_grid.h"

namespace seo5 {
namespace {

using testing::HostOf;
using testing::RealPage;
using testing::RealPagesDir;
using testing::Source;
using testing::TruthBlock;
using testing::TruthPage;
using testing::TruthPages;

// Plays the redirector: every link leads to an address of its own, the same each time
// it is asked (the real targets are not in the pages).
class MadeUpResolver final : public LinkResolver {
 public:
  ResolvedLink Resolve(const std::string& link) override {
    ++asked;
    auto [it, added] = targets.emplace(link, "");
    if (added) it->second = "http://behind-" + std::to_string(targets.size()) + ".example.org/p";
    return {ResolveOutcome::kResolved, it->second};
  }
  std::map<std::string, std::string> targets;
  int asked = 0;
};

std::string TestName(const TruthPage& page) {
  std::string name;
  for (const char* c = page.file; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

class RealPagesTest : public ::testing::TestWithParam<TruthPage> {
 protected:
  void SetUp() override {
    std::optional<std::string> dir = RealPagesDir();
    if (!dir) GTEST_SKIP() << testing::kNoRealPages;
    body_ = RealPage(*dir, GetParam().file);
    ASSERT_FALSE(body_.empty()) << GetParam().file << " could not be read";
  }
  std::string body_;
};

TEST_P(RealPagesTest, EveryBlockReadsAsAPersonReadsIt) {
  const TruthPage& truth = GetParam();
  ResultPage page = ReadResultPage(body_, 0, true);
  ASSERT_EQ(page.kind, truth.kind);
  if (truth.kind != PageKind::kRead) return;
  EXPECT_EQ(page.reader, PageReader::kToday);
  ASSERT_EQ(page.today.size(), truth.blocks.size());
  for (size_t i = 0; i < truth.blocks.size(); ++i) {
    const TruthBlock& want = truth.blocks[i];
    const ResultBlock& got = page.today[i];
    SCOPED_TRACE("result " + std::to_string(want.number));
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(GbkToUtf8(got.title), want.title);
    EXPECT_EQ(GbkToUtf8(got.KnownAddress()), want.address);
    EXPECT_EQ(got.NamesNoTarget(), want.source == Source::kNoTarget);
    if (want.source == Source::kRedirect) {
      EXPECT_TRUE(IsRedirectLink(got.link)) << got.link;
    }
    // No icon-font glyph survives as a stand-in character.
    EXPECT_EQ(GbkToUtf8(got.title).find('?') != std::string::npos,
              std::string(want.title).find('?') != std::string::npos);
  }
  std::vector<int> outside;
  for (const SkippedBlock& skipped : page.skipped)
    if (skipped.reason == SkipReason::kOutsideLeftColumn) outside.push_back(skipped.number);
  EXPECT_EQ(outside, truth.right_column);
}

INSTANTIATE_TEST_SUITE_P(Saved, RealPagesTest, ::testing::ValuesIn(TruthPages()),
                         [](const auto& info) { return TestName(info.param); });

class RealPagesAgreementTest : public RealPagesTest {};

// For every site a page shows, the two finders' searches and the list say the same: the
// number of the first block that is the site, resolving what only a redirect names.
TEST_P(RealPagesAgreementTest, TheFindersAndTheListAgree) {
  const TruthPage& truth = GetParam();
  MadeUpResolver resolver;
  StringGrid grid(3, 2);
  ListOutcome listed = ListFromPages({body_}, grid, &resolver);
  ASSERT_TRUE(listed.complete);
  EXPECT_EQ(listed.rows, truth.blocks.back().number);
  // Each block's address: named by the page, or what the list learnt behind its link.
  std::map<int, std::string> address;
  for (const TruthBlock& block : truth.blocks) {
    std::string row = GbkToUtf8(grid.Cell(1, block.number));
    EXPECT_EQ(GbkToUtf8(grid.Cell(2, block.number)), block.title) << block.number;
    switch (block.source) {
      case Source::kNamed:
        EXPECT_EQ(row, block.address) << block.number;
        break;
      case Source::kNoTarget:
        EXPECT_EQ(row, "") << block.number;
        break;
      case Source::kRedirect:
        EXPECT_EQ(row.rfind("http://behind-", 0), 0u) << row;
        break;
    }
    if (block.source != Source::kNoTarget) address[block.number] = row;
  }
  for (const auto& [number, shown] : address) {
    const std::string site = HostOf(shown);
    int first = number;
    for (const auto& [other, other_shown] : address)
      if (other < first && MatchSite(site, other_shown) == SiteMatch::kYes) first = other;
    SCOPED_TRACE("site " + site + " shown at " + std::to_string(number));

    RankResult wide = FindRankInPages({body_}, Utf8ToGbk(site), &resolver);
    EXPECT_EQ(wide.outcome, RankOutcome::kFound);
    EXPECT_EQ(wide.rank, first);

    PageChain chain;
    ResultPage page = chain.Read(body_, 0);
    int resolutions = 0;
    TodayRank paged = FindRankOnTodayPage(page, 0, Utf8ToGbk(site), &resolver, resolutions);
    EXPECT_TRUE(paged.decided);
    EXPECT_EQ(paged.rank, first);
  }
  // A site the page does not show is not found: every block was read.
  RankResult absent = FindRankInPages({body_}, "www.not-on-this-page.example", &resolver);
  EXPECT_EQ(absent.outcome, RankOutcome::kNotFound);
}

INSTANTIATE_TEST_SUITE_P(Saved, RealPagesAgreementTest, ::testing::ValuesIn(testing::PagesWithResults()),
                         [](const auto& info) { return TestName(info.param); });

TEST(RealPages, TheRightColumnsHotListIsNoResult) {
  std::optional<std::string> dir = RealPagesDir();
  if (!dir) GTEST_SKIP() << testing::kNoRealPages;
  // The 2022 page numbers its hot list 1 and 2 in the right column, ahead of the left.
  std::string body = RealPage(*dir, "set2-2020-2025/wc2022-web.html");
  MadeUpResolver resolver;
  RankResult hot = FindRankInPages({body}, "top.baidu.com", &resolver);
  EXPECT_EQ(hot.outcome, RankOutcome::kNotFound);
  EXPECT_EQ(hot.rank, 0);
  StringGrid grid(3, 2);
  ASSERT_TRUE(ListFromPages({body}, grid, &resolver).complete);
  for (int n = 1; n <= 2; ++n) EXPECT_EQ(HostOf(GbkToUtf8(grid.Cell(1, n))).find("top.baidu"),
                                         std::string::npos);
  // The first result, the engine's news card, has its real target behind the redirect.
  EXPECT_EQ(GbkToUtf8(grid.Cell(1, 1)).rfind("http://behind-", 0), 0u) << grid.Cell(1, 1);
  EXPECT_EQ(GbkToUtf8(grid.Cell(2, 1)), "荷兰阿根廷场上爆发冲突");
}

TEST(RealPages, ThePageTheEngineRepeatsPastItsResultsEndsThem) {
  std::optional<std::string> dir = RealPagesDir();
  if (!dir) GTEST_SKIP() << testing::kNoRealPages;
  // The engine's answer to a page beyond its six results: the same six, numbered 1..6.
  std::string first = RealPage(*dir, "set2-2020-2025/heiren2025-news-pn0.html");
  std::string again = RealPage(*dir, "set2-2020-2025/heiren2025-news-pn10.html");
  ResultPage page = ReadResultPage(again, 1, true);
  EXPECT_EQ(page.kind, PageKind::kNoResults);
  EXPECT_TRUE(page.repeats_earlier);
  EXPECT_TRUE(page.seen);
  EXPECT_FALSE(page.full);

  MadeUpResolver resolver;
  RankResult found = FindRankInPages({first, again}, "www.jfdaily.com", &resolver);
  EXPECT_EQ(found.outcome, RankOutcome::kFound);
  EXPECT_EQ(found.rank, 4);
  RankResult absent = FindRankInPages({first, again}, "www.absent.example", &resolver);
  EXPECT_EQ(absent.outcome, RankOutcome::kNotFound);
  StringGrid grid(3, 2);
  ListOutcome listed = ListFromPages({first, again}, grid, &resolver);
  EXPECT_TRUE(listed.complete);
  EXPECT_EQ(listed.rows, 6);
  for (int n = 7; n <= 100; ++n) EXPECT_EQ(grid.Cell(1, n), "") << n;
}

}  // namespace
}  // namespace seo5
