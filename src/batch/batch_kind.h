// BatchKind: everything in which the three batch update commands differ: the poller whose
// flag the page raises, the page elements of the progress panel and result list, the
// captions of the work table and the openings of the result cells.
//
// Threading: the tables are constants; any thread.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "text/status.h"

namespace seo5 {

enum class BatchType {
  kNaturalRank,     // tmr2Timer: organic rank of a site for a keyword
  kDropdown,        // tmr3Timer: position of target words in a guide word's dropdown
  kSugNaturalRank,  // tmrsugzrTimer: organic rank of a site for a suggestion keyword
};

struct BatchKind {
  BatchType type;
  Poller poller;  // its name and flag: FactsOf(poller)
  // Page elements.
  const char* progress_panel_id;
  const char* list_panel_id;
  const char* bar_id;
  const char* list_id;
  const char* counter_id;
  // Work-table captions of columns 1 and 2 and openings of the column-1 and column-2
  // cells in the result list, UTF-8 (see the GBK accessors below).
  const char* caption1_utf8;
  const char* caption2_utf8;
  const char* cell1_opening_utf8;
  const char* cell2_opening_utf8;
};

// The table row of `type`.
const BatchKind& KindOf(BatchType type);

// Shared by all three: the job-id field and the texts of the run, GBK.
inline constexpr char kJobIdsField[] = "Id";
std::string CaptionColumn0();     // "序号"
std::string CaptionColumn3();     // "当前排名"
std::string CounterText(int row, int row_count);  // "当前更新：r/n"
std::string CompletionText();     // "更新完成！"
// The job fetches of one request that failed, for the error box: could not read, with the
// list fetch's error text, then the ids (the first few of many, and how many more).
Status FailedFetches(const std::vector<std::string>& ids);
// A run that ended after too many unreadable result pages in a row: could not read, with
// the note the counter shows (UnreadableStopNote).
Status UnreadableStop();
// Why a call to the back-end failed, in a few words for a person (GBK): "服务器未接受"
// for a refusal, "无法连接服务器", "服务器响应超时", ...
std::string ServiceFailureText(const Status& failure);
// The mark a shown rank gets when the back-end did not take it, GBK: "未上传".
std::string NotUploadedMark();

}  // namespace seo5
