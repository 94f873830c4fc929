// ResultSlots: where a batch worker hands the result of its row to the batch run.
//
// One table per run, one slot per row of the run's work table (row 0, the caption row,
// has a slot that is never filled), so any number of rows fits. A worker fills the slot
// of its row exactly once; that store is the signal: everything the worker wrote before
// it (the result, the row's rank cell) is visible to the run once Filled() is true.
//
// Threading: Store from the worker that owns the row; Filled and Result from any thread
// (the run's, on the UI thread). Construction and destruction while no worker runs.
// Failure: a row outside the table is ignored by Store and never Filled.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace seo5 {

// What a worker found for its row.
struct RowResult {
  // True when the search could be made; false when it could not (the engine failed or
  // refused us): `rank` is then empty and nothing is uploaded for the row.
  bool measured = false;
  // Decimal text of the rank or position; "0" for not found. Empty when not measured.
  std::string rank;
  // Not measured because a result page was unreadable (the engine's markup may have
  // changed); a run stops after a few such rows in a row.
  bool unreadable = false;
};

class ResultSlots {
 public:
  // Slots for rows 0 to row_count - 1, all empty.
  explicit ResultSlots(int row_count);
  ResultSlots(const ResultSlots&) = delete;
  ResultSlots& operator=(const ResultSlots&) = delete;

  int size() const { return size_; }

  // Fills slot `row` with `result`. Once per row and run; a second store is ignored, so
  // the run never sees a result change under it.
  void Store(int row, RowResult result);
  // True once slot `row` has been filled.
  bool Filled(int row) const;
  // The result of a filled slot (check Filled first); an empty result otherwise.
  const RowResult& Result(int row) const;

 private:
  struct Slot {
    RowResult result;
    // Set last, with release: the store that publishes `result`.
    std::atomic<bool> filled{false};
    // Taken by the first Store, so a second one cannot write `result` while it is read.
    std::atomic<bool> claimed{false};
  };
  bool InRange(int row) const { return row >= 0 && row < size_; }

  int size_;
  std::unique_ptr<Slot[]> slots_;
};

}  // namespace seo5
