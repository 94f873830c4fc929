#include "search/pattern.h"

#include <vector>

#include "search/pcre2_pattern.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

std::string_view GroupText(std::string_view input, const std::vector<pcre2::Span>& groups,
                           size_t n) {
  if (n >= groups.size() || !groups[n].set) return {};
  return input.substr(groups[n].begin, groups[n].end - groups[n].begin);
}

// "$n" (one digit) becomes group n, empty when the group does not exist or took no part;
// "\" + c becomes c; a "$" without a digit and a lone "\" at the end are copied.
std::string ExpandTemplate(std::string_view templ, std::string_view input,
                           const std::vector<pcre2::Span>& groups) {
  std::string out;
  for (size_t i = 0; i < templ.size(); ++i) {
    char c = templ[i];
    bool has_next = i + 1 < templ.size();
    if (c == '$' && has_next && templ[i + 1] >= '0' && templ[i + 1] <= '9') {
      out += GroupText(input, groups, static_cast<size_t>(templ[i + 1] - '0'));
      ++i;
    } else if (c == '\\' && has_next) {
      out += templ[i + 1];
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string RegexFirst(std::string_view input, std::string_view templ, std::string_view pattern) {
  std::vector<pcre2::Span> groups;
  if (!pcre2::Search(pattern, input, 0, &groups)) return {};
  return ExpandTemplate(templ, input, groups);
}

std::string RegexReplaceAll(std::string_view pattern, std::string_view input,
                            std::string_view replacement) {
  std::vector<pcre2::Span> groups;
  std::string out;
  size_t copied = 0;  // input before this offset is already in `out`
  size_t start = 0;   // where the next search begins
  while (start <= input.size() && pcre2::Search(pattern, input, start, &groups)) {
    const pcre2::Span& match = groups[0];
    out.append(input, copied, match.begin - copied);
    out.append(replacement);
    copied = match.end;
    if (match.end > match.begin) {
      start = match.end;
    } else {
      // An empty match would be found again at the same place: step over one byte,
      // keeping it, so the scan always moves forward.
      if (match.end < input.size()) out += input[match.end];
      copied = match.end + 1;
      start = match.end + 1;
    }
  }
  if (copied < input.size()) out.append(input, copied);
  return out;
}

std::string StripTags(std::string_view text) {
  return Trim(RegexReplaceAll("<[^>]*>", text, ""));
}

const std::string& TagStripPattern() {
  static const std::string pattern =
      "</font>|<font[^>]*>|<em>|</em>|<b>|</b>|<p>|<p s[^>]*>|</p>|<tr[^>]*>|</tr>"
      "|<div[^>]*>|</div>|<td[^>]*>|</td>|<h3[^>]*>|</h3>|<br>|</br>";
  return pattern;
}

const std::string& FontStripPattern() {
  static const std::string pattern = "</font>|<font[^>]+>|<em>|</em>|<b>|</b>";
  return pattern;
}

std::string LinkStripPattern(std::string_view search_host, std::string_view cache_host) {
  std::string pattern;
  pattern += "mu=\"http://";
  pattern += search_host;
  pattern += "/[^\"]+\"|href=\"http://";
  pattern += search_host;
  pattern += "/[^\"]+\"|href=\"http://";
  pattern += cache_host;
  pattern += "/[^\"]+\"|data-click=\"[^\"]+\"";
  return pattern;
}

std::string ResultRowPattern(int n) {
  static const std::string hours = Gbk("小时");
  return "id=\"" + std::to_string(n) +
         "\".{1,110}>([^<]+)</a>[^<]+<[^>]*class=\"g\">([^<]+) "
         "(\\d{4}-\\d{1,2}-\\d{1,2}|\\d{1,2}" + hours + ")";
}

std::string WideRowPattern(int n) {
  return "id=\"" + std::to_string(n) +
         "\".{1,1700}href=\"http:\\/\\/([^\"]+)\"[^>]+>([^<]+)</a>.{1,1000}"
         "class=\"g\">([^<]+)\\d{4}-\\d{1,2}-\\d{1,2}";
}

}  // namespace seo5
