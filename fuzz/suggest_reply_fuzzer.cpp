// Suggestion replies come from the network: any bytes must parse to some list, without
// crashing, and every word must be a piece of the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "search/suggest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string reply(reinterpret_cast<const char*>(data), size);
  for (const std::string& word : seo5::ParseSuggestionReply(reply)) {
    if (word.size() > reply.size() || reply.find(word) == std::string::npos) std::abort();
    if (word.find("]") != std::string::npos) std::abort();
  }
  return 0;
}
