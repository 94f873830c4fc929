#include "search/result_page.h"

#include <cctype>
#include <string_view>

#include "config/config.h"
#include "search/pattern.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

bool HasResultMarker(std::string_view text) {
  constexpr std::string_view kMarker = "id=\"";
  for (size_t at = text.find(kMarker); at != std::string_view::npos;
       at = text.find(kMarker, at + 1)) {
    size_t i = at + kMarker.size();
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (digits > 0 && i < text.size() && text[i] == '"') return true;
  }
  return false;
}

bool HasMarker(std::string_view text, int number) {
  return text.find("id=\"" + std::to_string(number) + "\"") != std::string_view::npos;
}

std::string_view TitleOf(std::string_view text) {
  size_t open = text.find("<title>");
  if (open == std::string_view::npos) return {};
  open += 7;
  size_t close = text.find("</title>", open);
  return text.substr(open, close == std::string_view::npos ? std::string_view::npos : close - open);
}

bool IsVerificationPage(std::string_view text) {
  static const std::string kTitle = Gbk("百度安全验证");
  return TitleOf(text).find(kTitle) != std::string_view::npos;
}

bool HasNoResultsNotice(std::string_view text) {
  static const std::string kNotice = Gbk("抱歉，没有找到与");
  return text.find(kNotice) != std::string_view::npos;
}

std::string CleanLayout(const std::string& text, SearchBudget& budget) {
  std::string cleaned = RegexReplaceAll(TagStripPattern(), text, "", budget);
  return RegexReplaceAll(LinkStripPattern(config::SearchHost(), config::CacheHost()), cleaned, "",
                         budget);
}

}  // namespace

ResultPage ReadResultPage(const std::optional<std::string>& body, int page_index, bool expected) {
  ResultPage page;
  if (!body) return page;
  std::optional<std::string> text = DecodeUtf8ToGbk(*body);
  if (!text) return page;
  if (IsVerificationPage(*text)) {
    page.verification = true;
    return page;
  }
  if (!HasResultMarker(*text) && expected && !HasNoResultsNotice(*text)) return page;
  page.seen = true;
  page.full = HasMarker(*text, kResultsPerPage * page_index + kResultsPerPage);
  page.text = std::move(*text);
  return page;
}

ResultPage PageChain::Read(const std::optional<std::string>& body, int page_index) {
  ResultPage page = ReadResultPage(body, page_index, expected_);
  blocked_ = blocked_ || page.verification;
  if (!page.seen && expected_ && !missed_) {
    missed_ = true;
    first_missed_ = page_index;
  }
  // A page that nobody expected results on ends the list; one that was not seen may have
  // been full, so the next one still counts.
  expected_ = expected_ && (page.seen ? page.full : true);
  return page;
}

RankResult FindRankInPages(const std::vector<std::optional<std::string>>& bodies,
                           const std::string& site) {
  PageChain chain;
  std::string text;
  for (size_t p = 0; p < bodies.size(); ++p)
    text += chain.Read(bodies[p], static_cast<int>(p)).text;

  RankResult result;
  std::string target = Trim(site);
  if (target.empty()) {
    result.outcome = chain.missed() ? RankOutcome::kCouldNotLook : RankOutcome::kNotFound;
    return result;
  }
  SearchBudget budget;
  text = RegexReplaceAll(FontStripPattern(), text, "", budget);
  int last = kResultsPerPage * static_cast<int>(bodies.size());
  MarkerIndex index(text);
  for (int n = 1; n <= last; ++n) {
    std::string shown = Trim(index.First(n, "$3", WideRowPattern(n), budget));
    // Gave up at n: whether n, or a later number, shows the site is unknown.
    if (budget.spent()) return result;
    if (shown != target) continue;
    // A page before the one that shows the site was not seen: it may have shown it
    // higher up, so this number is not the site's rank.
    bool earlier_missed = chain.missed() && chain.first_missed() < (n - 1) / kResultsPerPage;
    if (earlier_missed) return result;
    result.outcome = RankOutcome::kFound;
    result.rank = n;
    return result;
  }
  result.outcome = chain.missed() ? RankOutcome::kCouldNotLook : RankOutcome::kNotFound;
  return result;
}

std::optional<int> FindRankOnPage(const std::string& page_text, int page_index,
                                  const std::string& site) {
  if (site.empty()) return 0;
  SearchBudget budget;
  std::string text = CleanLayout(page_text, budget);
  int first = kResultsPerPage * page_index + 1;
  MarkerIndex index(text);
  for (int n = first; n < first + kResultsPerPage; ++n) {
    std::string shown = Trim(index.First(n, "$2", ResultRowPattern(n), budget));
    if (budget.spent()) return std::nullopt;
    if (shown == site) return n;
  }
  return 0;
}

bool ListFromPages(const std::vector<std::optional<std::string>>& bodies, StringGrid& grid) {
  PageChain chain;
  std::string text;
  for (size_t p = 0; p < bodies.size(); ++p)
    text += chain.Read(bodies[p], static_cast<int>(p)).text;
  SearchBudget budget;
  text = CleanLayout(text, budget);

  constexpr int kRows = kResultsPerPage * kListPages;
  grid.SetRowCount(kRows + 1);
  MarkerIndex index(text);
  for (int n = 1; n <= kRows; ++n) {
    std::string pattern = ResultRowPattern(n);
    std::string site = Trim(index.First(n, "$2", pattern, budget));
    std::string title = index.First(n, "$1", pattern, budget);
    // Once the search has given up, what it returns is not what the page shows.
    if (budget.spent()) {
      site.clear();
      title.clear();
    }
    grid.SetCell(0, n, std::to_string(n));
    grid.SetCell(1, n, std::move(site));
    grid.SetCell(2, n, std::move(title));
  }
  return !chain.missed() && !budget.spent();
}

bool IsVerificationBody(const std::optional<std::string>& body) {
  if (!body) return false;
  std::optional<std::string> text = DecodeUtf8ToGbk(*body);
  return text && IsVerificationPage(*text);
}

}  // namespace seo5
