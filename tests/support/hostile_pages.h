// Result pages built to make the page searches slow, for the tests and the benchmark that
// show a page search ends within its budget. Both are plain ASCII, so they are valid UTF-8
// and read as seen pages.
#pragma once

#include <cstddef>
#include <string>

namespace seo5::testing {

// One marker of result 1, then 70 links, 75 display-line openings and 2,000 digits with a
// dash, repeated up to `bytes`: every marker starts an attempt of the wide per-result
// pattern that tries every link against every opening and every digit, and fails.
inline std::string WideRowTrapPage(size_t bytes) {
  std::string unit = "id=\"1\"";
  for (int i = 0; i < 70; ++i) unit += "href=\"http://a\"b>t</a>";
  for (int i = 0; i < 75; ++i) unit += "class=\"g\">";
  unit += std::string(2000, '7') + "-";
  std::string page;
  while (page.size() < bytes) page += unit;
  return page;
}

// A marker, then "<font" repeated up to `bytes` with no ">" anywhere: every start of the
// tag-cleaning pattern scans to the end of the page. PCRE2's interpreter first looks
// ahead for the ">" that the pattern needs, but not in a text over 5 MB, so a trap for
// both matchers must be longer than that.
inline std::string OpenTagTrapPage(size_t bytes) {
  std::string page = "id=\"1\"";
  while (page.size() < bytes) page += "<font";
  return page;
}

}  // namespace seo5::testing
