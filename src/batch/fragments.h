// The pieces of HTML a batch run writes into the console page for one row, and the
// progress bar's width.
//
// Texts from the back-end (keywords, sites, target words) and results are HTML-escaped
// where they go in, so a stored keyword can never add markup or script to the console,
// and cut to kResultTextChars characters (as the single commands cut theirs), so a
// keyword of a megabyte costs the page no more than a long one.
// Pure functions on GBK text; any thread.
#pragma once

#include <string>

#include "batch/batch_kind.h"
#include "batch/batch_row.h"

namespace seo5 {

// `<div title="排名:R" class="news_date" style="width:100px; ...">R</div>`; R is the rank,
// or our short failure mark when the row could not be measured.
std::string RankCell(const RowResult& result);
// The rank cell of a rank the back-end did not take: the rank with NotUploadedMark(), and
// `why` (GBK) in its title: `<div title="排名:R 未上传：why" ...>R 未上传</div>`.
std::string NotUploadedCell(const std::string& rank, const std::string& why);
// The column-2 cell (site or target words) and the column-1 cell (keyword or guide word).
std::string Column2Cell(const BatchKind& kind, const std::string& text);
std::string Column1Cell(const BatchKind& kind, const std::string& text);
// `<div style="clear:both;"></div>`
std::string RowSeparator();

// The mark shown in place of a rank that could not be measured, GBK.
std::string NotMeasuredMark();

// r × 100 ÷ n with two decimals and a point whatever the locale, then "%": "33.33%".
// n < 1 gives "100.00%".
std::string BarWidth(int row, int row_count);

}  // namespace seo5
