/*
 * Holds the per-type constant table of the batch commands and the GBK texts they share. KindOf
 * indexes kKinds by the enum's numeric value, so the table rows must stay in the enum's
 * declaration order.
 */
#include "batch/batch_kind.h"

#include "search/pacing.h"
#include "service/gateway.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// Row order must match BatchType: kNaturalRank 0, kDropdown 1, kSugNaturalRank 2.
const BatchKind kKinds[] = {
    {BatchType::kNaturalRank, Poller::kTmr2, "ziranxgplgxjd", "ziranxgplgxkeylist",
     "ziranxggxover", "ziranklistobo", "ziranxggxovernum", "关键词", "URL",
     "<div title=\"关键词:", "<div title=\"网址:"},
    {BatchType::kDropdown, Poller::kTmr3, "xgplgxjd", "xgplgxkeylist", "xggxover", "klistobo",
     "xggxovernum", "引导词", "目标词", "<div title=\"引导词:", "<div title=\"目标词:"},
    {BatchType::kSugNaturalRank, Poller::kTmrSugZr, "sugziranxgplgxjd", "sugziranxgplgxkeylist",
     "sugziranxggxover", "sugziranklistobo", "sugziranxggxovernum", "关键词", "URL",
     "<div title=\"关键词:", "<div title=\"网址:"},
};

}  // namespace

const BatchKind& KindOf(BatchType type) { return kKinds[static_cast<int>(type)]; }

std::string CaptionColumn0() { return Gbk("序号"); }
std::string CaptionColumn3() { return Gbk("当前排名"); }
std::string CounterText(int row, int row_count) {
  return Gbk("当前更新：") + std::to_string(row) + "/" + std::to_string(row_count);
}
std::string CompletionText() { return Gbk("更新完成！"); }

Status FailedFetches(const std::vector<std::string>& ids) {
  constexpr size_t kListed = 20;
  std::string text = ListFetchErrorText() + "\n" + Gbk("未能获取的任务：");
  // Lists at most 20 ids; with 25 ids the first 20 are listed, then the total 25 is appended.
  for (size_t i = 0; i < ids.size() && i < kListed; ++i) text += (i ? ", " : "") + ids[i];
  if (ids.size() > kListed)
    text += Gbk(" 等 ") + std::to_string(ids.size()) + Gbk(" 个");
  // The text is built in GBK and converted to UTF-8 for the Status.
  return Status::CouldNotRead(GbkToUtf8(text));
}

Status UnreadableStop() { return Status::CouldNotRead(GbkToUtf8(UnreadableStopNote())); }

std::string ServiceFailureText(const Status& failure) {
  switch (failure.code()) {
    case Status::Code::kRefused: return Gbk("服务器未接受");
    case Status::Code::kCannotConnect: return Gbk("无法连接服务器");
    case Status::Code::kTooSlow: return Gbk("服务器响应超时");
    case Status::Code::kStopped: return Gbk("已中止");
    // Unreadable and corrupt replies share one phrase; any other code falls to the default.
    case Status::Code::kCouldNotRead:
    case Status::Code::kCorrupt: return Gbk("服务器的回复无法读取");
    default: return Gbk("出错");
  }
}

std::string NotUploadedMark() { return Gbk("未上传"); }

}  // namespace seo5
