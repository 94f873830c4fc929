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

// The page without the private-use area's characters (U+E000..U+F8FF: EE 80..BF xx and
// EF 80..A3 xx in UTF-8), which the engine's icon fonts draw as pictures.
std::string WithoutPrivateUse(std::string_view utf8) {
  auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if ((lead == 0xEE || lead == 0xEF) && i + 2 < utf8.size()) {
      unsigned char second = static_cast<unsigned char>(utf8[i + 1]);
      bool in_area = lead == 0xEE || second <= 0xA3;
      if (in_area && continuation(second) && continuation(static_cast<unsigned char>(utf8[i + 2]))) {
        i += 3;
        continue;
      }
    }
    out += utf8[i++];
  }
  return out;
}

constexpr std::string_view kDisplayLine = "class=\"g\">";

// How many result numbers of the page one classic pattern reads (stopping at the first
// unless `count_all`); 0 when the search gave up.
int CountWith(const std::string& text, std::string (*pattern)(int), const char* group,
              int page_index, bool count_all, SearchBudget& budget) {
  if (text.find(kDisplayLine) == std::string::npos) return 0;
  MarkerIndex index(text);
  int count = 0;
  for (int n = FirstNumber(page_index); n < FirstNumber(page_index) + kResultsPerPage; ++n) {
    if (index.First(n, group, pattern(n), budget).empty()) continue;
    ++count;
    if (!count_all) break;
  }
  return budget.spent() ? 0 : count;
}

struct ClassicCounts {
  int row = 0;
  int wide = 0;
};

// What the classic patterns read of the results area: the finder's own pattern first, the
// other one when the own one reads nothing (or a report wants both counted). Both need the
// display line's class "g": a page without it costs nothing here.
ClassicCounts CountClassicBlocks(const std::string& results, int page_index, bool count_all,
                                 ClassicPattern pattern, SearchBudget& budget) {
  ClassicCounts counts;
  if (results.find(kDisplayLine) == std::string::npos) return counts;
  auto row = [&] {
    return CountWith(CleanLayout(results, budget), ResultRowPattern, "$2", page_index, count_all,
                     budget);
  };
  auto wide = [&] {
    return CountWith(RegexReplaceAll(FontStripPattern(), results, "", budget), WideRowPattern,
                     "$3", page_index, count_all, budget);
  };
  if (pattern == ClassicPattern::kRow) {
    counts.row = row();
    if (count_all || counts.row == 0) counts.wide = wide();
  } else {
    counts.wide = wide();
    if (count_all || counts.wide == 0) counts.row = row();
  }
  return counts;
}

enum class NumberFit { kThisPage, kEarlierPages, kNeither };

// Whether the numbers of today's blocks are those of the page at `page_index`, or all
// those of earlier pages (the engine's answer to a page beyond its results).
NumberFit FitOfNumbers(const std::vector<ResultBlock>& blocks, int page_index) {
  bool this_page = true, earlier = page_index > 0;
  for (const ResultBlock& block : blocks) {
    this_page = this_page && OnPage(block.number, page_index);
    earlier = earlier && block.number < FirstNumber(page_index);
  }
  return this_page ? NumberFit::kThisPage : earlier ? NumberFit::kEarlierPages : NumberFit::kNeither;
}

// Reads the page's blocks for a finder that searches with `pattern`: its classic pattern,
// else today's reader on a page no classic pattern reads; kNone when neither does.
PageReader ReadBlocks(ResultPage& page, const std::string& text, const std::string& results,
                      int page_index, bool count_blocks, ClassicPattern pattern,
                      SearchBudget& budget) {
  ClassicCounts counts = CountClassicBlocks(results, page_index, count_blocks, pattern, budget);
  page.row_blocks = counts.row;
  page.wide_blocks = counts.wide;
  if (budget.spent()) return PageReader::kNone;
  if (int own = pattern == ClassicPattern::kRow ? counts.row : counts.wide) {
    page.blocks = own;
    return PageReader::kClassic;
  }
  // A classic page that only the other pattern reads: this finder cannot read it.
  if (counts.row + counts.wide > 0) return PageReader::kNone;
  std::optional<std::vector<ResultBlock>> blocks = ReadTodayBlocks(text, budget, &page.skipped);
  if (!blocks || blocks->empty()) return PageReader::kNone;
  switch (FitOfNumbers(*blocks, page_index)) {
    case NumberFit::kEarlierPages:
      page.repeats_earlier = true;
      return PageReader::kNone;
    case NumberFit::kNeither:
      return PageReader::kNone;
    case NumberFit::kThisPage:
      break;
  }
  page.blocks = static_cast<int>(blocks->size());
  page.today = std::move(*blocks);
  return PageReader::kToday;
}

enum class BlockMatch { kYes, kNo, kUnknown, kBlocked };

BlockMatch MatchBlock(const std::string& site, const ResultBlock& block, LinkResolver* resolver,
                      int& resolutions) {
  if (block.NamesNoTarget()) return BlockMatch::kNo;
  for (const std::string* address : {&block.shown, &block.mu, &block.data_url}) {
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
  if (!block.KnownAddress().empty() || block.NamesNoTarget()) return block.KnownAddress();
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
                          bool count_blocks, ClassicPattern pattern) {
  ResultPage page;
  if (!body) return page;
  page.kind = PageKind::kUnreadable;
  std::optional<std::string> text = DecodeUtf8ToGbk(WithoutPrivateUse(*body));
  if (!text) return page;
  if (IsVerificationPage(*text)) {
    page.kind = PageKind::kVerification;
    page.verification = true;
    return page;
  }
  SearchBudget budget;
  std::optional<ResultsArea> area = FindResultsArea(*text);
  std::string results = area ? text->substr(area->begin, area->end - area->begin) : std::string();
  page.reader = ReadBlocks(page, *text, results, page_index, count_blocks, pattern, budget);
  page.gave_up = budget.spent();
  if (page.reader != PageReader::kNone)
    page.kind = PageKind::kRead;
  else if (page.repeats_earlier || (!budget.spent() && HasNoResultsNotice(*text)))
    page.kind = PageKind::kNoResults;
  page.seen = page.kind == PageKind::kRead || page.kind == PageKind::kNoResults || !expected;
  if (!page.seen) return page;
  const int last = kResultsPerPage * page_index + kResultsPerPage;
  page.full = page.reader == PageReader::kToday
                  ? std::any_of(page.today.begin(), page.today.end(),
                                [last](const ResultBlock& block) { return block.number == last; })
                  : !page.repeats_earlier && HasMarker(results, last);
  page.text = std::move(results);
  return page;
}

ResultPage PageChain::Read(const std::optional<std::string>& body, int page_index) {
  ResultPage page = ReadResultPage(body, page_index, expected_, false, pattern_);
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
  PageChain chain(ClassicPattern::kWide);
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
    bool read = false;  // a reader read result n
    if (auto block = today.find(n); block != today.end()) {
      read = true;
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
      read = !site.empty();
    }
    if (read) outcome.rows = n;
    grid.SetCell(0, n, std::to_string(n));
    grid.SetCell(1, n, std::move(site));
    grid.SetCell(2, n, std::move(title));
  }
  outcome.complete = !chain.missed() && !budget.spent() && rows_decided;
  return outcome;
}

std::optional<std::vector<ClassicRow>> ClassicRows(const std::string& results, int page_index,
                                                   ClassicPattern pattern) {
  SearchBudget budget;
  const bool row = pattern == ClassicPattern::kRow;
  std::string text = row ? CleanLayout(results, budget)
                         : RegexReplaceAll(FontStripPattern(), results, "", budget);
  MarkerIndex index(text);
  std::vector<ClassicRow> rows;
  for (int n = FirstNumber(page_index); n < FirstNumber(page_index) + kResultsPerPage; ++n) {
    std::string pattern_n = row ? ResultRowPattern(n) : WideRowPattern(n);
    std::string shown = Trim(index.First(n, row ? "$2" : "$3", pattern_n, budget));
    if (shown.empty()) continue;
    rows.push_back({n, std::move(shown), index.First(n, row ? "$1" : "$2", pattern_n, budget)});
  }
  if (budget.spent()) return std::nullopt;
  return rows;
}

bool IsVerificationBody(const std::optional<std::string>& body) {
  if (!body) return false;
  std::optional<std::string> text = DecodeUtf8ToGbk(*body);
  return text && IsVerificationPage(*text);
}

}  // namespace seo5
