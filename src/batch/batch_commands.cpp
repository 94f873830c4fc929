#include "batch/batch_commands.h"

#include "console/messages.h"

namespace seo5 {

BatchCommands::BatchCommands(Console& console, HttpFactory http, PacingPolicy pacing)
    : console_(console), setup_{std::move(http), pacing, &console.stop_flag()} {
  for (BatchType type : {BatchType::kNaturalRank, BatchType::kDropdown, BatchType::kSugNaturalRank})
    console_.SetBatchHandler(KindOf(type).poller,
                             [this, type](Page& page, Ui& ui, const std::string& ids) {
                               Handle(type, page, ui, ids);
                             });
}

BatchCommands::~BatchCommands() {
  for (BatchType type : {BatchType::kNaturalRank, BatchType::kDropdown, BatchType::kSugNaturalRank})
    console_.SetBatchHandler(KindOf(type).poller, nullptr);
}

void BatchCommands::Handle(BatchType type, Page& page, Ui& ui, const std::string& ids) {
  if (setup_.stop->stopped()) return;
  queued_.push_back({type, ids});
  if (running_) {
    LogLine(std::string(KindOf(type).handler_name) + ": queued behind the batch in progress");
    return;
  }
  running_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{running_};
  while (!queued_.empty() && !setup_.stop->stopped()) {
    Request request = std::move(queued_.front());
    queued_.pop_front();
    last_ = RunBatch(request.type, page, ui, request.ids, setup_);
    LogLine(std::string(KindOf(request.type).handler_name) + ": " + std::to_string(last_.shown) +
            "/" + std::to_string(last_.rows) + " rows shown, " +
            std::to_string(last_.not_measured) + " not measured" +
            (last_.stopped ? ", stopped" : ""));
  }
  queued_.clear();
}

}  // namespace seo5
