// The engine's result pages as it serves them today, and a markup that no reader knows.
//
// Today's page: one `div` per result whose class list begins with "result" and which
// carries id="N" (N counts on across pages: with 50 a page, page 2 starts at 51). Its
// attributes come in an order that changes from block to block, with others between them.
// The title is the first h3 (the keyword in <em>, entities such as &amp; inside). Every
// link of a block is the engine's redirector, http://SEARCH_HOST/link?url=TOKEN, as the
// title's href and as the "url" of data-tools='{"title":..,"url":..}'. Four kinds of
// block (TodayBlockOf):
//   kAddress     organic; an element of class "c-showurl ..." shows the site as placed
//   kCutAddress  organic; the same element shows the site and a path cut short with "..."
//   kSourceName  organic; it shows only a source name (知乎, CSDN技术社区, ...), so the
//                address is known only by asking the redirector
//   kEngine      the engine's own block (class "result-op c-container ..."), its target
//                in mu="..."; half of them show a source name as well
//   kCard        the engine's own news card: a placeholder mu ("http://nourl.ubs.baidu.com/
//                50352"), its title in <p class="title_...">, no h3; its target behind
//                the redirector, and on half of them in a data-url as well
//   kAnswer      the engine's AI answer card: a placeholder mu, the title (with an
//                icon-font glyph) in an h3 that leads to the target through the
//                redirector, and inside it a numbered element of its own (class
//                "ai-entry result-op", id="1") that names another address
// Some kAddress blocks show their address in <span class="cosc-source-text ..."> instead.
// Ahead of the left column (#content_left) stands a right column (#content_right) with
// numbered blocks of its own (id="1", id="2", real addresses): they are no results.
// Every block's target is the site with a path beneath it (TodayTarget), so a site
// written with a path is a prefix of the target at a "/" boundary. The no-results page
// carries only the notice "很抱歉，没有找到与...", no "nors" element.
//
// The unknown markup numbers its blocks id="N" like the others, but as <article> items
// without any of the structures above: no reader can read it.
//
// Pure functions: the same arguments always give the same page.
#pragma once

#include <string>

#include "result_markup.h"

namespace seo5::sandbox {

enum class TodayBlock { kAddress, kCutAddress, kSourceName, kEngine, kCard, kAnswer };

// Whether the engine marks a kind of block as its own ("result-op").
bool IsEngineBlock(TodayBlock kind);
// Whether a block of kind kCard names its target in a data-url.
bool CardHasDataUrl(const std::string& keyword, int number);
// The address the nested element of a kAnswer block names (never a result's).
inline constexpr char kAnswerEntryAddress[] = "https://ai-entry.example.org/";

TodayBlock TodayBlockOf(const std::string& keyword, int number);
// "http://SITE/PATH": where result `number` of `keyword` at `site` leads, the redirector's
// Location for its token.
std::string TodayTarget(const std::string& keyword, int number, const std::string& site);
// The redirector's token for a target: its bytes in hex.
std::string LinkToken(const std::string& target);

std::string RenderTodayPage(const std::string& keyword, int pn, int rn,
                            const KeywordResults& results, const std::string& search_host);
std::string RenderUnknownPage(const std::string& keyword, int pn, int rn,
                              const KeywordResults& results);

}  // namespace seo5::sandbox
