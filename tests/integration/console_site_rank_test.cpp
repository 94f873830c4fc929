// tmr5Timer against the sandbox search engine: found, not found, could not look.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console_engine_fixture.h"
#include "raw_server.h"
#include "search/proxy_list.h"
#include "search/proxy_pool.h"
#include "search/proxy_route.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using sandbox::Fault;

// Every test here drives the site-rank poller through the page inputs, with "FirstPM" preset to
// "old" so that a run that writes no rank is visible.
class ConsoleSiteRankTest : public testing::ConsoleEngineTest {
 protected:
  // Raises "sugsb" with the keyword in GBK, the site and the "old" marker, and clears earlier
  // boxes so each case sees only its own.
  void Request(const std::string& keyword_utf8, const std::string& site) {
    page_.AddInput("sugsb", "1");
    page_.AddInput("sugsokey", Gbk(keyword_utf8));
    page_.AddInput("sugurl", site);
    page_.AddInput("FirstPM", "old");
    ui_.boxes.clear();
    console_.Tick(Poller::kTmr5);
  }
};

TEST_F(ConsoleSiteRankTest, WritesTheRankOrZeroWhenLookedForAndNotFound) {
  struct Case {
    const char* keyword;
    const char* site;
    const char* first_pm;
  } cases[] = {
      {"北京旅游", "www.target.com/", "37"},
      {"北京旅游", "www.target.com/ ", "37"},  // the site is trimmed
      {"北京旅游", "www.elsewhere.com/", "0"},
      {"上海 酒店", "www.deep.com/", "120"},
      {"noresults", "www.target.com/", "0"},
  };
  // Ranks 37 and 120 are placed. A site not placed, or a keyword with no results, is looked for
  // and written as "0".
  engine_.Place("北京旅游", "www.target.com/", {37});
  engine_.Place("上海 酒店", "www.deep.com/", {120});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " " + c.site);
    Request(c.keyword, c.site);
    // The flag goes back to "0" after every run, whether the site was found or not.
    EXPECT_EQ(page_.value("sugsb"), "0");
    EXPECT_EQ(page_.value("FirstPM"), c.first_pm);
    EXPECT_TRUE(ui_.boxes.empty());
  }
}

TEST_F(ConsoleSiteRankTest, CouldNotLookLeavesTheRankAndSaysSo) {
  struct Case {
    const char* name;
    Fault fault;
  } cases[] = {
      {"status 500", Fault{500, false, false}},
      {"dropped", Fault{0, true, false}},
      {"verification page", Fault{0, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset clears the previous case's fault before the next one is set, so each case sees one
    // fault only.
    engine_.Reset();
    engine_.SetFault(c.fault);
    Request("北京旅游", "www.target.com/");
    // A run that could not look writes nothing, so the marker stays. Its single error box contains
    // a fixed GBK phrase that all three faults share.
    EXPECT_EQ(page_.value("FirstPM"), "old");
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
    EXPECT_EQ(ui_.boxes[0].icon, MessageIcon::kError);
    EXPECT_NE(ui_.boxes[0].text.find(Gbk("排名未查到")), std::string::npos);
  }
}

// A rank that failed because its proxy did names the proxy, not the user's network.
TEST_F(ConsoleSiteRankTest, ARankItsProxyFailedNamesTheProxy) {
  testing::RawServer garbage("nonsense\r\n\r\n");
  const std::string at = "127.0.0.1:" + std::to_string(garbage.port());
  // The proxy carries a user and password; the expected box shows the password masked as "***",
  // with the user and address kept.
  UseProxyPool(std::make_shared<ProxyPool>(*ParseProxyList("http://u:pw1@" + at),
                                           ProxyPoolPolicy{}));
  Request("北京旅游", "www.target.com/");
  UseProxyPool(nullptr);
  EXPECT_EQ(page_.value("FirstPM"), "old");
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, Gbk("无法获取百度搜索结果，排名未查到：代理 http://u:***@" + at +
                                   " 不可用，请检查代理后再试!"));
}

// A site found on page 1 is found even when a later page fails.
TEST_F(ConsoleSiteRankTest, SiteFoundBeforeAFailedPageIsFound) {
  engine_.Place("北京旅游", "www.target.com/", {12});
  // The fault is set on a later page than the one that holds rank 12; the rank already found is
  // written and no box appears.
  engine_.SetPageFault(100, Fault{500, false, false});
  Request("北京旅游", "www.target.com/");
  EXPECT_EQ(page_.value("FirstPM"), "12");
  EXPECT_TRUE(ui_.boxes.empty());
}

}  // namespace
}  // namespace seo5
