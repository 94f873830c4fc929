#include "search/today_reader.h"

#include <cctype>
#include <unordered_set>

#include "search/markup.h"
#include "search/site_match.h"
#include "text/abridge.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// How many tags are scanned between two looks at the budget's clock.
constexpr int kTagsPerBudgetCheck = 256;

std::string_view FirstClass(std::string_view attrs) {
  std::optional<std::string_view> classes = AttrValue(attrs, "class");
  if (!classes) return {};
  size_t start = 0;
  while (start < classes->size() && static_cast<unsigned char>((*classes)[start]) <= 32) ++start;
  size_t end = start;
  while (end < classes->size() && static_cast<unsigned char>((*classes)[end]) > 32) ++end;
  return classes->substr(start, end - start);
}

// The position of a block that starts at `tag`, or 0 when the tag starts none.
int BlockNumber(const Tag& tag) {
  if (tag.closing || !tag.NameIs("div")) return 0;
  std::string_view first = FirstClass(tag.attrs);
  if (first != "result" && first.rfind("result-", 0) != 0) return 0;
  std::optional<std::string_view> id = AttrValue(tag.attrs, "id");
  if (!id || id->empty() || id->size() > 6) return 0;
  int number = 0;
  for (char c : *id) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The "url" of a JSON object, or empty when the text is not one or has none.
std::string JsonUrl(std::string_view json) {
  std::string_view text = json;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  if (text.empty() || text.front() != '{') return {};
  size_t key = text.find("\"url\"");
  if (key == std::string_view::npos) return {};
  size_t i = key + 5;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
  if (i >= text.size() || text[i] != ':') return {};
  ++i;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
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

struct Parts {
  std::string title;
  std::string shown;
  std::string link;
};

std::string ToolsUrl(std::string_view attrs) {
  std::optional<std::string_view> tools = AttrValue(attrs, "data-tools");
  return tools ? JsonUrl(DecodeEntities(*tools)) : std::string();
}

// Title, display address and link of the block that starts with `open` and whose markup
// ends at `end`.
Parts ReadParts(std::string_view text, const Tag& open, size_t end) {
  Parts parts;
  std::string_view scope = text.substr(0, end);
  bool have_title = false, have_shown = false;
  std::string tools_url = ToolsUrl(open.attrs), title_href;
  size_t begin = open.end;
  for (std::optional<Tag> tag = NextTag(scope, begin); tag; tag = NextTag(scope, tag->end)) {
    if (tag->closing || tag->name.empty()) continue;
    if (!have_title && tag->NameIs("h3")) {
      have_title = true;
      size_t close = ElementEnd(scope, *tag, end);
      std::string_view inner = scope.substr(tag->end, close - tag->end);
      parts.title = AbridgeGbk(MarkupText(inner), kMaxTitleChars);
      for (std::optional<Tag> a = NextTag(inner, 0); a; a = NextTag(inner, a->end)) {
        if (a->closing || !a->NameIs("a")) continue;
        title_href = DecodeEntities(AttrValue(a->attrs, "href").value_or(""));
        break;
      }
    }
    if (!have_shown && FirstClass(tag->attrs).rfind("c-showurl", 0) == 0) {
      have_shown = true;
      size_t close = ElementEnd(scope, *tag, end);
      std::string shown = MarkupText(scope.substr(tag->end, close - tag->end));
      if (LooksLikeAddress(shown)) parts.shown = std::move(shown);
    }
    if (tools_url.empty()) tools_url = ToolsUrl(tag->attrs);
  }
  parts.link = Trim(tools_url.empty() ? title_href : tools_url);
  return parts;
}

}  // namespace

std::optional<std::vector<ResultBlock>> ReadTodayBlocks(std::string_view text,
                                                        SearchBudget& budget) {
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
  std::vector<ResultBlock> blocks;
  std::unordered_set<int> numbers;
  for (size_t i = 0; i < starts.size(); ++i) {
    if (!budget.TimeLeft()) return std::nullopt;
    const Start& start = starts[i];
    if (numbers.count(start.number)) continue;
    size_t next = i + 1 < starts.size() ? starts[i + 1].tag.begin : text.size();
    size_t end = ElementEnd(text, start.tag, next);
    Parts parts = ReadParts(text, start.tag, end);
    ResultBlock block;
    block.number = start.number;
    block.mu = Trim(DecodeEntities(AttrValue(start.tag.attrs, "mu").value_or("")));
    block.shown = std::move(parts.shown);
    block.link = std::move(parts.link);
    if (block.shown.empty() && block.mu.empty() && block.link.empty()) continue;
    block.title = std::move(parts.title);
    numbers.insert(block.number);
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace seo5
