// The exact request bytes of the search operations, recorded by a raw server: request
// line, HTTP/1.1, Referer (or none), User-Agent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "raw_server.h"
#include "scripted_progress.h"
#include "search/fetch.h"
#include "search/lister.h"
#include "search/rank.h"
#include "search/suggest.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// One page for every request: each page of 50 finds its own last result on it, so every
// page reads as full and the walks go on to the next.
std::string Page() {
  std::string page = "<html><body>";
  // Each table id is the last rank of its page of 50: 50, 100, 150 and 200. Every page thus looks
  // full to both walks.
  for (int n : {50, 100, 150, 200})
    page += "<table id=\"" + std::to_string(n) +
            "\"><tr><td><h3><a href=\"http://x.cn/\">t</a></h3><font>a<br><span class=\"g\">"
            "www.other.com/ 2024-1-2 </span></font></td></tr></table>";
  return page + "</body></html>";
}

std::string Reply() {
  std::string page = Page();
  // Content-Length together with Connection: close lets the client read exactly this page and then
  // see the connection end.
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
}

class SearchWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = "127.0.0.1:" + std::to_string(server_.port());
    config::SetSearchHost(host_);
    config::SetSuggestHost(host_);
  }
  void TearDown() override { config::ResetForTesting(); }

  // The request head up to the blank line.
  std::vector<std::string> Heads() {
    std::vector<std::string> heads;
    for (const std::string& r : server_.Requests())
      heads.push_back(r.substr(0, r.find("\r\n\r\n") + 2));
    return heads;
  }
  static bool HasLine(const std::string& head, const std::string& line) {
    // The CRLF on both sides demands a whole line. The first header still matches because the
    // request line ends in CRLF.
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
  }

  // The raw server answers every request with the same reply and records the bytes of each
  // request.
  testing::RawServer server_{Reply()};
  std::string host_;
};

const char kKeyword[] = "%E5%8C%97%E4%BA%AC+%E6%97%85%E6%B8%B8";  // "北京 旅游"

TEST_F(SearchWireTest, FindSiteRank) {
  auto client = NewHttpClient();
  FindSiteRank(GbkText(Gbk("北京 旅游")), GbkText("www.site.com/"), *client);
  std::vector<std::string> heads = Heads();
  ASSERT_EQ(heads.size(), 4u);
  // The plain finder asks for four pages at pn 0, 50, 100 and 150, with usm=2. Each page's Referer
  // is the host root.
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(heads[p]);
    EXPECT_EQ(heads[p].rfind("GET /s?wd=" + std::string(kKeyword) + "&pn=" +
                                 std::to_string(50 * p) + "&rn=50&ie=utf-8&usm=2 HTTP/1.1\r\n",
                             0),
              0u);
    EXPECT_TRUE(HasLine(heads[p], "Referer: http://" + host_ + "/"));
    EXPECT_TRUE(HasLine(heads[p], std::string("User-Agent: ") + kSearchUserAgent));
  }
}

TEST_F(SearchWireTest, FindSiteRankPagedAndListTopResultsChainReferers) {
  testing::ScriptedProgress progress;
  FindSiteRankPaged(GbkText(Gbk("北京 旅游")), GbkText("www.site.com/"), progress);
  auto client = NewHttpClient();
  StringGrid grid(3, 2);
  ListTopResults(GbkText(Gbk("北京 旅游")), grid, *client, progress);
  std::vector<std::string> heads = Heads();
  // The lister reads only two pages, and its walk starts again at page 0.
  ASSERT_EQ(heads.size(), 6u);  // four pages of the finder, two of the lister
  const int pages[] = {0, 1, 2, 3, 0, 1};
  for (size_t i = 0; i < heads.size(); ++i) {
    SCOPED_TRACE(heads[i]);
    // The paged walks put rn before pn and send usm=4. This is a different query from the plain
    // finder's.
    auto url = [&](int p) {
      return "/s?wd=" + std::string(kKeyword) + "&rn=50&pn=" + std::to_string(50 * p) +
             "&ie=utf-8&usm=4";
    };
    int p = pages[i];
    EXPECT_EQ(heads[i].rfind("GET " + url(p) + " HTTP/1.1\r\n", 0), 0u);
    // A first page goes out with no Referer. Each later page names the exact URL of the page
    // before it, both in the finder and in the lister.
    if (p == 0) {
      EXPECT_EQ(heads[i].find("Referer:"), std::string::npos);
    } else {
      EXPECT_TRUE(HasLine(heads[i], "Referer: http://" + host_ + url(p - 1)));
    }
    EXPECT_TRUE(HasLine(heads[i], std::string("User-Agent: ") + kSearchUserAgent));
  }
}

TEST_F(SearchWireTest, FetchSuggestions) {
  auto client = NewHttpClient();
  (void)FetchSuggestions(*client, GbkText(Gbk("北京 旅游")));
  std::vector<std::string> heads = Heads();
  ASSERT_EQ(heads.size(), 1u);
  // The suggestion request escapes a space as %20, where the search pages above use `+`.
  EXPECT_EQ(heads[0].rfind("GET /su?wd=%E5%8C%97%E4%BA%AC%20%E6%97%85%E6%B8%B8"
                           "&p=3&cb=window.bdsug.sug&t=1303353186614 HTTP/1.1\r\n",
                           0),
            0u)
      << heads[0];
  EXPECT_TRUE(HasLine(heads[0], "Referer: http://" + host_ + "/"));
  EXPECT_TRUE(HasLine(heads[0], std::string("User-Agent: ") + kSuggestUserAgent));
  EXPECT_TRUE(HasLine(heads[0], "Content-Type: application/x-www-form-urlencoded"));
}

// The engine that blocks a client may redirect to its verification page instead of
// serving it; only such a redirect marks the page, and nothing is followed.
TEST(FetchResultPage, ARedirectToTheVerificationPageReadsAsBlocked) {
  struct Case {
    const char* name;
    std::string status_line;
    std::string location;  // "" sends no Location header
    bool to_verification;
    bool has_body;
  } cases[] = {
      {"302 to wappass", "302 Found", "https://wappass.baidu.com/static/captcha/tuxing.html?ak=1",
       true, false},
      {"301 to verify", "301 Moved Permanently", "http://verify.baidu.com/vcode?x", true, false},
      {"303 to wappass", "303 See Other", "https://wappass.baidu.com/static/captcha/a.html",
       true, false},
      {"307 to verify", "307 Temporary Redirect", "http://verify.baidu.com/vcode?x", true, false},
      {"308 to wappass", "308 Permanent Redirect", "https://wappass.baidu.com/", true, false},
      {"302 to a relative captcha path", "302 Found", "/static/captcha/tuxing.html", true, false},
      {"302 to an ordinary page", "302 Found", "http://www.baidu.com/s?wd=captcha", false, false},
      {"404 that names a captcha", "404 Not Found", "http://wappass.baidu.com/", false, false},
      {"200", "200 OK", "", false, true},
  };
  for (const Case& c : cases) {
    std::string head = "HTTP/1.1 " + c.status_line + "\r\nContent-Type: text/html\r\n";
    if (!c.location.empty()) head += "Location: " + c.location + "\r\n";
    testing::RawServer server(head + "Content-Length: " + std::to_string(Page().size()) +
                              "\r\nConnection: close\r\n\r\n" + Page());
    auto client = NewHttpClient();
    // An empty referer is passed, so the page is asked for with no chained Referer.
    Result<std::string> page = FetchResultPage(*client, server.BaseUrl() + "s?wd=a", "");
    // Only a redirect to verification gives kBlocked. The other redirects and the 404 still fail,
    // just with other codes, and only the 200 yields a body.
    EXPECT_EQ(page.status().code() == Status::Code::kBlocked, c.to_verification) << c.name;
    EXPECT_EQ(page.ok(), c.has_body) << c.name;
    // One request per case shows that no Location was ever followed.
    EXPECT_EQ(server.Requests().size(), 1u) << c.name << ": a redirect must not be followed";
  }
}

TEST(FetchResultPage, FindSiteRankStopsAtARedirectToVerification) {
  testing::RawServer server(
      "HTTP/1.1 302 Found\r\nLocation: http://wappass.baidu.com/static/captcha/tuxing.html"
      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  config::SetSearchHost("127.0.0.1:" + std::to_string(server.port()));
  auto client = NewHttpClient();
  RankResult r = FindSiteRank(GbkText(Gbk("北京旅游")), GbkText("www.target.com/"), *client);
  // Reset straight after the call, so the search host never outlives this test.
  config::ResetForTesting();
  EXPECT_TRUE(r.blocked);
  EXPECT_FALSE(r.measured());
  // A block on the first page ends the walk after that one page, and no rank is measured.
  EXPECT_EQ(r.pages_fetched, 1) << "the walk goes on past the block";
}

}  // namespace
}  // namespace seo5
