/*
 * Builds the sandbox's small stand-alone pages around one inline style sheet. SmallPage wraps
 * ready-made body HTML in a document whose head carries the escaped title and the style.
 * NoticePage escapes its title, message and English line into a coloured box and passes that box
 * through SmallPage, so the title appears both in the head and as the heading.
 */
#include "html_page.h"

#include "text/escape.h"

namespace seo5::sandbox {
namespace {

constexpr char kStyle[] = R"css(
* { box-sizing: border-box; }
body { margin: 0; min-height: 100vh; display: grid; place-items: center; background: #f3f5f9;
  color: #1d2433; font: 13px/1.6 "PingFang SC", "Microsoft YaHei", "Noto Sans CJK SC",
  "WenQuanYi Micro Hei", "SimSun", sans-serif; }
.box { width: min(440px, 92vw); background: #fff; border: 1px solid #e3e7ef; border-radius: 12px;
  padding: 24px 28px; box-shadow: 0 6px 24px rgba(16, 24, 40, .08); }
h1 { margin: 0 0 12px; font-size: 18px; }
p { margin: 0 0 8px; }
.en { color: #6b7489; font-size: 12px; }
.good h1 { color: #1f9d61; }
.bad h1 { color: #d64545; }
.alert { padding: 8px 12px; border-radius: 8px; background: #fdecec; color: #b33434; margin-bottom: 12px; }
label { display: block; margin: 10px 0 4px; color: #6b7489; font-size: 12px; }
input { width: 100%; height: 34px; padding: 0 10px; border: 1px solid #cfd6e3; border-radius: 7px;
  font: inherit; outline: none; }
input:focus { border-color: #2f6bea; box-shadow: 0 0 0 3px rgba(47, 107, 234, .15); }
button { margin-top: 16px; width: 100%; height: 36px; border: 0; border-radius: 7px;
  background: #2f6bea; color: #fff; font: inherit; font-size: 14px; cursor: pointer; }
button:hover { background: #1f4fc0; }
.note { margin-top: 12px; color: #6b7489; font-size: 12px; }
)css";

}  // namespace

// body_html is inserted unescaped, so the caller must escape any plain text inside it; only the
// title is escaped here.
std::string SmallPage(const std::string& title, const std::string& body_html) {
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         HtmlEscape(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" +
         body_html + "\n</body>\n</html>\n";
}

std::string NoticePage(const std::string& title, const std::string& message,
                       const std::string& english, bool good) {
  // good = true gives class "box good" (green heading); false gives "box bad" (red heading).
  return SmallPage(title, std::string("<div class=\"box ") + (good ? "good" : "bad") + "\"><h1>" +
                              HtmlEscape(title) + "</h1><p>" + HtmlEscape(message) +
                              "</p><p class=\"en\" lang=\"en\">" + HtmlEscape(english) +
                              "</p></div>");
}

}  // namespace seo5::sandbox
