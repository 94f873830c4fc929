// The reader of the engine's result pages as it serves them today (the classic patterns in
// pattern.h read the older markup). A result block is a <div> whose class list begins with
// "result" ("result c-container ..." for organic results, "result-op c-container ..." for
// the engine's own) and that carries id="N", N being the result's position; attributes
// come in any order. Of each block it takes:
//   - the title: the text of its first <h3> (tags removed, entities decoded, blanks folded);
//   - the display address: the text of its element whose class begins with "c-showurl",
//     when that text looks like an address (many blocks show a source name instead);
//   - the engine's own target: the block's mu="..." attribute;
//   - the link: the "url" of its data-tools='{"title":...,"url":...}' (JSON), else the
//     href of the title's link; usually the engine's redirector (redirect.h).
// A block with none of the three address sources is not read.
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
  std::string shown;  // the display address, empty when the block shows none
  std::string mu;     // the engine's target, empty when none
  std::string link;   // the redirect (or plain) link, empty when none

  // The address the block names without any request: shown, else mu; empty when only
  // the link can tell.
  const std::string& KnownAddress() const { return shown.empty() ? mu : shown; }
};

// The blocks of a page (GBK text), in page order, each number once (the first block of a
// number wins). nullopt when `budget` ran out first: the page could not be read whole.
std::optional<std::vector<ResultBlock>> ReadTodayBlocks(std::string_view text,
                                                        SearchBudget& budget);

}  // namespace seo5
