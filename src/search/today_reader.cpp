#include "search/today_reader.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "search/markup.h"
#include "search/redirect.h"
#include "search/site_match.h"
#include "text/abridge.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// How many tags are scanned between two looks at the budget's clock.
constexpr int kTagsPerBudgetCheck = 256;

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// The class names of a tag, one at a time.
class ClassNames {
 public:
  explicit ClassNames(std::string_view attrs) : rest_(AttrValue(attrs, "class").value_or("")) {}
  // The next name, or empty when there is none.
  std::string_view Next() {
    size_t start = 0;
    while (start < rest_.size() && IsBlankByte(rest_[start])) ++start;
    size_t end = start;
    while (end < rest_.size() && !IsBlankByte(rest_[end])) ++end;
    std::string_view name = rest_.substr(start, end - start);
    rest_.remove_prefix(end);
    return name;
  }

 private:
  std::string_view rest_;
};

std::string_view FirstClass(std::string_view attrs) { return ClassNames(attrs).Next(); }

bool HasClass(std::string_view attrs, std::string_view wanted) {
  ClassNames names(attrs);
  for (std::string_view name = names.Next(); !name.empty(); name = names.Next())
    if (name == wanted) return true;
  return false;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The position of a block that starts at `tag`, or 0 when the tag starts none.
int BlockNumber(const Tag& tag) {
  if (tag.closing || !tag.NameIs("div")) return 0;
  if (!HasClass(tag.attrs, "result") && !HasClass(tag.attrs, "result-op")) return 0;
  std::optional<std::string_view> id = AttrValue(tag.attrs, "id");
  if (!id || id->empty() || id->size() > 6) return 0;
  int number = 0;
  for (char c : *id) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The first element whose id is `id`, as its start tag; nullopt when there is none.
std::optional<Tag> ElementWithId(std::string_view text, std::string_view id) {
  for (size_t at = text.find(id); at != std::string_view::npos; at = text.find(id, at + 1)) {
    size_t open = text.rfind('<', at);
    if (open == std::string_view::npos) continue;
    std::optional<Tag> tag = NextTag(text, open);
    if (!tag || tag->begin != open || tag->end <= at || tag->closing || tag->name.empty())
      continue;
    if (AttrValue(tag->attrs, "id") == id) return tag;
  }
  return std::nullopt;
}

// The "url" of a JSON object, or empty when the text is not one or has none.
std::string JsonUrl(std::string_view json) {
  std::string_view text = json;
  while (!text.empty() && IsBlankByte(text.front())) text.remove_prefix(1);
  if (text.empty() || text.front() != '{') return {};
  size_t key = text.find("\"url\"");
  if (key == std::string_view::npos) return {};
  size_t i = key + 5;
  while (i < text.size() && IsBlankByte(text[i])) ++i;
  if (i >= text.size() || text[i] != ':') return {};
  ++i;
  while (i < text.size() && IsBlankByte(text[i])) ++i;
  if (i >= text.size() || text[i] != '"') return {};
  std::string url;
  for (++i; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return url;
    if (c != '\\') {
      url += c;
      continue;
    }
    if (++i >= text.size()) return {};
    // Addresses need no more than these; any other escape makes the value unusable.
    if (text[i] == '/' || text[i] == '\\' || text[i] == '"') url += text[i];
    else return {};
  }
  return {};  // never closed
}

std::string ToolsUrl(std::string_view attrs) {
  std::optional<std::string_view> tools = AttrValue(attrs, "data-tools");
  return tools ? JsonUrl(DecodeEntities(*tools)) : std::string();
}

// A data-url that is an http(s) address; empty for anything else (a script, a path).
std::string DataUrl(std::string_view attrs) {
  std::optional<std::string_view> value = AttrValue(attrs, "data-url");
  if (!value) return {};
  std::string url = Trim(DecodeEntities(*value));
  return IsHttpAddress(url) ? url : std::string();
}

bool IsTitleElement(const Tag& tag) {
  std::string_view first = FirstClass(tag.attrs);
  return StartsWith(first, "title") || StartsWith(first, "c-title");
}

bool IsDisplayAddress(const Tag& tag) {
  return StartsWith(FirstClass(tag.attrs), "c-showurl") || HasClass(tag.attrs, "cosc-source-text");
}

struct Parts {
  std::string title;
  std::string shown;
  std::string data_url;
  std::string link;
};

// The title text of the element that starts with `open` and the href of its link.
struct Title {
  std::string text;
  std::string href;
};
Title ReadTitle(std::string_view scope, const Tag& open, size_t end) {
  size_t close = ElementEnd(scope, open, end);
  std::string_view inner = scope.substr(open.end, close - open.end);
  Title title{AbridgeGbk(MarkupText(inner), kMaxTitleChars), {}};
  if (open.NameIs("a")) {
    title.href = DecodeEntities(AttrValue(open.attrs, "href").value_or(""));
    return title;
  }
  for (std::optional<Tag> a = NextTag(inner, 0); a; a = NextTag(inner, a->end)) {
    if (a->closing || !a->NameIs("a")) continue;
    title.href = DecodeEntities(AttrValue(a->attrs, "href").value_or(""));
    break;
  }
  return title;
}

// Title, display address, data-url and link of the block that starts with `open` and
// whose markup ends at `end`.
Parts ReadParts(std::string_view text, const Tag& open, size_t end) {
  Parts parts;
  std::string_view scope = text.substr(0, end);
  std::optional<Title> h3, title_element;
  bool have_shown = false;
  std::string tools_url = ToolsUrl(open.attrs);
  parts.data_url = DataUrl(open.attrs);
  size_t at = open.end;
  for (std::optional<Tag> tag = NextTag(scope, at); tag; tag = NextTag(scope, at)) {
    at = tag->end;
    if (tag->closing || tag->name.empty()) continue;
    // A numbered element inside the block (the AI card's entries) names its own address,
    // not the block's.
    if (BlockNumber(*tag)) {
      at = std::max(at, ElementEnd(scope, *tag, end));
      continue;
    }
    if (!h3 && tag->NameIs("h3")) h3 = ReadTitle(scope, *tag, end);
    if (!h3 && !title_element && IsTitleElement(*tag))
      title_element = ReadTitle(scope, *tag, end);
    if (!have_shown && IsDisplayAddress(*tag)) {
      have_shown = true;
      size_t close = ElementEnd(scope, *tag, end);
      std::string shown = MarkupText(scope.substr(tag->end, close - tag->end));
      if (LooksLikeAddress(shown)) parts.shown = std::move(shown);
    }
    if (tools_url.empty()) tools_url = ToolsUrl(tag->attrs);
    if (parts.data_url.empty()) parts.data_url = DataUrl(tag->attrs);
  }
  Title title = h3 ? std::move(*h3) : title_element ? std::move(*title_element) : Title{};
  parts.title = std::move(title.text);
  parts.link = Trim(tools_url.empty() ? title.href : tools_url);
  return parts;
}

std::string_view HostOf(std::string_view address) {
  size_t scheme = address.find("://");
  if (scheme != std::string_view::npos && scheme <= 5) address.remove_prefix(scheme + 3);
  return address.substr(0, address.find_first_of("/?#:"));
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

void Skip(std::vector<SkippedBlock>* skipped, int number, SkipReason reason) {
  if (skipped) skipped->push_back({number, reason});
}

}  // namespace

const char* SkipReasonText(SkipReason reason) {
  switch (reason) {
    case SkipReason::kOutsideLeftColumn:
      return "outside the left column";
    case SkipReason::kNested:
      return "inside another result";
    case SkipReason::kNoAddress:
      return "names no address";
  }
  return "";
}

std::optional<ResultsArea> FindResultsArea(std::string_view text) {
  if (std::optional<Tag> left = ElementWithId(text, "content_left"))
    return ResultsArea{left->end, ElementEnd(text, *left, text.size()), true};
  if (ElementWithId(text, "content_right")) return std::nullopt;
  return ResultsArea{0, text.size(), false};
}

bool IsPlaceholderTarget(std::string_view address) {
  // The engine's stand-ins for "no page": a host of its own, or a whole domain of them.
  struct Placeholder {
    std::string_view host;
    bool with_subdomains;
  };
  static constexpr Placeholder kPlaceholders[] = {
      {"nourl.ubs.baidu.com", false},
      {"recommend_list.baidu.com", true},
  };
  std::string trimmed = Trim(address);
  std::string_view host = HostOf(trimmed);
  for (const Placeholder& placeholder : kPlaceholders) {
    if (EqualsNoCase(host, placeholder.host)) return true;
    if (placeholder.with_subdomains &&
        EndsWithNoCase(host, std::string(".") + std::string(placeholder.host)))
      return true;
  }
  return false;
}

std::optional<std::vector<ResultBlock>> ReadTodayBlocks(std::string_view text,
                                                        SearchBudget& budget,
                                                        std::vector<SkippedBlock>* skipped) {
  struct Start {
    Tag tag;
    int number;
  };
  std::vector<Start> starts;
  int scanned = 0;
  for (std::optional<Tag> tag = NextTag(text, 0); tag; tag = NextTag(text, tag->end)) {
    if (++scanned % kTagsPerBudgetCheck == 0 && !budget.TimeLeft()) return std::nullopt;
    if (int number = BlockNumber(*tag)) starts.push_back({*tag, number});
  }
  std::optional<ResultsArea> area = FindResultsArea(text);
  std::vector<ResultBlock> blocks;
  std::unordered_set<int> numbers;
  size_t covered = 0;  // end of the last block taken: a start before it is nested in it
  for (size_t i = 0; i < starts.size(); ++i) {
    if (!budget.TimeLeft()) return std::nullopt;
    const Start& start = starts[i];
    if (!area || start.tag.begin < area->begin || start.tag.begin >= area->end) {
      Skip(skipped, start.number, SkipReason::kOutsideLeftColumn);
      continue;
    }
    if (start.tag.begin < covered) {
      Skip(skipped, start.number, SkipReason::kNested);
      continue;
    }
    if (numbers.count(start.number)) continue;
    size_t end = ElementEnd(text, start.tag, area->end);
    // Never closed inside the area: it ends where the next block starts.
    if (end >= area->end) end = i + 1 < starts.size() ? std::min(starts[i + 1].tag.begin, area->end)
                                                      : area->end;
    covered = end;
    Parts parts = ReadParts(text, start.tag, end);
    ResultBlock block;
    block.number = start.number;
    std::string mu = Trim(DecodeEntities(AttrValue(start.tag.attrs, "mu").value_or("")));
    block.placeholder = IsPlaceholderTarget(mu) && !mu.empty();
    if (!block.placeholder) block.mu = std::move(mu);
    block.shown = std::move(parts.shown);
    block.data_url = std::move(parts.data_url);
    block.link = std::move(parts.link);
    if (block.KnownAddress().empty() && block.link.empty() && !block.placeholder) {
      Skip(skipped, start.number, SkipReason::kNoAddress);
      continue;
    }
    block.title = std::move(parts.title);
    numbers.insert(block.number);
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace seo5
