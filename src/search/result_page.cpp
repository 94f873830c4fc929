#include "search/result_page.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <string_view>

#include "config/config.h"
#include "search/markup.h"
#include "search/pattern.h"
#include "search/site_match.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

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
  if (text.find(kNotice) != std::string_view::npos) return true;
  for (size_t at = text.find("nors"); at != std::string_view::npos; at = text.find("nors", at + 4)) {
    size_t tag = text.rfind('<', at);
    if (tag == std::string_view::npos) continue;
    std::optional<Tag> found = NextTag(text, tag);
    if (!found || found->begin != tag || found->end <= at) continue;
    std::string_view classes = AttrValue(found->attrs, "class").value_or("");
    for (size_t c = classes.find("nors"); c != std::string_view::npos;
         c = classes.find("nors", c + 4)) {
      bool starts = c == 0 || static_cast<unsigned char>(classes[c - 1]) <= 32;
      bool ends = c + 4 == classes.size() || static_cast<unsigned char>(classes[c + 4]) <= 32;
      if (starts && ends) return true;
    }
  }
  return false;
}

std::string CleanLayout(const std::string& text, SearchBudget& budget) {
  std::string cleaned = RegexReplaceAll(TagStripPattern(), text, "", budget);
  return RegexReplaceAll(LinkStripPattern(config::SearchHost(), config::CacheHost()), cleaned, "",
                         budget);
}

int FirstNumber(int page_index) { return kResultsPerPage * page_index + 1; }

bool OnPage(int number, int page_index) {
  return number >= FirstNumber(page_index) && number < FirstNumber(page_index) + kResultsPerPage;
}

// How many result numbers of the page the classic patterns read (stopping at the first
// unless `count_all`): the per-result pattern on the cleaned page, else the wide one on
// the page without font tags. Both need the display line's class "g": a page without it
// is passed over at the cost of the cleaning alone.
int CountClassicBlocks(const std::string& text, int page_index, bool count_all,
                       SearchBudget& budget) {
  constexpr std::string_view kDisplayLine = "class=\"g\">";
  struct Reading {
    std::string text;
    std::string (*pattern)(int);
    const char* group;
  } readings[] = {{CleanLayout(text, budget), ResultRowPattern, "$2"},
                  {RegexReplaceAll(FontStripPattern(), text, "", budget), WideRowPattern, "$3"}};
  for (const Reading& reading : readings) {
    if (reading.text.find(kDisplayLine) == std::string::npos) continue;
    MarkerIndex index(reading.text);
    int count = 0;
    for (int n = FirstNumber(page_index); n < FirstNumber(page_index) + kResultsPerPage; ++n) {
      if (index.First(n, reading.group, reading.pattern(n), budget).empty()) continue;
      ++count;
      if (!count_all) break;
    }
    if (budget.spent()) return 0;
    if (count > 0) return count;
  }
  return 0;
}

// Reads the page's blocks with the first reader that reads any; kNone when none does.
PageReader ReadBlocks(ResultPage& page, const std::string& text, int page_index,
                      bool count_blocks, SearchBudget& budget) {
  if (int count = CountClassicBlocks(text, page_index, count_blocks, budget)) {
    page.blocks = count;
    return PageReader::kClassic;
  }
  if (budget.spent()) return PageReader::kNone;
  std::optional<std::vector<ResultBlock>> blocks = ReadTodayBlocks(text, budget);
  if (!blocks || blocks->empty()) return PageReader::kNone;
  page.blocks = static_cast<int>(blocks->size());
  page.today = std::move(*blocks);
  return PageReader::kToday;
}

enum class BlockMatch { kYes, kNo, kUnknown, kBlocked };

BlockMatch MatchBlock(const std::string& site, const ResultBlock& block, LinkResolver* resolver,
                      int& resolutions) {
  for (const std::string* address : {&block.shown, &block.mu}) {
    if (address->empty()) continue;
    SiteMatch match = MatchSite(site, *address);
    if (match != SiteMatch::kUnknown) return match == SiteMatch::kYes ? BlockMatch::kYes : BlockMatch::kNo;
  }
  if (block.link.empty()) return BlockMatch::kUnknown;
  if (!IsRedirectLink(block.link)) {
    if (!IsHttpAddress(block.link)) return BlockMatch::kUnknown;
    SiteMatch match = MatchSite(site, block.link);
    return match == SiteMatch::kYes ? BlockMatch::kYes
           : match == SiteMatch::kNo ? BlockMatch::kNo
                                     : BlockMatch::kUnknown;
  }
  if (!resolver) return BlockMatch::kUnknown;
  ++resolutions;
  ResolvedLink resolved = resolver->Resolve(block.link);
  if (resolved.outcome == ResolveOutcome::kVerification) return BlockMatch::kBlocked;
  if (resolved.outcome != ResolveOutcome::kResolved) return BlockMatch::kUnknown;
  SiteMatch match = MatchSite(site, resolved.address);
  return match == SiteMatch::kYes ? BlockMatch::kYes
         : match == SiteMatch::kNo ? BlockMatch::kNo
                                   : BlockMatch::kUnknown;
}

// The address a list row shows for a block of today's markup; nullopt when it cannot be
// learnt (`blocked` set when the engine answered with its verification page).
std::optional<std::string> RowAddress(const ResultBlock& block, LinkResolver* resolver,
                                      int& resolutions, bool& blocked) {
  if (!block.KnownAddress().empty()) return block.KnownAddress();
  if (!IsRedirectLink(block.link))
    return IsHttpAddress(block.link) ? std::optional<std::string>(block.link) : std::nullopt;
  if (!resolver) return std::nullopt;
  ++resolutions;
  ResolvedLink resolved = resolver->Resolve(block.link);
  blocked = resolved.outcome == ResolveOutcome::kVerification;
  if (resolved.outcome != ResolveOutcome::kResolved) return std::nullopt;
  return resolved.address;
}

}  // namespace

const char* ReaderName(PageReader reader) {
  switch (reader) {
    case PageReader::kClassic:
      return "classic";
    case PageReader::kToday:
      return "today";
    case PageReader::kNone:
      break;
  }
  return "";
}

ResultPage ReadResultPage(const std::optional<std::string>& body, int page_index, bool expected,
                          bool count_blocks) {
  ResultPage page;
  if (!body) return page;
  page.kind = PageKind::kUnreadable;
  std::optional<std::string> text = DecodeUtf8ToGbk(*body);
  if (!text) return page;
  if (IsVerificationPage(*text)) {
    page.kind = PageKind::kVerification;
    page.verification = true;
    return page;
  }
  SearchBudget budget;
  page.reader = ReadBlocks(page, *text, page_index, count_blocks, budget);
  page.gave_up = budget.spent();
  if (page.reader != PageReader::kNone)
    page.kind = PageKind::kRead;
  else if (!budget.spent() && HasNoResultsNotice(*text))
    page.kind = PageKind::kNoResults;
  page.seen = page.kind == PageKind::kRead || page.kind == PageKind::kNoResults || !expected;
  if (!page.seen) return page;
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
  if (!page.seen && expected_ && page.kind == PageKind::kUnreadable && !page.gave_up)
    unreadable_ = true;
  // A page that nobody expected results on ends the list; one that was not seen may have
  // been full, so the next one still counts.
  expected_ = expected_ && (page.seen ? page.full : true);
  return page;
}

TodayRank FindRankOnTodayPage(const ResultPage& page, int page_index, const std::string& site,
                              LinkResolver* resolver, int& resolutions) {
  TodayRank rank;
  std::string target = Trim(site);
  if (target.empty()) return rank;
  // Blocks in the order of their numbers: the first match is the rank only when every
  // block before it was decided.
  std::vector<const ResultBlock*> blocks;
  for (const ResultBlock& block : page.today)
    if (OnPage(block.number, page_index)) blocks.push_back(&block);
  std::sort(blocks.begin(), blocks.end(),
            [](const ResultBlock* a, const ResultBlock* b) { return a->number < b->number; });
  for (const ResultBlock* block : blocks) {
    BlockMatch match = MatchBlock(target, *block, resolver, resolutions);
    if (match == BlockMatch::kNo) continue;
    if (match == BlockMatch::kYes) {
      rank.rank = block->number;
    } else {
      rank.decided = false;
      rank.blocked = match == BlockMatch::kBlocked;
    }
    return rank;
  }
  return rank;
}

RankResult FindRankInPages(const std::vector<std::optional<std::string>>& bodies,
                           const std::string& site, LinkResolver* resolver) {
  PageChain chain;
  std::vector<ResultPage> pages;
  std::string text;
  for (size_t p = 0; p < bodies.size(); ++p) {
    pages.push_back(chain.Read(bodies[p], static_cast<int>(p)));
    if (pages.back().reader != PageReader::kToday) text += pages.back().text;
  }

  RankResult result;
  result.unreadable = chain.unreadable();
  std::string target = Trim(site);
  if (target.empty()) {
    result.outcome = chain.missed() ? RankOutcome::kCouldNotLook : RankOutcome::kNotFound;
    return result;
  }
  SearchBudget budget;
  text = RegexReplaceAll(FontStripPattern(), text, "", budget);
  MarkerIndex index(text);
  for (int p = 0; p < static_cast<int>(pages.size()); ++p) {
    // A page before the one that shows the site was not seen: it may have shown it
    // higher up, so a number found from here on is not the site's rank.
    bool earlier_missed = chain.missed() && chain.first_missed() < p;
    int found = 0;
    if (pages[p].reader == PageReader::kToday) {
      TodayRank today = FindRankOnTodayPage(pages[p], p, target, resolver, result.resolutions);
      result.blocked = result.blocked || today.blocked;
      if (!today.decided) return result;
      found = today.rank;
    } else {
      for (int n = FirstNumber(p); n < FirstNumber(p) + kResultsPerPage && !found; ++n) {
        std::string shown = Trim(index.First(n, "$3", WideRowPattern(n), budget));
        // Gave up at n: whether n, or a later number, shows the site is unknown.
        if (budget.spent()) return result;
        if (shown == target) found = n;
      }
    }
    if (!found) continue;
    if (earlier_missed) return result;
    result.outcome = RankOutcome::kFound;
    result.rank = found;
    result.unreadable = false;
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

ListOutcome ListFromPages(const std::vector<std::optional<std::string>>& bodies,
                          StringGrid& grid, LinkResolver* resolver) {
  PageChain chain;
  std::vector<ResultPage> pages;
  std::string text;
  for (size_t p = 0; p < bodies.size(); ++p) {
    pages.push_back(chain.Read(bodies[p], static_cast<int>(p)));
    if (pages.back().reader != PageReader::kToday) text += pages.back().text;
  }
  SearchBudget budget;
  text = CleanLayout(text, budget);

  ListOutcome outcome;
  outcome.unreadable = chain.unreadable();
  outcome.blocked = chain.blocked();
  std::unordered_map<int, const ResultBlock*> today;
  for (int p = 0; p < static_cast<int>(pages.size()); ++p)
    for (const ResultBlock& block : pages[p].today)
      if (OnPage(block.number, p)) today.emplace(block.number, &block);

  constexpr int kRows = kResultsPerPage * kListPages;
  grid.SetRowCount(kRows + 1);
  MarkerIndex index(text);
  bool rows_decided = true;
  for (int n = 1; n <= kRows; ++n) {
    std::string site, title;
    if (auto block = today.find(n); block != today.end()) {
      // Once one row's address could not be learnt the list is incomplete: no more
      // requests for the rows after it.
      std::optional<std::string> address =
          rows_decided ? RowAddress(*block->second, resolver, outcome.resolutions, outcome.blocked)
                       : std::nullopt;
      rows_decided = rows_decided && address.has_value();
      if (address) {
        site = std::move(*address);
        title = block->second->title;
      }
    } else if (size_t p = (n - 1) / kResultsPerPage;
               p < pages.size() && pages[p].reader == PageReader::kToday) {
      // A number today's reader did not read: the engine showed no result there.
    } else {
      std::string pattern = ResultRowPattern(n);
      site = Trim(index.First(n, "$2", pattern, budget));
      title = index.First(n, "$1", pattern, budget);
      // Once the search has given up, what it returns is not what the page shows.
      if (budget.spent()) {
        site.clear();
        title.clear();
      }
    }
    grid.SetCell(0, n, std::to_string(n));
    grid.SetCell(1, n, std::move(site));
    grid.SetCell(2, n, std::move(title));
  }
  outcome.complete = !chain.missed() && !budget.spent() && rows_decided;
  return outcome;
}

bool IsVerificationBody(const std::optional<std::string>& body) {
  if (!body) return false;
  std::optional<std::string> text = DecodeUtf8ToGbk(*body);
  return text && IsVerificationPage(*text);
}

}  // namespace seo5
