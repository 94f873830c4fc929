#include "console/statistics_command.h"

#include <optional>
#include <stdexcept>

#include "search/clicks.h"
#include "text/fields.h"

namespace seo5 {

std::string RunKeywordStatistics(Page& page, const std::string& rank_text,
                                 const std::string& value_text) {
  std::optional<int32_t> rank = ParseInt32(rank_text);
  if (!rank) throw std::invalid_argument(NotAnIntegerMessage(rank_text));
  // A rank outside the click table goes in as the page holds it; the estimate knows
  // what to make of it.
  std::string estimate = ClickEstimate(value_text, *rank);
  page.SetElementValue("DayNum", GbkText(estimate));
  return "daily clicks " + estimate;
}

}  // namespace seo5
