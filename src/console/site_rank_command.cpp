/*
 * Looks up a site's rank for a keyword on a worker while the UI keeps handling events. It then
 * either writes the rank into FirstPM or shows why it could not look. The checks run in order:
 * stop, then an unreadable page, then proxy trouble, then any other failure. Only a measured
 * result is written.
 */
#include "console/site_rank_command.h"

#include <memory>

#include "console/messages.h"
#include "platform/beside_ui.h"
#include "platform/http_client.h"
#include "search/proxy_route.h"
#include "search/rank.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {

std::string RunSuggestionSiteRank(Page& page, Ui& ui, const StopFlag& stop,
                                  const std::string& keyword, const std::string& site) {
  if (Trim(keyword).empty() || Trim(site).empty()) {
    ShowError(ui, GbkText(Gbk("关键词和网址填写不完整!")));
    return "keyword or site missing";
  }
  RankResult result;
  std::string proxy_trouble;
  RunBesideUi(ui, [&] {
    std::unique_ptr<HttpClient> client = NewSearchClient();
    client->SetStopFlag(&stop);
    result = FindSiteRank(GbkText(keyword), GbkText(site), *client);
    proxy_trouble = ProxyTroubleOf(*client);
  });
  // The window is closing: the view may be gone by the time a write would land.
  if (stop.stopped()) return "stopped, nothing written";
  // Checked first, so a page that arrived but could not be read is not blamed on the proxy or the
  // network.
  if (!result.measured() && result.unreadable) {
    ShowError(ui, GbkText(Gbk("百度结果页无法读取，可能已改版，排名未查到!")));
    return "could not look (a result page could not be read), FirstPM left as it was";
  }
  if (!result.measured() && !proxy_trouble.empty()) {
    ShowError(ui, GbkText(Gbk("无法获取百度搜索结果，排名未查到：") + proxy_trouble +
                          Gbk("，请检查代理后再试!")));
    return "could not look (" + GbkToUtf8(proxy_trouble) + "), FirstPM left as it was";
  }
  if (!result.measured()) {
    ShowError(ui, GbkText(Gbk("无法获取百度搜索结果，排名未查到，请检查网络后再试!")));
    return "could not look, FirstPM left as it was";
  }
  // A site that was looked for and not found also reaches here, and writes "0".
  page.SetElementValue("FirstPM", GbkText(result.Text()));
  return "rank " + result.Text() +
         (result.outcome == RankOutcome::kFound ? " (found)" : " (not found)");
}

}  // namespace seo5
