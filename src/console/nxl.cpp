/*
 * Runs the dropdown request on a worker thread, which writes the suggestions into the caller's
 * table and sets a failure flag that the UI thread reads once the worker has ended.
 */
#include "console/nxl.h"

#include <memory>
#include <vector>

#include "platform/http_client.h"
#include "search/proxy_route.h"
#include "search/suggest.h"

namespace seo5 {

Nxl::Nxl(std::string keyword, StringGrid& table, UiLoop& loop, const StopFlag& stop)
    : keyword_(std::move(keyword)), table_(table), worker_(loop, stop) {
  worker_.Start([this](const Worker::Link& link) { Execute(link); });
}

void Nxl::Execute(const Worker::Link& link) {
  try {
    std::unique_ptr<HttpClient> client = NewSearchClient();
    // The request watches the link's stop, so it ends when the work is cancelled.
    client->SetStopFlag(&link.stop());
    Result<std::vector<GbkText>> words = FetchSuggestions(*client, GbkText(keyword_));
    if (!words.ok()) {
      failed_ = true;
    } else if (!words->empty()) {
      // Row 0 holds the caption, so three words give four rows.
      table_.SetRowCount(static_cast<int>(words->size()) + 1);
      for (size_t i = 0; i < words->size(); ++i)
        table_.SetCell(0, static_cast<int>(i) + 1, (*words)[i].bytes);
    }
  } catch (...) {
    // Whatever went wrong, the caller's wait must end; it learns of the failure here.
    failed_ = true;
  }
}

}  // namespace seo5
