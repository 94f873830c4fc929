// Ranks and lists on pages of today's markup, with the redirector played by a table:
// which blocks a rank needs resolved, when it must say "could not look", and what the
// list shows.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "search/result_page.h"
#include "text/gbk.h"
#include "text/string_grid.h"
#include "today_markup.h"

namespace seo5 {
namespace {

using testing::RedirectLink;
using testing::TodayPage;
using testing::TodayResult;
using testing::TodayResults;

// Answers from a table; a link not in it stays unresolved. Records what was asked.
class TableResolver final : public LinkResolver {
 public:
  std::map<std::string, ResolvedLink> answers;
  std::vector<std::string> asked;
  ResolvedLink Resolve(const std::string& link) override {
    asked.push_back(link);
    auto it = answers.find(link);
    return it == answers.end() ? ResolvedLink{} : it->second;
  }
};

using Bodies = std::vector<std::optional<std::string>>;

TodayResult Source(int n, const std::string& target) {
  return {n, TodayResult::kSourceName, target};
}

// Four pages of 50, every source-name block's target in the resolver's table.
struct Engine {
  explicit Engine(std::vector<TodayResult> placed = {}) : special(std::move(placed)) {}
  std::vector<TodayResult> special;
  TableResolver resolver;
  Bodies Pages(int pages = 4) {
    Bodies bodies;
    for (int p = 0; p < pages; ++p)
      bodies.push_back(TodayPage(TodayResults(50 * p + 1, 50 * p + 50, special)));
    for (const TodayResult& r : special)
      if (r.kind == TodayResult::kSourceName)
        resolver.answers[RedirectLink(r)] = {ResolveOutcome::kResolved, r.address};
    return bodies;
  }
};

TEST(TodayRank, FindsTheSiteByAnyOfItsAddressSources) {
  struct Case {
    const char* name;
    std::vector<TodayResult> special;
    const char* site;
    RankOutcome outcome;
    int rank;
    int resolutions;
  } cases[] = {
      {"shownAddress", {}, "www.r37.com", RankOutcome::kFound, 37, 0},
      {"shownWithSchemeAndCase", {}, "HTTP://WWW.R120.COM/", RankOutcome::kFound, 120, 0},
      {"engineOwnMu",
       {{3, TodayResult::kEngineOwn, "https://baike.baidu.com/item/x"}},
       "baike.baidu.com",
       RankOutcome::kFound,
       3,
       0},
      // Only the blocks before the match that name no address are resolved.
      {"behindTheRedirector",
       {Source(2, "https://zhuanlan.zhihu.com/p/1"), Source(60, "http://www.python.org/about/"),
        Source(70, "http://never.asked/")},
       "www.python.org",
       RankOutcome::kFound,
       60,
       2},
      {"sitePathAtABoundary",
       {Source(5, "http://www.a.com/blogger/1"), Source(9, "http://www.a.com/blog/2")},
       "www.a.com/blog",
       RankOutcome::kFound,
       9,
       2},
      {"notAmong200", {Source(10, "http://x.cn/")}, "www.python.org", RankOutcome::kNotFound, 0, 1},
      {"a201stIsNotCounted", {}, "www.r201.com", RankOutcome::kNotFound, 0, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine{c.special};
    Bodies bodies = engine.Pages();
    RankResult r = FindRankInPages(bodies, c.site, &engine.resolver);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.rank, c.rank);
    EXPECT_EQ(r.resolutions, c.resolutions);
    EXPECT_EQ(static_cast<int>(engine.resolver.asked.size()), c.resolutions);
    EXPECT_FALSE(r.unreadable);
    // The paged finder's search of each page agrees.
    PageChain chain;
    std::optional<int> paged;
    int resolutions = 0;
    for (int p = 0; p < 4 && (!paged || *paged == 0); ++p) {
      ResultPage page = chain.Read(bodies[p], p);
      TodayRank today = FindRankOnTodayPage(page, p, c.site, &engine.resolver, resolutions);
      ASSERT_TRUE(today.decided);
      paged = today.rank;
    }
    EXPECT_EQ(paged.value_or(-1), c.rank);
  }
}

TEST(TodayRank, WhatCannotBeDecidedIsCouldNotLook) {
  struct Case {
    const char* name;
    std::vector<TodayResult> special;
    std::map<std::string, ResolvedLink> answers;  // replace the engine's for these links
    bool with_resolver;
    RankOutcome outcome;
    bool blocked;
  } cases[] = {
      // A block before the site's whose address cannot be learnt: it may be the site.
      {"unresolvedBeforeTheSite",
       {Source(4, "http://x.cn/")},
       {{"http://www.baidu.com/link?url=T4", {}}},
       true,
       RankOutcome::kCouldNotLook,
       false},
      {"noResolver", {Source(4, "http://x.cn/")}, {}, false, RankOutcome::kCouldNotLook, false},
      {"verificationAnswer",
       {Source(4, "http://x.cn/")},
       {{"http://www.baidu.com/link?url=T4", {ResolveOutcome::kVerification, ""}}},
       true,
       RankOutcome::kCouldNotLook,
       true},
      // After the site's block, nothing more is asked.
      {"unresolvedAfterTheSite",
       {Source(90, "http://x.cn/")},
       {{"http://www.baidu.com/link?url=T90", {}}},
       true,
       RankOutcome::kFound,
       false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine{c.special};
    Bodies bodies = engine.Pages();
    for (auto& [link, answer] : c.answers) engine.resolver.answers[link] = answer;
    RankResult r =
        FindRankInPages(bodies, "www.r80.com", c.with_resolver ? &engine.resolver : nullptr);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.rank, c.outcome == RankOutcome::kFound ? 80 : 0);
    EXPECT_EQ(r.blocked, c.blocked);
  }
}

TEST(TodayRank, UnreadablePagesAreCouldNotLookNeverNotFound) {
  const std::string unknown = "<div class=\"c-result\" id=\"51\">a markup no reader knows</div>";
  Engine engine;
  Bodies full = engine.Pages();
  struct Case {
    const char* name;
    Bodies bodies;
    RankOutcome outcome;
    bool unreadable;
  } cases[] = {
      {"firstPageUnknown", {unknown, full[1], full[2], full[3]}, RankOutcome::kCouldNotLook, true},
      // Earlier pages without the site do not make a later unreadable page "not found".
      {"laterPageUnknown", {full[0], unknown, full[2], full[3]}, RankOutcome::kCouldNotLook, true},
      {"emptyBody", {full[0], std::string(), full[2], full[3]}, RankOutcome::kCouldNotLook, true},
      // A short page ends what the engine holds: the pages after it are not needed.
      {"afterAShortPage",
       {TodayPage(TodayResults(1, 30)), unknown, unknown, unknown},
       RankOutcome::kNotFound,
       false},
      {"failedIsNotUnreadable", {full[0], std::nullopt, full[2], full[3]},
       RankOutcome::kCouldNotLook, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RankResult r = FindRankInPages(c.bodies, "www.absent.com", &engine.resolver);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.unreadable, c.unreadable);
  }
  // Found before the unreadable page: found.
  RankResult r = FindRankInPages({full[0], unknown, unknown, unknown}, "www.r7.com", nullptr);
  EXPECT_EQ(r.outcome, RankOutcome::kFound);
  EXPECT_FALSE(r.unreadable);
}

TEST(TodayList, RowsFromTodaysBlocks) {
  Engine engine({Source(2, "https://zhuanlan.zhihu.com/p/1"),
                 {3, TodayResult::kEngineOwn, "https://baike.baidu.com/item/x", "百科"},
                 {4, TodayResult::kShowsAddress, "www.runoob.com/python/python-t..."}});
  Bodies bodies = engine.Pages(2);
  StringGrid grid(3, 2);
  ListOutcome listed = ListFromPages(bodies, grid, &engine.resolver);
  EXPECT_TRUE(listed.complete);
  EXPECT_EQ(listed.resolutions, 1);
  ASSERT_EQ(grid.RowCount(), 101);
  EXPECT_EQ(grid.Cell(1, 1), "www.r1.com/");
  EXPECT_EQ(grid.Cell(2, 1), Gbk("结果 标题"));
  EXPECT_EQ(grid.Cell(1, 2), "https://zhuanlan.zhihu.com/p/1");
  EXPECT_EQ(grid.Cell(1, 3), "https://baike.baidu.com/item/x");
  EXPECT_EQ(grid.Cell(2, 3), Gbk("百科"));
  EXPECT_EQ(grid.Cell(1, 4), "www.runoob.com/python/python-t...");  // as the engine shows it
  EXPECT_EQ(grid.Cell(1, 100), "www.r100.com/");

  // A row whose address cannot be learnt: the list is incomplete, and no later row asks.
  engine.resolver.answers.clear();
  engine.resolver.asked.clear();
  listed = ListFromPages(bodies, grid, &engine.resolver);
  EXPECT_FALSE(listed.complete);
  EXPECT_EQ(engine.resolver.asked.size(), 1u);
  EXPECT_EQ(grid.Cell(1, 2), "");

  // An unreadable second page.
  listed = ListFromPages({bodies[0], std::string("<html>new markup</html>")}, grid, nullptr);
  EXPECT_FALSE(listed.complete);
  EXPECT_TRUE(listed.unreadable);
}

}  // namespace
}  // namespace seo5
