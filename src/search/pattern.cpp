#include "search/pattern.h"

#include <vector>

#include "platform/pcre2/pcre2_pattern.h"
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

std::string RegexFirst(std::string_view input, std::string_view templ, std::string_view pattern,
                       SearchBudget& budget) {
  std::vector<pcre2::Span> groups;
  if (pcre2::Search(pattern, input, 0, &groups, budget) != pcre2::Attempt::kMatch) return {};
  return ExpandTemplate(templ, input, groups);
}

std::string RegexFirst(std::string_view input, std::string_view templ, std::string_view pattern) {
  SearchBudget budget;
  return RegexFirst(input, templ, pattern, budget);
}

namespace {

constexpr std::string_view kMarkerStart = "id=\"";

std::string Marker(int n) { return std::string(kMarkerStart) + std::to_string(n) + "\""; }

// The number of the marker at `at` (which holds kMarkerStart), or -1 when what follows
// is not a decimal number as std::to_string writes it, closed by a quote.
int MarkerNumber(std::string_view text, size_t at) {
  size_t i = at + kMarkerStart.size();
  size_t digits = 0;
  int n = 0;
  while (i + digits < text.size() && digits < 9 && text[i + digits] >= '0' &&
         text[i + digits] <= '9')
    n = n * 10 + (text[i + digits++] - '0');
  bool closed = i + digits < text.size() && text[i + digits] == '"';
  bool canonical = digits > 0 && (digits == 1 || text[i] != '0');
  return closed && canonical ? n : -1;
}

}  // namespace

MarkerIndex::MarkerIndex(std::string_view text) : text_(text) {
  // A marker cannot overlap another (its first byte differs from its last), so one
  // left-to-right scan finds them all.
  for (size_t at = text.find(kMarkerStart); at != std::string_view::npos;
       at = text.find(kMarkerStart, at + kMarkerStart.size())) {
    int n = MarkerNumber(text, at);
    if (n >= 0) markers_[n].push_back(at);
  }
}

std::string MarkerIndex::First(int n, std::string_view templ, std::string_view pattern,
                               SearchBudget& budget) const {
  const std::string marker = Marker(n);
  if (pattern.substr(0, marker.size()) != marker) return RegexFirst(text_, templ, pattern, budget);
  // An unanchored search checks the budget before it looks; so does this one.
  if (!budget.TimeLeft()) return {};
  auto found = markers_.find(n);
  if (found == markers_.end()) return {};
  // Every match begins with the marker, so the first marker where the pattern matches
  // holds the leftmost match. Like an unanchored search, giving up ends the search.
  std::vector<pcre2::Span> groups;
  for (size_t at : found->second) {
    pcre2::Attempt attempt = pcre2::MatchAt(pattern, text_, at, &groups, budget);
    if (attempt == pcre2::Attempt::kMatch) return ExpandTemplate(templ, text_, groups);
    if (attempt == pcre2::Attempt::kFailed) return {};
  }
  return {};
}

std::string MarkerIndex::First(int n, std::string_view templ, std::string_view pattern) const {
  SearchBudget budget;
  return First(n, templ, pattern, budget);
}

std::string RegexReplaceAll(std::string_view pattern, std::string_view input,
                            std::string_view replacement, SearchBudget& budget) {
  std::vector<pcre2::Span> groups;
  std::string out;
  size_t copied = 0;  // input before this offset is already in `out`
  size_t start = 0;   // where the next search begins
  while (start <= input.size() &&
         pcre2::Search(pattern, input, start, &groups, budget) == pcre2::Attempt::kMatch) {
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

std::string RegexReplaceAll(std::string_view pattern, std::string_view input,
                            std::string_view replacement) {
  SearchBudget budget;
  return RegexReplaceAll(pattern, input, replacement, budget);
}

std::string StripTags(std::string_view text) { return Trim(RegexReplaceAll("<[^>]*>", text, "")); }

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
         "(\\d{4}-\\d{1,2}-\\d{1,2}|\\d{1,2}" +
         hours + ")";
}

std::string WideRowPattern(int n) {
  return "id=\"" + std::to_string(n) +
         "\".{1,1700}href=\"http:\\/\\/([^\"]+)\"[^>]+>([^<]+)</a>.{1,1000}"
         "class=\"g\">([^<]+)\\d{4}-\\d{1,2}-\\d{1,2}";
}

}  // namespace seo5
