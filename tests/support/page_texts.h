// The bytes of the console page's texts, so that a test compares what a Page gave with
// plain strings and its failures print readable values.
//
// Threading: plain functions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "text/gbk_text.h"

namespace seo5::testing {

inline std::optional<std::string> Bytes(const std::optional<GbkText>& text) {
  if (!text) return std::nullopt;
  return text->bytes;
}

inline std::vector<std::string> Bytes(const std::vector<GbkText>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const GbkText& t : texts) out.push_back(t.bytes);
  return out;
}

}  // namespace seo5::testing
