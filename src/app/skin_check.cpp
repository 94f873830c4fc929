/*
 * Decides whether a CSS skin would make the windows unusable on a screen of the given size.
 * SkinHazard strips the comments and passes the text through AsciiLower. It then collects each
 * declaration inside a block and each @define-color outside one, and substitutes those colours
 * into values. Finally it checks each declaration against fixed limits and returns the first
 * breach as text, or nothing.
 */
#include "app/skin_check.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <vector>

#include "text/fields.h"

namespace seo5 {
namespace {

std::string Trimmed(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

std::string WithoutComments(std::string_view css) {
  std::string out;
  for (size_t i = 0; i < css.size();) {
    if (css.compare(i, 2, "/*") == 0) {
      size_t end = css.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 2;
      out += ' ';
    } else {
      out += css[i++];
    }
  }
  return out;
}

struct Declaration {
  std::string property;
  std::string value;
};

// The declarations inside blocks, and the colours named by "@define-color" outside them.
void Parse(const std::string& css, std::vector<Declaration>& declarations,
           std::map<std::string, std::string>& colours) {
  int depth = 0;
  std::string statement;
  // A statement ends at '{', '}' or ';'. Inside a block it is kept only when it holds a colon and
  // is split at the first one, so "background: url(a:b)" gives the value "url(a:b)".
  auto end_statement = [&] {
    std::string text = Trimmed(statement);
    statement.clear();
    if (depth > 0) {
      size_t colon = text.find(':');
      if (colon != std::string::npos)
        declarations.push_back({Trimmed(text.substr(0, colon)), Trimmed(text.substr(colon + 1))});
    } else if (text.rfind("@define-color", 0) == 0) {
      std::string rest = Trimmed(text.substr(13));
      size_t blank = rest.find_first_of(" \t\r\n");
      if (blank != std::string::npos) colours["@" + rest.substr(0, blank)] = Trimmed(rest.substr(blank));
    }
  };
  for (char c : css) {
    if (c == '{') {
      // Text before a top-level brace is the selector and is dropped, while text before a nested
      // brace ends as a statement.
      if (depth == 0) statement.clear();  // a selector
      else end_statement();
      ++depth;
    } else if (c == '}') {
      end_statement();
      // A stray '}' at the top level leaves the depth at zero, not negative.
      if (depth > 0) --depth;
    } else if (c == ';') {
      end_statement();
    } else {
      statement += c;
    }
  }
}

// "@name" replaced by its colour, a few levels deep.
std::string Resolved(std::string value, const std::map<std::string, std::string>& colours) {
  // Repeated passes resolve a colour defined through another colour, and the cap of eight passes
  // ends a cycle such as @a naming @b and @b naming @a.
  for (int level = 0; level < 8; ++level) {
    bool replaced = false;
    for (const auto& [name, colour] : colours) {
      size_t at = value.find(name);
      if (at == std::string::npos) continue;
      size_t after = at + name.size();
      // A match followed by a letter, digit, '_' or '-' is part of a longer name, so "@bg" is not
      // put into "@bg_dark".
      if (after < value.size() && (std::isalnum(static_cast<unsigned char>(value[after])) ||
                                   value[after] == '_' || value[after] == '-'))
        continue;
      value.replace(at, name.size(), colour);
      replaced = true;
    }
    if (!replaced) break;
  }
  return value;
}

// The numbers of a value with their units, in order ("2px 1.5em" gives {2,"px"},{1.5,"em"}).
struct Number {
  double value;
  std::string unit;
};
std::vector<Number> Numbers(const std::string& value) {
  std::vector<Number> out;
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    const bool starts = std::isdigit(static_cast<unsigned char>(c)) ||
                        (c == '.' && i + 1 < value.size() &&
                         std::isdigit(static_cast<unsigned char>(value[i + 1])));
    // A digit inside a word (a colour name such as "gray50", "#1a2b3c") is no number.
    if (!starts || (i > 0 && (std::isalnum(static_cast<unsigned char>(value[i - 1])) ||
                              value[i - 1] == '#' || value[i - 1] == '_'))) {
      ++i;
      continue;
    }
    // A '-' just before the digits makes the number negative: "-4px" gives {-4,"px"}.
    const bool negative = i > 0 && value[i - 1] == '-';
    char* end = nullptr;
    double number = std::strtod(value.c_str() + i, &end);
    size_t j = static_cast<size_t>(end - value.c_str());
    size_t unit_end = j;
    while (unit_end < value.size() &&
           (std::isalpha(static_cast<unsigned char>(value[unit_end])) || value[unit_end] == '%'))
      ++unit_end;
    out.push_back({negative ? -number : number, value.substr(j, unit_end - j)});
    i = unit_end > i ? unit_end : i + 1;
  }
  return out;
}

double Pixels(const Number& n) {
  static const std::map<std::string, double> kScale = {
      {"", 1},  {"px", 1},  {"pt", 4.0 / 3}, {"pc", 16},    {"in", 96},
      {"cm", 96 / 2.54}, {"mm", 96 / 25.4}, {"em", 16}, {"rem", 16}, {"ex", 8}, {"%", 0.16}};
  auto it = kScale.find(n.unit);
  // Units missing from the table count as 16 px each, like em: "12pt" gives 16, "2em" 32 and "50%"
  // 8.
  return n.value * (it == kScale.end() ? 16 : it->second);
}

bool IsSpacing(const std::string& p) {
  for (const char* prefix : {"margin", "padding", "border", "outline", "-gtk-outline", "letter-spacing",
                             "border-spacing", "-gtk-icon-size"})
    if (p.rfind(prefix, 0) == 0) return true;
  return false;
}

// The alpha of a colour value, 1 when it names none.
double Alpha(const std::string& colour) {
  if (colour.find("transparent") != std::string::npos) return 0;
  for (const char* function : {"rgba(", "hsla(", "alpha("}) {
    size_t at = colour.find(function);
    if (at == std::string::npos) continue;
    size_t close = colour.find(')', at);
    // The alpha is taken after the last comma before the closing parenthesis, so both
    // "rgba(0,0,0,0.5)" and "rgba(0,0,0,50%)" give 0.5. A comma before the function name does not
    // count.
    size_t comma = colour.rfind(',', close);
    if (close == std::string::npos || comma == std::string::npos || comma < at) continue;
    std::vector<Number> alpha = Numbers(colour.substr(comma + 1, close - comma - 1));
    if (!alpha.empty()) return alpha[0].unit == "%" ? alpha[0].value / 100 : alpha[0].value;
  }
  return 1;
}

std::optional<std::string> Hazard(const Declaration& d, const std::string& value, int width,
                                  int height) {
  const std::vector<Number> numbers = Numbers(value);
  // Each message holds the property, its resolved value and the consequence in parentheses.
  auto too = [&](const char* what) { return d.property + ": " + value + " (" + what + ")"; };
  if (d.property == "opacity") {
    if (!numbers.empty() && (numbers[0].unit == "%" ? numbers[0].value / 100 : numbers[0].value) <
                                kMinSkinOpacity)
      return too("a window would be transparent");
  } else if (d.property == "color") {
    if (Alpha(value) < kMinSkinOpacity) return too("text would be invisible");
  } else if (d.property == "font-size" || d.property == "font") {
    for (const Number& n : numbers) {
      if (n.unit.empty() && d.property == "font") continue;  // a weight, a line height
      double px = Pixels(n);
      if (px < kMinSkinFontPx) return too("text would be invisible");
      if (px > kMaxSkinFontPx) return too("a window would be larger than the screen");
    }
  } else if (d.property == "-gtk-dpi") {
    // The DPI value is compared raw, ignoring units, against its maximum and against eight times
    // the smallest font size.
    if (!numbers.empty() && (numbers[0].value > kMaxSkinDpi || numbers[0].value < kMinSkinFontPx * 8))
      return too("text would be too large or too small");
  } else if (d.property == "-gtk-icon-transform") {
    for (const Number& n : numbers)
      if (n.unit.empty() && (n.value > kMaxSkinScale || n.value < -kMaxSkinScale))
        return too("icons would be larger than the screen");
  } else if (d.property == "min-width" || d.property == "min-height") {
    // A minimum over half the matching screen side is refused: on a screen 1920 wide, "min-width:
    // 1000px" exceeds 960.
    const double limit = (d.property == "min-width" ? width : height) / 2.0;
    for (const Number& n : numbers)
      if (Pixels(n) > limit) return too("a window would be larger than the screen");
  } else if (IsSpacing(d.property) && d.property.find("radius") == std::string::npos &&
             d.property.find("color") == std::string::npos &&
             d.property.find("style") == std::string::npos &&
             d.property.find("image") == std::string::npos) {
    for (const Number& n : numbers)
      if (Pixels(n) > kMaxSkinSpacingPx || Pixels(n) < -kMaxSkinSpacingPx)
        return too("a window would be larger than the screen");
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SkinHazard(std::string_view css, int screen_width, int screen_height) {
  std::vector<Declaration> declarations;
  std::map<std::string, std::string> colours;
  // Parsing finishes before any check, so a colour defined after its use still resolves.
  Parse(AsciiLower(WithoutComments(css)), declarations, colours);
  for (Declaration& d : declarations) {
    std::string value = Resolved(d.value, colours);
    // Declarations are checked in document order, and the first hazard ends the check.
    if (std::optional<std::string> why = Hazard(d, value, screen_width, screen_height)) return why;
  }
  return std::nullopt;
}

}  // namespace seo5
