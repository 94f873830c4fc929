// The reader of the engine's result pages as it serves them today (the classic patterns in
// pattern.h read the older markup). A result block is a <div> whose class list holds
// "result" or "result-op" ("result c-container ..." for organic results, "result-op
// c-container ..." for the engine's own, "c-container result" on some cards) and that
// carries id="N", N being the result's position; attributes come in any order.
//
// Results are what a person sees in the left column (#content_left). Since about 2022 the
// engine writes its right column (#content_right: hot lists whose blocks carry id="1",
// id="2" and real addresses) before the left one, so a numbered block outside the left
// column is never a result. A page without a left column is read only when it has no
// right column either (the older and the sandbox's shape). A numbered block inside
// another belongs to the outer one and starts no result (the AI answer card nests one);
// the address it names is its own, never the outer block's.
//
// Of each block it takes:
//   - the title: the text of its first <h3>, else of its first element whose class begins
//     with "title" or "c-title" (tags removed, entities decoded, blanks folded, the
//     icon-font glyphs of the private-use area U+E000-U+F8FF removed);
//   - the display address: the text of its first element whose class begins with
//     "c-showurl", or that carries the class "cosc-source-text", when that text looks
//     like an address (many blocks show a source name instead);
//   - the engine's own target: the block's mu="..." attribute, unless it is one of the
//     engine's placeholders (IsPlaceholderTarget), which name no address at all;
//   - the first http(s) address of a data-url="..." in the block;
//   - the link: the "url" of its data-tools='{"title":...,"url":...}' (JSON), else the
//     href of the title's link; usually the engine's redirector (redirect.h).
// A block whose only address source was a placeholder is the engine's own card with no
// target (a "people also search" list): it holds its place but is no site's result. A
// block with no address source at all is not read.
//
// Used by the page classification (result_page.h) on pages the classic patterns read
// nothing from, and by the benches and tests that compare the readers.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/pattern.h"

namespace seo5 {

// Titles longer than this (in characters) are cut, ending with "…".
inline constexpr size_t kMaxTitleChars = 500;

// One result block of today's markup; texts in GBK.
struct ResultBlock {
  int number = 0;
  std::string title;
  std::string shown;     // the display address, empty when the block shows none
  std::string mu;        // the engine's target, empty when none or a placeholder
  std::string data_url;  // the first http(s) data-url in the block, empty when none
  std::string link;      // the redirect (or plain) link, empty when none
  bool placeholder = false;  // its mu was one of the engine's placeholders

  // The address the block names without any request: shown, else mu, else data_url;
  // empty when only the link can tell (or, for the engine's own card, nothing can).
  const std::string& KnownAddress() const {
    return !shown.empty() ? shown : !mu.empty() ? mu : data_url;
  }
  // The engine's own card that names no target: no site stands at its place.
  bool NamesNoTarget() const { return placeholder && KnownAddress().empty() && link.empty(); }
};

// Why a numbered block of the page was not taken as a result.
enum class SkipReason {
  kOutsideLeftColumn,  // in the right column, or anywhere else outside #content_left
  kNested,             // inside another result block
  kNoAddress,          // names no address, no link and no placeholder
};
const char* SkipReasonText(SkipReason reason);

struct SkippedBlock {
  int number = 0;
  SkipReason reason = SkipReason::kNoAddress;
};

// Where a page's results stand: [begin, end) of the text.
struct ResultsArea {
  size_t begin = 0;
  size_t end = 0;
  bool left_column = false;  // the area is #content_left's content (else the whole page)
};

// The left column's content; the whole text when the page has neither a left nor a right
// column; nullopt when it has a right column but no left one (nothing there is a result).
// A left column that never closes runs to the end of the text; of two, the first counts.
std::optional<ResultsArea> FindResultsArea(std::string_view text);

// Whether a block's mu is one of the engine's placeholders (nourl.ubs.baidu.com, hosts
// under recommend_list.baidu.com) rather than the address of a page. The engine's own
// sites (baike.baidu.com, zhidao.baidu.com, tieba.baidu.com, ...) are real targets.
bool IsPlaceholderTarget(std::string_view address);

// The result blocks of a page (GBK text) inside its results area, in page order, each
// number once (the first block of a number wins). nullopt when `budget` ran out first:
// the page could not be read whole; an empty list when the page has no results area.
// What was passed over, and why, goes to `skipped` when given.
std::optional<std::vector<ResultBlock>> ReadTodayBlocks(
    std::string_view text, SearchBudget& budget, std::vector<SkippedBlock>* skipped = nullptr);

}  // namespace seo5
