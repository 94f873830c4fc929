/*
 * Registers one handler per batch type with the console's pollers and runs at most one batch at a
 * time. Handle runs a request at once when idle; otherwise Enqueue folds it into the single
 * waiting request of that type. After its own run, Handle drains the waiting queue in order until
 * it is empty or the stop flag is set. RunAndTell runs each request through RunBatch and marks the
 * command ended on every way out. The Reset guard clears running_ and hands whatever still waits
 * to DropWaiting.
 */
#include "batch/batch_commands.h"

#include <algorithm>

#include "console/messages.h"
#include "text/fields.h"

namespace seo5 {
namespace {

constexpr BatchType kTypes[] = {BatchType::kNaturalRank, BatchType::kDropdown,
                                BatchType::kSugNaturalRank};

// Rejoins ids with commas, e.g. {"7","9"} gives "7,9"; an empty vector gives an empty string.
std::string Joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
  return out;
}

}  // namespace

BatchCommands::BatchCommands(Console& console, HttpFactory http, PacingPolicy pacing,
                             HttpFactory search)
    : console_(console), setup_{std::move(http), pacing, &console.stop_flag(), std::move(search)} {
  // Each handler captures this, which is why the destructor must remove them from the console.
  for (BatchType type : kTypes)
    console_.SetBatchHandler(KindOf(type).poller,
                             [this, type](Page& page, Ui& ui, const std::string& ids) {
                               Handle(type, page, ui, ids);
                             });
}

BatchCommands::~BatchCommands() {
  for (BatchType type : kTypes) console_.SetBatchHandler(KindOf(type).poller, nullptr);
}

void BatchCommands::Enqueue(BatchType type, const std::string& ids) {
  const char* name = FactsOf(KindOf(type).poller).handler_name;
  auto same = [type](const Request& r) { return r.type == type; };
  // At most one waiting request per type, so a second request of a type merges into the first.
  auto it = std::find_if(waiting_.begin(), waiting_.end(), same);
  if (it == waiting_.end()) {
    waiting_.push_back({type, {}});
    it = std::prev(waiting_.end());
    LogLine(std::string(name) + ": waits behind the batch in progress");
  }
  size_t added = 0;
  size_t left_out = 0;
  for (std::string& id : JobIds(ids)) {
    // Ids already waiting are skipped and not counted, so a request that repeats a waiting one
    // adds nothing and is logged as dropped.
    if (std::find(it->ids.begin(), it->ids.end(), id) != it->ids.end()) continue;
    // With 1000 ids already held, three further new ids give left_out 3.
    if (it->ids.size() >= kMaxWaitingJobIds) {
      ++left_out;
      continue;
    }
    it->ids.push_back(std::move(id));
    ++added;
  }
  if (added == 0)
    LogLine(std::string(name) + ": the same request already waits; dropped");
  if (left_out > 0)
    LogLine(std::string(name) + ": " + std::to_string(left_out) + " job ids left out, more than " +
            std::to_string(kMaxWaitingJobIds) + " wait");
}

void BatchCommands::RunAndTell(const Request& request, Page& page, Ui& ui) {
  const BatchKind& kind = KindOf(request.type);
  // Told on every way out, a throw included; never after a stop (the page is going).
  struct Tell {
    Page& page;
    const BatchKind& kind;
    const StopFlag& stop;
    ~Tell() {
      if (!stop.stopped()) page.MarkCommandEnded(FactsOf(kind.poller).flag);
    }
  } tell{page, kind, *setup_.stop};
  // If RunBatch throws, last_ keeps the previous summary and runs_ is not incremented, but Tell
  // still marks the command ended.
  last_ = RunBatch(request.type, page, ui, Joined(request.ids), setup_);
  ++runs_;
  LogLine(std::string(FactsOf(kind.poller).handler_name) + ": " + std::to_string(last_.shown) + "/" +
          std::to_string(last_.rows) + " rows shown, " + std::to_string(last_.not_measured) +
          " not measured" + (last_.stopped ? ", stopped" : ""));
}

void BatchCommands::DropWaiting(Page& page) {
  std::deque<Request> dropped;
  // Swapping empties waiting_ before the page is called, so the loop walks a detached copy.
  dropped.swap(waiting_);
  for (const Request& request : dropped) {
    LogLine(std::string(FactsOf(KindOf(request.type).poller).handler_name) + ": waiting request not run");
    if (!setup_.stop->stopped()) page.MarkCommandEnded(FactsOf(KindOf(request.type).poller).flag);
  }
}

void BatchCommands::Handle(BatchType type, Page& page, Ui& ui, const std::string& ids) {
  if (setup_.stop->stopped()) return;
  // A poller ticking inside the running batch's waits lands here and queues instead of starting a
  // second run.
  if (running_) return Enqueue(type, ids);
  running_ = true;
  struct Reset {
    BatchCommands& self;
    Page& page;
    ~Reset() {
      self.running_ = false;
      self.DropWaiting(page);  // only after a throw or a stop
    }
  } reset{*this, page};
  RunAndTell({type, JobIds(ids)}, page, ui);
  // Requests queued during any run of this loop are picked up too; once stopped, what remains is
  // left to Reset.
  while (!waiting_.empty() && !setup_.stop->stopped()) {
    // Moved out before pop_front, so a request of the same type queued during this run becomes a
    // new entry at the back.
    Request request = std::move(waiting_.front());
    waiting_.pop_front();
    RunAndTell(request, page, ui);
  }
}

}  // namespace seo5
