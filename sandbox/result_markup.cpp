/*
 * Produces the simulated search result pages and suggestion replies. A hash of the keyword seeds
 * every choice, so the same keyword, number and page always render the same. DefaultResults can
 * pin a site to chosen ranks through a " @site#ranks" suffix on the keyword. RenderResultPage
 * picks a markup through MarkupOfPage. For the classic markup, SpanOf bounds the page, ResultBlock
 * builds each result from the shared word tables, and SiteOf chooses between a placed site and a
 * generated one.
 */
#include "result_markup.h"

#include <algorithm>
#include <cstdlib>

#include "markup_words.h"
#include "text/gbk.h"
#include "text/hex.h"
#include "today_pages.h"

namespace seo5::sandbox {
namespace {

using namespace markup;

// The upper bound on rn: a request for 500 results per page gets 50.
constexpr int kMaxPerPage = 50;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Keeps a greedy gap that starts at one result marker from reaching the next block's
// links and dates: filler without links, dates or markers.
std::string Padding(uint64_t h) {
  std::string out = "<div class=\"c-recommend\" style=\"display:none\">相关搜索：";
  for (int i = 0; i < 30; ++i) {
    out += "<span class=\"c-gap-right\">";
    // The shifts are taken modulo 48 and 40 so that they stay below 64 bits; adding i varies the
    // title-word choice even where a shift repeats.
    out += Suffix(h >> (i % 48));
    out += TitleWord((h >> (i % 40)) + i);
    out += "</span>";
  }
  return out + "</div>\n";
}

std::string ResultBlock(const std::string& keyword, int number, uint64_t seed,
                        const std::string& site, ResultLook look, const std::string& search_host,
                        const std::string& cache_host) {
  // Multiplying by 7919 spreads consecutive numbers apart before they are mixed.
  uint64_t h = Mix(seed, static_cast<uint64_t>(number) * 7919);
  // The site's hex form serves as the token in both the result link and the cache link.
  std::string token = seo5::ToHex(site);
  std::string link = "http://" + search_host + "/link?url=" + token;
  std::string n = std::to_string(number);
  std::string out;
  out += "<table cellpadding=\"0\" cellspacing=\"0\" class=\"result\" id=\"" + n + "\" mu=\"" +
         link + "\" data-click=\"{'rsv_bdr':'0','p5':" + n + "}\"><tr><td class=\"f\">\n";
  out += "<h3 class=\"t\"><a data-click=\"{'F':'778717EA','F1':'9D73F1E4','T':" + n +
         "}\" href=\"" + link + "\" target=\"_blank\">" + TitleWord(h) + " " +
         Highlighted(keyword, number) + " " + TitleWord(h >> 4) + "</a></h3>\n";
  out += "<font size=\"-1\">" + Highlighted(keyword, number + 1) + Phrase(h >> 12) +
         Phrase(h >> 20) + Phrase(h >> 28) + "<br>";
  // A negative blank count is treated as zero.
  out += "<span class=\"g\">" + Escape(site) +
         std::string(std::max(0, look.blanks_before_date), ' ') + DateText(h >> 32, look) +
         " </span> - <a href=\"http://" + cache_host + "/c?m=" + token + "&amp;p=" + n +
         "\" target=\"_blank\" class=\"m\">百度快照</a></font><br>\n";
  out += "</td></tr></table>\n";
  out += Padding(h >> 36);
  return out;
}

std::string NoResultsBody(const std::string& keyword) {
  return "<div id=\"container\"><div class=\"nors\"><p>抱歉，没有找到与<span "
         "style=\"font-family:宋体\">“</span><em>" +
         Escape(keyword) +
         "</em><span style=\"font-family:宋体\">”</span>相关的网页。</p>"
         "<p>建议：</p><ul><li>检查输入是否正确</li><li>简化输入词</li></ul></div></div>\n";
}

}  // namespace

uint64_t KeywordHash(const std::string& keyword) {
  // XORs in each byte of the keyword, then multiplies; the empty keyword gives the starting
  // constant.
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : keyword) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

int DefaultResultCount(const std::string& keyword) {
  // Keywords that begin with "nores" have no results; any other gets between 300 and 699.
  if (StartsWith(keyword, "nores")) return 0;
  return 300 + static_cast<int>(KeywordHash(keyword) % 400);
}

KeywordResults DefaultResults(const std::string& keyword) {
  KeywordResults r;
  r.count = DefaultResultCount(keyword);
  size_t at = keyword.find(" @");
  if (at == std::string::npos) return r;
  std::string placement = keyword.substr(at + 2);
  size_t hash = placement.find('#');
  // A missing '#' or an empty site leaves the default results unchanged.
  if (hash == std::string::npos || hash == 0) return r;
  KeywordResults::Placed placed;
  placed.site = placement.substr(0, hash);
  std::vector<int> ranks;
  size_t pos = hash + 1;
  while (pos < placement.size()) {
    size_t end = placement.find_first_of(",#", pos);
    std::string item =
        placement.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (item == "hours") {
      placed.look.date = DateForm::kHours;
    } else if (item.rfind("blanks", 0) == 0 && item.size() > 6 && item.size() < 9) {
      placed.look.blanks_before_date = std::atoi(item.c_str() + 6);
    } else if (!item.empty() && item.size() < 5 &&
               item.find_first_not_of("0123456789") == std::string::npos) {
      ranks.push_back(std::atoi(item.c_str()));
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  for (int rank : ranks) {
    // Rank 0 is dropped. A rank above the count raises the count, so the placed result exists;
    // every rank gets the same site and look.
    if (rank < 1) continue;
    r.placed[rank] = placed;
    r.count = std::max(r.count, rank);
  }
  return r;
}

PageSpan SpanOf(int pn, int rn, int count) {
  PageSpan span;
  // Example: pn 20, rn 10 and count 25 give first 20 and last 25; pn 40 gives first 40 and last
  // 40, an empty page.
  span.rn = std::clamp(rn, 1, kMaxPerPage);
  // 64-bit throughout: pn may be anything up to INT_MAX, and pn + rn must not wrap.
  span.first = std::max(pn, 0);
  // Past the last result the page is empty, whatever the page number.
  span.last = std::max(span.first, std::min<int64_t>(span.first + span.rn, count));
  return span;
}

Markup MarkupOfPage(Markup setting, const std::string& keyword, int pn) {
  if (setting != Markup::kMixed) return setting;
  // For kMixed, bit 7 of a hash of the keyword and page number decides, so each page of a keyword
  // keeps its markup across requests; a negative pn counts as page 0.
  return (Mix(KeywordHash(keyword), static_cast<uint64_t>(std::max(pn, 0))) >> 7) % 2 == 0
             ? Markup::kClassic
             : Markup::kToday;
}

namespace {

std::string RenderClassicPage(const std::string& keyword, int pn, int rn,
                              const KeywordResults& results, const std::string& search_host,
                              const std::string& cache_host) {
  PageSpan span = SpanOf(pn, rn, results.count);
  rn = span.rn;
  int64_t first = span.first;
  int64_t last = span.last;
  std::string page = PageHead(keyword);
  // The no-results page still closes the wrapper div that PageHead opened.
  if (results.count <= 0) return page + NoResultsBody(keyword) + "</div></body></html>\n";

  uint64_t seed = KeywordHash(keyword);
  page += "<div id=\"container\"><div class=\"nums\">百度为您找到相关结果约" +
          std::to_string(results.count) + "个</div>\n<div id=\"content_left\">\n";
  // Results are numbered from 1, so a span with first 20 and last 30 shows results 21 to 30.
  for (int64_t n = first + 1; n <= last; ++n) {
    int number = static_cast<int>(n);
    auto placed = results.placed.find(number);
    ResultLook look = placed != results.placed.end() ? placed->second.look : ResultLook{};
    page += ResultBlock(keyword, number, seed, SiteOf(keyword, number, results), look, search_host,
                        cache_host);
  }
  page += "</div>\n<p id=\"page\">";
  // The previous-page link appears only after the first page and never points below 0; the
  // next-page link appears while results remain beyond last.
  if (first > 0)
    page += "<a href=\"/s?wd=" + Escape(keyword) +
            "&amp;pn=" + std::to_string(std::max<int64_t>(0, first - rn)) +
            "&amp;rn=" + std::to_string(rn) + "\">&lt;上一页</a>";
  if (last < results.count)
    page += "<a href=\"/s?wd=" + Escape(keyword) + "&amp;pn=" + std::to_string(first + rn) +
            "&amp;rn=" + std::to_string(rn) + "\">下一页&gt;</a>";
  return page + "</p></div></div></body></html>\n";
}

}  // namespace

std::string RenderResultPage(const std::string& keyword, int pn, int rn,
                             const KeywordResults& results, const std::string& search_host,
                             const std::string& cache_host, Markup markup) {
  switch (MarkupOfPage(markup, keyword, pn)) {
    case Markup::kToday:
      return RenderTodayPage(keyword, pn, rn, results, search_host);
    case Markup::kUnknown:
      return RenderUnknownPage(keyword, pn, rn, results);
    // kClassic and any other value render the classic page.
    default:
      return RenderClassicPage(keyword, pn, rn, results, search_host, cache_host);
  }
}

std::string SiteOf(const std::string& keyword, int number, const KeywordResults& results) {
  auto placed = results.placed.find(number);
  if (placed != results.placed.end()) return placed->second.site;
  // Unplaced results get a site generated from the keyword's hash, so a number shows the same site
  // on every request.
  return GeneratedSite(KeywordHash(keyword), number);
}

std::string RenderVerificationPage() {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>百度安全验证</title>"
         "</head><body><div class=\"timeout\"><div class=\"timeout-title\">网络不给力，请稍后重试"
         "</div><div class=\"timeout-button\">返回首页</div></div></body></html>\n";
}

std::string RenderMetaRefreshPage(const std::string& target) {
  std::string quoted = Escape(target);
  return "<html><head><meta content=\"always\" name=\"referrer\"><script>try{window.opener="
         "null}catch(e){}window.location.replace(\"" +
         quoted + "\")</script>\n<noscript><meta http-equiv=\"refresh\" content=\"0;URL='" +
         quoted + "'\"></noscript></head></html>\n";
}

std::vector<std::string> DefaultSuggestions(const std::string& keyword) {
  std::vector<std::string> words;
  if (StartsWith(keyword, "nosug")) return words;
  // These two fixed keywords return words that contain the reply's own delimiters: a quoted comma
  // and a closing bracket.
  if (keyword == "sugcomma") return {"甲\",\"乙", "丙"};
  if (keyword == "sugbracket") return {"a]b", "c"};
  uint64_t h = KeywordHash(keyword);
  // 3 and 16 share no factor, so the offsets 0, 3, ..., 27 leave ten different remainders modulo
  // 16 and the ten suffixes are all different.
  for (uint64_t i = 0; i < 10; ++i) words.push_back(keyword + Suffix(h + i * 3));
  return words;
}

std::string RenderSuggestionReply(const std::string& keyword,
                                  const std::vector<std::string>& words) {
  // The keyword and words are inserted without escaping, and the whole reply is converted to GBK
  // at the end.
  std::string reply = "window.bdsug.sug({q:\"" + keyword + "\",p:false,s:[";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) reply += ",";
    reply += "\"" + words[i] + "\"";
  }
  reply += "]});";
  return Gbk(reply);
}

}  // namespace seo5::sandbox
