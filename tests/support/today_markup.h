// Result pages in the engine's markup of today, written for the tests (UTF-8, as fetched):
// organic blocks that show an address, blocks that show only a source name and link
// through the engine's redirector, and the engine's own blocks with their target in mu.
#pragma once

#include <string>
#include <vector>

namespace seo5::testing {

struct TodayResult {
  enum Kind { kShowsAddress, kSourceName, kEngineOwn };
  int number;
  Kind kind;
  std::string address;  // shown (kShowsAddress), mu (kEngineOwn), behind the link otherwise
  std::string title = "结果 <em>标题</em>";
  std::string token = "";  // the redirector's token; "" gives "T" + number
};

// The engine's redirect link of a result, on `host`.
inline std::string RedirectLink(const TodayResult& r,
                                const std::string& host = "www.baidu.com") {
  return "http://" + host + "/link?url=" + (r.token.empty() ? "T" + std::to_string(r.number)
                                                             : r.token);
}

// One block; attributes in a different order for each kind, with others between them.
inline std::string TodayBlock(const TodayResult& r, const std::string& host = "www.baidu.com") {
  std::string n = std::to_string(r.number);
  std::string link = RedirectLink(r, host);
  std::string title = "<h3 class=\"t c-title\"><a href=\"" + link + "\" target=\"_blank\">" +
                      r.title + "</a></h3>";
  std::string abstract = "<div class=\"c-abstract\">摘要 &amp; 说明</div>";
  switch (r.kind) {
    case TodayResult::kShowsAddress:
      return "<div class=\"result c-container xpath-log\" id=\"" + n +
             "\" srcid=\"1599\" tpl=\"se_com_default\" data-click='{\"rsv_bdr\":\"0\"}'>" + title +
             abstract + "<div class=\"f13 se_st_footer\"><a target=\"_blank\" href=\"" + link +
             "\" class=\"c-showurl c-color-gray\" style=\"text-decoration:none;\">" + r.address +
             "</a></div></div>\n";
    case TodayResult::kSourceName:
      return "<div data-tools='{\"title\":\"x\",\"url\":\"" + link +
             "\"}' class=\"result c-container new-pmd\" tpl=\"se_com_default\" id=\"" + n + "\">" +
             title + abstract +
             "<div class=\"f13\"><span class=\"c-showurl c-color-gray\">知乎</span></div></div>\n";
    case TodayResult::kEngineOwn:
      return "<div class=\"result-op c-container xpath-log\" srcid=\"51\" id=\"" + n +
             "\" tpl=\"bk_polysemy\" mu=\"" + r.address + "\">" + title + abstract + "</div>\n";
  }
  return {};
}

inline std::string TodayPage(const std::vector<TodayResult>& results,
                             const std::string& host = "www.baidu.com") {
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>kw_百度搜索</title></head>"
      "<body><div id=\"wrapper\"><div id=\"content_left\">\n";
  for (const TodayResult& r : results) page += TodayBlock(r, host);
  return page + "</div><div id=\"page\"><a href=\"/s?wd=kw&pn=50\">下一页</a></div></div>"
                "</body></html>\n";
}

// Results `first`..`last` that show addresses "www.rN.com/", except those in `special`.
inline std::vector<TodayResult> TodayResults(int first, int last,
                                             const std::vector<TodayResult>& special = {}) {
  std::vector<TodayResult> results;
  for (int n = first; n <= last; ++n) {
    TodayResult plain{n, TodayResult::kShowsAddress, "www.r" + std::to_string(n) + ".com/"};
    for (const TodayResult& s : special)
      if (s.number == n) plain = s;
    results.push_back(plain);
  }
  return results;
}

}  // namespace seo5::testing
