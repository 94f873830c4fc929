/*
 * Builds search result pages that depend only on their arguments. BlockHash(keyword, number)
 * yields one 64-bit value per result, and its bit ranges decide the block's kind, title form,
 * words, attribute order, source name and date. RenderTodayPage walks the page's span of result
 * numbers and hands each number to TodayBlockHtml. TodayBlockHtml picks a body by kind and routes
 * every link through the redirector address built from LinkToken. The exported TodayBlockOf,
 * TodayTarget, CardHasDataUrl and LinkToken recompute the same hash, so a checker can predict any
 * block without parsing the page.
 */
#include "today_pages.h"

#include <algorithm>
#include <vector>

#include "markup_words.h"
#include "text/hex.h"

namespace seo5::sandbox {
namespace {

using namespace markup;

// SourceName indexes this list by the hash modulo its eight entries.
const char* const kSourceNames[] = {"知乎",     "CSDN技术社区", "百度知道", "哔哩哔哩",
                                    "搜狐网",   "百度百科",     "新浪网",   "腾讯网"};

// Each derivation below reads a different shift of this value, so kind, title, attributes and
// source line stay consistent for a given keyword and number.
uint64_t BlockHash(const std::string& keyword, int number) {
  return Mix(KeywordHash(keyword), static_cast<uint64_t>(number) * 104729);
}

// Callers pass h >> 40, so the name does not follow from the low bits that choose the kind.
const char* SourceName(uint64_t h) { return kSourceNames[h % std::size(kSourceNames)]; }

// A JSON string inside a single-quoted attribute: JSON's escapes first, then the
// characters the attribute cannot hold as they are.
std::string JsonInAttribute(const std::string& text) {
  // Example: a"b'c becomes a\"b&#39;c. Bytes below 0x20 are dropped. Every other byte, UTF-8 bytes
  // included, goes through Escape one at a time.
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else if (c == '\'')
      out += "&#39;";
    else if (static_cast<unsigned char>(c) >= 0x20)
      out += Escape(std::string(1, c));
  }
  return out;
}

// The title as markup and as the text a reader gets from it; three forms, so inner tags
// and entities both occur.
struct Title {
  std::string html;
  std::string text;
};

Title TitleOf(const std::string& keyword, int number, uint64_t h) {
  // Both words come from nearby bit ranges of h. The text form repeats the markup with a raw
  // keyword, and SourceLine places that raw form into data-tools.
  std::string first = TitleWord(h), second = TitleWord(h >> 4);
  std::string kw = "<em>" + Escape(keyword) + "</em>";
  // Example: when h % 3 is 1, html is "<em>KW</em>_A &amp; B" and text is "KW_A & B".
  switch (h % 3) {
    case 0:
      return {first + " " + kw + " &quot;" + second + "&quot;",
              first + " " + keyword + " \"" + second + "\""};
    case 1:
      return {kw + "_" + first + " &amp; " + second, keyword + "_" + first + " & " + second};
    default:
      return {"<span class=\"c-title-text\">" + first + "</span> " + kw + " - " + second +
                  std::to_string(number),
              first + " " + keyword + " - " + second + std::to_string(number)};
  }
}

// The block's opening tag, its attributes shuffled by `h`.
std::string OpenTag(TodayBlock kind, int number, uint64_t h, const std::string& target) {
  // Only the opening tag is built here. Each path in TodayBlockHtml appends the matching closing
  // tag.
  std::string n = std::to_string(number);
  const char* tpl = kind == TodayBlock::kEngine   ? "sp_realtime"
                    : kind == TodayBlock::kCard   ? "rel-common-head"
                    : kind == TodayBlock::kAnswer ? "new_baikan_index"
                                                  : "se_com_default";
  // Both class variants begin with "result", but the shuffle below can move class anywhere in the
  // tag.
  std::vector<std::string> attrs = {
      IsEngineBlock(kind) ? "class=\"result-op c-container xpath-log new-pmd\""
                          : "class=\"result c-container xpath-log new-pmd\"",
      "id=\"" + n + "\"",
      "srcid=\"" + std::to_string(1599 + h % 7 * 1000) + "\"",
      "tpl=\"" + std::string(tpl) + "\"",
      "data-click=\"{'p1':" + n + ",'rsv_bdr':'0','fm':'as'}\"",
      "data-cost=\"" + std::to_string(h % 97) + "\"",
  };
  if (kind == TodayBlock::kEngine) attrs.push_back("mu=\"" + Escape(target) + "\"");
  // The engine's placeholders: its cards name no page of their own.
  if (kind == TodayBlock::kCard) attrs.push_back("mu=\"http://nourl.ubs.baidu.com/50352\"");
  if (kind == TodayBlock::kAnswer) attrs.push_back("mu=\"http://nourl.ubs.baidu.com/61344\"");
  // The shuffle goes from the last attribute down. It swaps position i with stir % (i + 1), and
  // stir is remixed with i at each step. The list always holds at least six entries, so size() - 1
  // cannot wrap.
  uint64_t stir = h;
  for (size_t i = attrs.size() - 1; i > 0; --i) {
    stir = Mix(stir, i);
    std::swap(attrs[i], attrs[stir % (i + 1)]);
  }
  std::string out = "<div";
  for (const std::string& a : attrs) out += " " + a;
  return out + ">";
}

std::string Abstract(const std::string& keyword, int number, uint64_t h, ResultLook look) {
  // The date comes from the top 32 bits together with the placed look. The keyword is highlighted
  // with number + 1, followed by two phrases from other shifts.
  return "<div class=\"c-abstract c-row\"><span class=\"c-color-gray2\">" +
         DateText(h >> 32, look) + "</span>" + Highlighted(keyword, number + 1) + Phrase(h >> 12) +
         Phrase(h >> 20) + "</div>\n";
}

// What the block shows under its abstract: the address (whole or cut short) or a source
// name, in a c-showurl element, beside the data-tools of the share button.
std::string SourceLine(TodayBlock kind, uint64_t h, const std::string& shown_site,
                       const std::string& target, const std::string& link,
                       const std::string& title) {
  // Stays empty for an engine block whose hash is odd, and then no address anchor is written at
  // all.
  std::string shown;
  if (kind == TodayBlock::kAddress) shown = shown_site;
  if (kind == TodayBlock::kCutAddress) {
    std::string full = target.substr(target.find("://") + 3);
    shown = full.substr(0, std::min(full.size(), shown_site.size() + 8)) + "...";
  }
  if (kind == TodayBlock::kSourceName || (kind == TodayBlock::kEngine && h % 2 == 0))
    shown = SourceName(h >> 40);
  std::string out = "<div class=\"c-row source_1Vdff\">";
  // Since 2025 some results show their address in the "cosc" source line instead.
  const char* shown_class = kind == TodayBlock::kAddress && (h >> 7) % 2
                                ? "cosc-source-text cos-line-clamp-1"
                                : "c-showurl c-color-gray";
  if (!shown.empty())
    out += "<a class=\"siteLink_9TPP3\" href=\"" + link + "\" target=\"_blank\"><span class=\"" +
           shown_class + "\">" + Escape(shown) + "</span></a>";
  // The tools id uses h % 100000. The link goes into data-tools without escaping, since it is a
  // fixed host plus a hex token.
  out += "<div class=\"c-tools\" id=\"tools_" + std::to_string(h % 100000) +
         "\" data-tools='{\"title\":\"" + JsonInAttribute(title) + "\",\"url\":\"" + link +
         "\"}'><i class=\"c-icon\">&#xe62b;</i></div></div>\n";
  return out;
}

// An icon-font glyph (U+E62B, private use) as the engine writes it into its cards.
constexpr char kIconGlyph[] = "\xEE\x98\xAB";

// The engine's news card: the title in a <p>, the target only behind the redirector (and
// on some cards in a data-url), a source name and an icon glyph in the source line.
std::string CardHtml(const std::string& keyword, int number, uint64_t h, const Title& title,
                     const std::string& target, const std::string& link) {
  // Cards have no h3; the title's only link is the redirector.
  std::string out = "<div class=\"pos-wrapper_22SLD\"><p class=\"title_2e25d\"><a href=\"" +
                    link + "\" target=\"_blank\">" + title.html + "</a></p>\n";
  out += "<div class=\"c-abstract\"";
  // The decision comes from CardHasDataUrl, so a checker calling it sees the same outcome.
  if (CardHasDataUrl(keyword, number)) out += " data-url=\"" + Escape(target) + "\"";
  out += ">" + Highlighted(keyword, number + 1) + Phrase(h >> 12) + "</div>\n";
  out += "<div class=\"group-source_2duve\"><span class=\"c-color-gray\">" +
         std::string(SourceName(h >> 40)) + "</span><i class=\"c-icon\">" + kIconGlyph +
         "</i></div></div>\n";
  return out;
}

// The engine's AI answer card: an h3 with an icon glyph, and a numbered element inside it.
std::string AnswerHtml(const std::string& keyword, int number, uint64_t h, const Title& title,
                       const std::string& link) {
  std::string out = "<h3 class=\"c-title t\"><a href=\"" + link + "\" target=\"_blank\">" +
                    title.html + "<i class=\"c-icon c-gap-left\">&#xe613;</i></a></h3>\n";
  // This nested element carries id="1", a class beginning with result-op, and kAnswerEntryAddress,
  // never the block's own target.
  out += std::string("<div class=\"ai-entry result-op c-container\" id=\"1\" mu=\"") +
         kAnswerEntryAddress + "\"><h3><a href=\"" + kAnswerEntryAddress +
         "\">AI</a></h3><span class=\"cosc-source-text\">" + kAnswerEntryAddress +
         "</span></div>\n";
  return out + "<div class=\"c-abstract\">" + Highlighted(keyword, number + 1) +
         Phrase(h >> 12) + Phrase(h >> 20) + "</div>\n";
}

std::string TodayBlockHtml(const std::string& keyword, int number, const std::string& site,
                           ResultLook look, const std::string& search_host) {
  // The kind, target and title all derive from the keyword and number alone. Only the look and
  // search_host vary with the call.
  uint64_t h = BlockHash(keyword, number);
  TodayBlock kind = TodayBlockOf(keyword, number);
  std::string target = TodayTarget(keyword, number, site);
  // LinkToken is the hex of the target, so decoding the token gives the target back.
  std::string link = "http://" + search_host + "/link?url=" + LinkToken(target);
  Title title = TitleOf(keyword, number, h);
  std::string out = OpenTag(kind, number, h, target) + "\n";
  // Card and answer blocks return early with their own bodies. They never receive the h3, abstract
  // or source line below.
  if (kind == TodayBlock::kCard) return out + CardHtml(keyword, number, h, title, target, link) + "</div>\n";
  if (kind == TodayBlock::kAnswer) return out + AnswerHtml(keyword, number, h, title, link) + "</div>\n";
  out += "<h3 class=\"c-title t tts-title\"><a href=\"" + link +
         "\" target=\"_blank\" data-click=\"{'F':'778717EA','T':" + std::to_string(number) +
         "}\">" + title.html + "</a></h3>\n";
  out += Abstract(keyword, number, h, look);
  out += SourceLine(kind, h, site, target, link, title.text);
  return out + "</div>\n";
}

// The right column as the engine writes it since about 2022, ahead of the left one: a hot
// list and a recommendation, numbered like results and with real addresses.
std::string RightColumn() {
  // Written ahead of content_left, so a reader that takes the first id="1" or id="2" in the
  // document lands here.
  return "<div id=\"content_right\" class=\"cr-offset\">\n"
         "<div class=\"result-op xpath-log new-pmd\" tpl=\"right_toplist1\" id=\"1\" "
         "mu=\"https://top.baidu.com/board\"><h3 class=\"c-title\"><a "
         "href=\"https://top.baidu.com/board?platform=pc\">百度热搜</a></h3><span "
         "class=\"c-showurl\">top.baidu.com/board</span></div>\n"
         "<div class=\"result-op xpath-log new-pmd\" tpl=\"right_recommends_merge\" id=\"2\" "
         "mu=\"https://hot.example.org/list\"><h3><a "
         "href=\"https://hot.example.org/list\">相关推荐</a></h3><span "
         "class=\"cosc-source-text\">hot.example.org/list</span></div>\n</div>\n";
}

std::string PageLinks(const std::string& keyword, const PageSpan& span, int count) {
  std::string out = "<div id=\"page\"><div class=\"page-inner_2jZi2\">";
  // The previous link steps back by rn, clamped at 0. Example: first 50, rn 50, last 100, count
  // 120 give a previous pn of 0 and a next pn of 100.
  if (span.first > 0)
    out += "<a class=\"n\" href=\"/s?wd=" + Escape(keyword) +
           "&amp;pn=" + std::to_string(std::max<int64_t>(0, span.first - span.rn)) +
           "&amp;rn=" + std::to_string(span.rn) + "\">&lt; 上一页</a>";
  // The next link appears only while results remain past this span.
  if (span.last < count)
    out += "<a class=\"n\" href=\"/s?wd=" + Escape(keyword) +
           "&amp;pn=" + std::to_string(span.first + span.rn) + "&amp;rn=" +
           std::to_string(span.rn) + "\">下一页 &gt;</a>";
  return out + "</div></div>\n";
}

std::string TodayNoResults(const std::string& keyword) {
  // It opens and closes container itself. RenderTodayPage then appends only the page's closing
  // tags.
  return "<div id=\"container\"><div id=\"content_left\"><div class=\"content_none\"><div "
         "class=\"c-gap-top\"><p>很抱歉，没有找到与<span>“</span><em>" +
         Escape(keyword) +
         "</em><span>”</span>相关的网页。</p><p>温馨提示：</p><ul><li>请检查您的输入是否正确</"
         "li><li>如网页未收录或者新站未收录，请提交网址给我们</li></ul></div></div></div></"
         "div>\n";
}

std::string UnknownItem(const std::string& keyword, int number, const std::string& site) {
  uint64_t h = BlockHash(keyword, number);
  std::string n = std::to_string(number);
  // The link here is the target itself, not the redirector, and the date uses a default look.
  return "<article class=\"serp-item\" data-rank=\"" + n + "\" id=\"" + n +
         "\"><header><a class=\"serp-link\" href=\"" + Escape(TodayTarget(keyword, number, site)) +
         "\">" + TitleWord(h) + " " + Escape(keyword) + "</a></header><p class=\"serp-snippet\">" +
         Phrase(h >> 12) + "</p><footer><cite>" + Escape(site) + "</cite> · " +
         DateText(h >> 32, ResultLook{}) + "</footer></article>\n";
}

}  // namespace

bool IsEngineBlock(TodayBlock kind) {
  return kind == TodayBlock::kEngine || kind == TodayBlock::kCard || kind == TodayBlock::kAnswer;
}

bool CardHasDataUrl(const std::string& keyword, int number) {
  // Bit 9 of the hash decides this for any kind, but only kCard blocks act on it.
  return (BlockHash(keyword, number) >> 9) % 2 == 0;
}

TodayBlock TodayBlockOf(const std::string& keyword, int number) {
  uint64_t h = BlockHash(keyword, number);
  // Out of ten hash values, 0 gives an engine block, 1 a card or answer, 2 to 4 a source name, 5
  // and 6 a cut address, and 7 to 9 a full address.
  switch (h % 10) {
    case 0:
      return TodayBlock::kEngine;
    case 1:
      // About one in three of the h % 10 == 1 blocks are answers, the rest news cards.
      return (h >> 5) % 3 == 0 ? TodayBlock::kAnswer : TodayBlock::kCard;
    case 2:
    case 3:
    case 4:
      return TodayBlock::kSourceName;
    case 5:
    case 6:
      return TodayBlock::kCutAddress;
    default:
      return TodayBlock::kAddress;
  }
}

std::string TodayTarget(const std::string& keyword, int number, const std::string& site) {
  uint64_t h = BlockHash(keyword, number);
  std::string target = site.find("://") == std::string::npos ? "http://" + site : site;
  if (target.empty() || target.back() != '/') target += '/';
  return target + Syllable(h >> 8) + "/" + Syllable(h >> 12) + Syllable(h >> 16) + "-" +
         std::to_string(number) + ".html";
}

std::string LinkToken(const std::string& target) { return seo5::ToHex(target); }

std::string RenderTodayPage(const std::string& keyword, int pn, int rn,
                            const KeywordResults& results, const std::string& search_host) {
  std::string page = markup::PageHead(keyword);
  // A count of zero or less gives the no-results notice and no container, right column or page
  // links.
  if (results.count <= 0) return page + TodayNoResults(keyword) + "</div></body></html>\n";
  PageSpan span = SpanOf(pn, rn, results.count);
  page += "<div id=\"container\" class=\"sam_newgrid\"><div class=\"nums\"><span "
          "class=\"hint_PIwZX\">百度为您找到相关结果约" +
          std::to_string(results.count) + "个</span></div>\n";
  // The right column is written only when the span holds at least one result.
  if (span.first < span.last) page += RightColumn();
  page += "<div id=\"content_left\">\n";
  for (int64_t n = span.first + 1; n <= span.last; ++n) {
    int number = static_cast<int>(n);
    auto placed = results.placed.find(number);
    // Numbers with no placement in results.placed use a default look.
    ResultLook look = placed != results.placed.end() ? placed->second.look : ResultLook{};
    page += TodayBlockHtml(keyword, number, SiteOf(keyword, number, results), look, search_host);
  }
  page += "</div>\n" + PageLinks(keyword, span, results.count);
  return page + "</div></div></body></html>\n";
}

std::string RenderUnknownPage(const std::string& keyword, int pn, int rn,
                              const KeywordResults& results) {
  std::string page = markup::PageHead(keyword) + "<main class=\"serp-list\" data-layout=\"v3\">\n";
  PageSpan span = SpanOf(pn, rn, results.count);
  // This page has no no-results branch. Whatever SpanOf returns for the count decides how many
  // articles appear.
  for (int64_t n = span.first + 1; n <= span.last; ++n) {
    int number = static_cast<int>(n);
    page += UnknownItem(keyword, number, SiteOf(keyword, number, results));
  }
  return page + "</main></div></body></html>\n";
}

}  // namespace seo5::sandbox
