// Shared input format of the result-page fuzzers: a first line, then page bodies
// separated by form feeds; "!" alone is a failed fetch; missing pages failed too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace seo5::fuzz {

inline std::vector<std::optional<std::string>> SplitPages(const uint8_t* data, size_t size,
                                                          int pages, std::string* first_line) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t eol = input.find('\n');
  *first_line = input.substr(0, eol);
  std::string rest = eol == std::string::npos ? std::string() : input.substr(eol + 1);
  std::vector<std::optional<std::string>> bodies;
  size_t at = 0;
  for (int p = 0; p < pages; ++p) {
    if (at > rest.size()) {
      bodies.push_back(std::nullopt);
      continue;
    }
    size_t end = rest.find('\f', at);
    std::string body = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? rest.size() + 1 : end + 1;
    if (body == "!") {
      bodies.push_back(std::nullopt);
    } else {
      bodies.push_back(std::move(body));
    }
  }
  return bodies;
}

}  // namespace seo5::fuzz
