#include "console/mailbox.h"

namespace seo5 {

std::optional<Page::TakenFlag> TakeRequest(Page& page, const std::string& flag_id,
                                           const std::vector<std::string>& param_ids) {
  if (page.Busy()) return std::nullopt;
  // No separate FindMailboxField first: taking the flag already reads an absent or
  // non-input flag field as "no request", and a second lookup would cost every idle tick
  // one more page operation.
  return page.TakeCommandFlag(flag_id, param_ids);
}

std::optional<std::string> PeekModeRequest(Page& page, const std::string& mode_id) {
  if (page.Busy()) return std::nullopt;
  std::optional<GbkText> mode = page.ReadFieldValue(mode_id);
  if (!mode || mode->bytes == "0") return std::nullopt;
  return mode->bytes;
}

}  // namespace seo5
