#include "console/natural_rank_command.h"

#include <memory>

#include "console/messages.h"
#include "platform/beside_ui.h"
#include "platform/http_client.h"
#include "platform/progress.h"
#include "search/lister.h"
#include "search/proxy_route.h"
#include "text/abridge.h"
#include "text/escape.h"
#include "text/fields.h"
#include "text/gbk.h"
#include "text/string_grid.h"

namespace seo5 {
namespace {

StringGrid NewWorkTable() {
  StringGrid table(4, 2);
  table.SetCell(0, 0, Gbk("序号"));
  table.SetCell(1, 0, Gbk("关键词"));  // the column holds display addresses
  table.SetCell(2, 0, Gbk("标题"));
  return table;
}

void WriteRows(Page& page, const StringGrid& table) {
  page.ShowElement("ziran20pm");
  for (int r = 1; r < table.RowCount(); ++r) {
    std::string key = "key" + std::to_string(r);
    page.SetElementHtml(key + "pm", GbkText(table.Cell(0, r)));
    // Addresses and titles come from a search page: markup in them must not become
    // markup (or script) of the console, which holds the user's session, and no size
    // of theirs may hold the console's page up.
    page.SetElementHtml(key + "url",
                        GbkText(SafeHtmlText(AbridgeGbk(table.Cell(1, r), kResultTextChars))));
    page.SetElementHtml(key + "title",
                        GbkText(SafeHtmlText(AbridgeGbk(table.Cell(2, r), kResultTextChars))));
  }
}

}  // namespace

std::string RunNaturalRankQuery(Page& page, Ui& ui, const StopFlag& stop,
                                const std::string& keyword) {
  if (Trim(keyword).empty()) {
    ShowError(ui, GbkText(Gbk("请输入关键词!")));
    return "no keyword, the panel left as it was";
  }
  StringGrid table = NewWorkTable();
  ListOutcome listed;
  std::string proxy_trouble;
  RunBesideUi(ui, [&] {
    std::unique_ptr<HttpClient> client = NewSearchClient();
    FlagProgress progress(stop);
    listed = ListTopResults(GbkText(keyword), table, *client, progress);
    proxy_trouble = ProxyTroubleOf(*client);
  });
  // The window is closing: the view may be gone by the time a write would land.
  if (stop.stopped()) return "stopped, nothing written";
  // A page no reader could read: rows without results would read as the engine's list.
  if (!listed.complete && listed.unreadable) {
    ShowError(ui, GbkText(Gbk("百度结果页无法读取，可能已改版，前100名未能列出!")));
    return "a result page could not be read, nothing written";
  }
  WriteRows(page, table);
  std::string rows = std::to_string(table.RowCount() - 1) + " rows written";
  if (!listed.complete && !proxy_trouble.empty()) {
    ShowError(ui, GbkText(Gbk("无法获取百度搜索结果，前100名未能完整列出：") + proxy_trouble +
                          Gbk("，请检查代理后再试!")));
    return "a result page could not be seen (" + GbkToUtf8(proxy_trouble) + "), " + rows +
           " with what was seen";
  }
  if (!listed.complete) {
    ShowError(ui, GbkText(Gbk("无法获取百度搜索结果，前100名未能完整列出，请检查网络后再试!")));
    return "a result page could not be seen, " + rows + " with what was seen";
  }
  return "listed, " + rows;
}

}  // namespace seo5
