// The finders and the lister over real sockets against an engine that serves the real
// result pages saved beside the project (real_pages.h) as the engine serves them: the same
// page for every `pn` (its answer past its last result repeats its first page), and its
// redirector answering every link with an address of its own. Each operation the client
// offers (the rank of the console and the batch, the paged rank of rerank and the account
// job, the list of top and the console) must agree with what a person reads on the page.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "config/config.h"
#include "platform/progress.h"
#include "platform/stop.h"
#include "real_pages.h"
#include "search/lister.h"
#include "search/proxy_route.h"
#include "search/rank.h"
#include "search/site_match.h"
#include "test_server.h"
#include "text/gbk.h"
#include "text/string_grid.h"

namespace seo5 {
namespace {

using testing::RealPage;
using testing::RealPagesDir;
using testing::Source;
using testing::TruthBlock;
using testing::TruthPage;
using testing::PagesWithResults;

class RealPagesSearchTest : public ::testing::TestWithParam<TruthPage> {
 protected:
  void SetUp() override {
    std::optional<std::string> dir = RealPagesDir();
    if (!dir) GTEST_SKIP() << testing::kNoRealPages;
    page_ = RealPage(*dir, GetParam().file);
    ASSERT_FALSE(page_.empty());
    engine_.server().Get("/s", [this](const httplib::Request&, httplib::Response& res) {
      ++pages_;
      res.set_content(page_, "text/html; charset=utf-8");
    });
    engine_.server().Get("/link", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "http://behind-" + std::to_string(std::hash<std::string>()(
                                     req.get_param_value("url"))) + ".example.org/p");
    });
    engine_.Start();
    config::SetSearchHost(engine_.HostPort());
    config::SetCacheHost(engine_.HostPort());
  }
  void TearDown() override { config::ResetForTesting(); }

  std::string page_;
  std::atomic<int> pages_{0};
  testing::TestServer engine_;
};

TEST_P(RealPagesSearchTest, EveryOperationFindsWhatAPersonSees) {
  const TruthPage& truth = GetParam();
  const GbkText keyword(Gbk("关键词"));
  StopFlag never;
  FlagProgress progress(never);

  // The list: as many rows as the page shows, each block's address, learnt or named.
  StringGrid grid(3, 2);
  auto client = NewSearchClient();
  ListOutcome listed = ListTopResults(keyword, grid, *client, progress);
  ASSERT_TRUE(listed.complete);
  EXPECT_EQ(listed.rows, truth.blocks.back().number);
  std::map<int, std::string> address;
  for (const TruthBlock& block : truth.blocks) {
    std::string row = GbkToUtf8(grid.Cell(1, block.number));
    if (block.source == Source::kNamed) {
      EXPECT_EQ(row, block.address);
    } else if (block.source == Source::kRedirect) {
      EXPECT_EQ(row.rfind("http://behind-", 0), 0u) << row;
    }
    if (block.source != Source::kNoTarget) address[block.number] = row;
  }

  // Both finders rank every site the page shows at its first block.
  for (const auto& [number, shown] : address) {
    const std::string site = testing::HostOf(shown);
    int first = number;
    for (const auto& [other, other_shown] : address)
      if (other < first && MatchSite(site, other_shown) == SiteMatch::kYes) first = other;
    SCOPED_TRACE("site " + site);
    auto rank_client = NewSearchClient();
    RankResult rank = FindSiteRank(keyword, GbkText(Utf8ToGbk(site)), *rank_client);
    EXPECT_EQ(rank.outcome, RankOutcome::kFound);
    EXPECT_EQ(rank.rank, first);
    RankResult paged = FindSiteRankPaged(keyword, GbkText(Utf8ToGbk(site)), progress);
    EXPECT_EQ(paged.outcome, RankOutcome::kFound);
    EXPECT_EQ(paged.rank, first);
  }

  // A site the page does not show: not found, for the engine's second page repeats its
  // first (the end of its results).
  auto rank_client = NewSearchClient();
  RankResult absent = FindSiteRank(keyword, GbkText("www.absent.example"), *rank_client);
  EXPECT_EQ(absent.outcome, RankOutcome::kNotFound);
  RankResult paged = FindSiteRankPaged(keyword, GbkText("www.absent.example"), progress);
  EXPECT_EQ(paged.outcome, RankOutcome::kNotFound);
  EXPECT_GT(pages_.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Saved, RealPagesSearchTest, ::testing::ValuesIn(PagesWithResults()),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.file; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
}  // namespace seo5
