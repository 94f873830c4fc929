/*
 * One result per row, published through atomic flags so workers hand results to the run without a
 * lock.
 */
#include "batch/result_slots.h"

namespace seo5 {

ResultSlots::ResultSlots(int row_count)
    : size_(row_count < 0 ? 0 : row_count), slots_(std::make_unique<Slot[]>(size_)) {}

void ResultSlots::Store(int row, RowResult result) {
  if (!InRange(row)) return;
  Slot& slot = slots_[row];
  // Only the first Store passes this exchange; the release below pairs with Filled's acquire,
  // making `result` visible.
  if (slot.claimed.exchange(true, std::memory_order_relaxed)) return;
  slot.result = std::move(result);
  slot.filled.store(true, std::memory_order_release);
}

bool ResultSlots::Filled(int row) const {
  return InRange(row) && slots_[row].filled.load(std::memory_order_acquire);
}

const RowResult& ResultSlots::Result(int row) const {
  static const RowResult kEmpty;
  return Filled(row) ? slots_[row].result : kEmpty;
}

}  // namespace seo5
