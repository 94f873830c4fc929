#include "text/hex.h"
#include "result_markup.h"

#include <algorithm>
#include <cstdlib>

#include "text/gbk.h"

namespace seo5::sandbox {
namespace {

constexpr int kMaxPerPage = 50;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

uint64_t Mix(uint64_t seed, uint64_t value) {
  uint64_t x = seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

template <size_t N>
const char* Pick(const char* const (&list)[N], uint64_t value) {
  return list[value % N];
}

const char* const kSyllables[] = {"bai",  "hua", "xin",  "tian", "long", "feng", "jin", "yun",
                                  "shan", "hai", "ming", "kang", "le",   "tong", "zhi", "bo"};
const char* const kTlds[] = {"com", "cn", "net", "com.cn", "org"};
const char* const kPaths[] = {"", "", "news/", "item/", "bbs/", "zhidao/"};
const char* const kTitleWords[] = {"官方网站", "最新资讯", "百科",     "怎么样", "价格行情",
                                   "专业服务", "全国连锁", "在线咨询", "排行榜", "大全"};
const char* const kPhrases[] = {"本站提供最新最全的相关信息，欢迎广大用户前来咨询了解。",
                                "多年行业经验，专业团队为您服务，品质保证，价格合理。",
                                "详细介绍了相关知识，包括基本概念、使用方法和注意事项等内容。",
                                "用户评价良好，服务周到，覆盖全国主要城市，欢迎来电洽谈。",
                                "汇集了大量真实案例和图片，帮助您快速找到需要的答案。",
                                "最新动态实时更新，权威发布，内容丰富，值得收藏。"};
const char* const kSuffixes[] = {"是什么", "怎么样", "官网", "价格",   "下载", "图片",
                                 "视频",   "大全",   "排名", "多少钱", "攻略", "教程",
                                 "哪家好", "招聘",   "电话", "地址"};

std::string GeneratedSite(uint64_t seed, int number) {
  uint64_t h = Mix(seed, static_cast<uint64_t>(number));
  // The number keeps every generated site distinct within a keyword.
  return std::string("www.") + Pick(kSyllables, h) + Pick(kSyllables, h >> 8) +
         std::to_string(number) + "." + Pick(kTlds, h >> 16) + "/" + Pick(kPaths, h >> 24);
}

std::string DateText(uint64_t h, ResultLook look) {
  if (look.date == DateForm::kHours) return std::to_string(1 + h % 23) + "小时前";
  return "20" + std::to_string(20 + h % 7) + "-" + std::to_string(1 + (h >> 8) % 12) + "-" +
         std::to_string(1 + (h >> 16) % 28);
}

std::string Highlighted(const std::string& keyword, int number) {
  if (number % 2 == 0) return "<em>" + Escape(keyword) + "</em>";
  return "<font color=\"#CC0000\">" + Escape(keyword) + "</font>";
}

// Keeps a greedy gap that starts at one result marker from reaching the next block's
// links and dates: filler without links, dates or markers.
std::string Padding(uint64_t h) {
  std::string out = "<div class=\"c-recommend\" style=\"display:none\">相关搜索：";
  for (int i = 0; i < 30; ++i) {
    out += "<span class=\"c-gap-right\">";
    out += Pick(kSuffixes, h >> (i % 48));
    out += Pick(kTitleWords, (h >> (i % 40)) + i);
    out += "</span>";
  }
  return out + "</div>\n";
}

std::string ResultBlock(const std::string& keyword, int number, uint64_t seed,
                        const std::string& site, ResultLook look, const std::string& search_host,
                        const std::string& cache_host) {
  uint64_t h = Mix(seed, static_cast<uint64_t>(number) * 7919);
  std::string token = seo5::ToHex(site);
  std::string link = "http://" + search_host + "/link?url=" + token;
  std::string n = std::to_string(number);
  std::string out;
  out += "<table cellpadding=\"0\" cellspacing=\"0\" class=\"result\" id=\"" + n + "\" mu=\"" +
         link + "\" data-click=\"{'rsv_bdr':'0','p5':" + n + "}\"><tr><td class=\"f\">\n";
  out += "<h3 class=\"t\"><a data-click=\"{'F':'778717EA','F1':'9D73F1E4','T':" + n +
         "}\" href=\"" + link + "\" target=\"_blank\">" + Pick(kTitleWords, h) + " " +
         Highlighted(keyword, number) + " " + Pick(kTitleWords, h >> 4) + "</a></h3>\n";
  out += "<font size=\"-1\">" + Highlighted(keyword, number + 1) + Pick(kPhrases, h >> 12) +
         Pick(kPhrases, h >> 20) + Pick(kPhrases, h >> 28) + "<br>";
  out += "<span class=\"g\">" + Escape(site) +
         std::string(std::max(0, look.blanks_before_date), ' ') + DateText(h >> 32, look) +
         " </span> - <a href=\"http://" + cache_host + "/c?m=" + token + "&amp;p=" + n +
         "\" target=\"_blank\" class=\"m\">百度快照</a></font><br>\n";
  out += "</td></tr></table>\n";
  out += Padding(h >> 36);
  return out;
}

std::string PageHead(const std::string& keyword) {
  return "<!DOCTYPE html>\n<html><head><meta http-equiv=\"content-type\" "
         "content=\"text/html;charset=utf-8\"><title>" +
         Escape(keyword) +
         "_百度搜索</title></head>\n<body><div id=\"wrapper\"><div id=\"head\"><form "
         "name=\"f\" action=\"/s\"><input type=\"text\" name=\"wd\" id=\"kw\" value=\"" +
         Escape(keyword) + "\"><input type=\"submit\" value=\"百度一下\" id=\"su\"></form></div>\n";
}

std::string NoResultsBody(const std::string& keyword) {
  return "<div id=\"container\"><div class=\"nors\"><p>抱歉，没有找到与<span "
         "style=\"font-family:宋体\">“</span><em>" +
         Escape(keyword) +
         "</em><span style=\"font-family:宋体\">”</span>相关的网页。</p>"
         "<p>建议：</p><ul><li>检查输入是否正确</li><li>简化输入词</li></ul></div></div>\n";
}

}  // namespace

uint64_t KeywordHash(const std::string& keyword) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : keyword) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

int DefaultResultCount(const std::string& keyword) {
  if (StartsWith(keyword, "nores")) return 0;
  return 300 + static_cast<int>(KeywordHash(keyword) % 400);
}

KeywordResults DefaultResults(const std::string& keyword) {
  KeywordResults r;
  r.count = DefaultResultCount(keyword);
  size_t at = keyword.find(" @");
  if (at == std::string::npos) return r;
  std::string spec = keyword.substr(at + 2);
  size_t hash = spec.find('#');
  if (hash == std::string::npos || hash == 0) return r;
  KeywordResults::Placed placed;
  placed.site = spec.substr(0, hash);
  std::vector<int> ranks;
  size_t pos = hash + 1;
  while (pos < spec.size()) {
    size_t end = spec.find_first_of(",#", pos);
    std::string item = spec.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (item == "hours") {
      placed.look.date = DateForm::kHours;
    } else if (item.rfind("blanks", 0) == 0 && item.size() > 6 && item.size() < 9) {
      placed.look.blanks_before_date = std::atoi(item.c_str() + 6);
    } else if (!item.empty() && item.size() < 5 &&
               item.find_first_not_of("0123456789") == std::string::npos) {
      ranks.push_back(std::atoi(item.c_str()));
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  for (int rank : ranks) {
    if (rank < 1) continue;
    r.placed[rank] = placed;
    r.count = std::max(r.count, rank);
  }
  return r;
}

std::string RenderResultPage(const std::string& keyword, int pn, int rn,
                             const KeywordResults& results, const std::string& search_host,
                             const std::string& cache_host) {
  rn = std::clamp(rn, 1, kMaxPerPage);
  // 64-bit throughout: pn may be anything up to INT_MAX, and pn + rn must not wrap.
  int64_t first = std::max(pn, 0);
  std::string page = PageHead(keyword);
  if (results.count <= 0) return page + NoResultsBody(keyword) + "</div></body></html>\n";

  uint64_t seed = KeywordHash(keyword);
  page += "<div id=\"container\"><div class=\"nums\">百度为您找到相关结果约" +
          std::to_string(results.count) + "个</div>\n<div id=\"content_left\">\n";
  // Past the last result the page is empty, whatever the page number.
  int64_t last = std::min<int64_t>(first + rn, results.count);
  for (int64_t n = first + 1; n <= last; ++n) {
    int number = static_cast<int>(n);
    auto placed = results.placed.find(number);
    ResultLook look = placed != results.placed.end() ? placed->second.look : ResultLook{};
    page += ResultBlock(keyword, number, seed, SiteOf(keyword, number, results), look, search_host,
                        cache_host);
  }
  page += "</div>\n<p id=\"page\">";
  if (first > 0)
    page += "<a href=\"/s?wd=" + Escape(keyword) +
            "&amp;pn=" + std::to_string(std::max<int64_t>(0, first - rn)) +
            "&amp;rn=" + std::to_string(rn) + "\">&lt;上一页</a>";
  if (last < results.count)
    page += "<a href=\"/s?wd=" + Escape(keyword) + "&amp;pn=" + std::to_string(first + rn) +
            "&amp;rn=" + std::to_string(rn) + "\">下一页&gt;</a>";
  return page + "</p></div></div></body></html>\n";
}

std::string SiteOf(const std::string& keyword, int number, const KeywordResults& results) {
  auto placed = results.placed.find(number);
  if (placed != results.placed.end()) return placed->second.site;
  return GeneratedSite(KeywordHash(keyword), number);
}

std::string RenderVerificationPage() {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>百度安全验证</title>"
         "</head><body><div class=\"timeout\"><div class=\"timeout-title\">网络不给力，请稍后重试"
         "</div><div class=\"timeout-button\">返回首页</div></div></body></html>\n";
}

std::vector<std::string> DefaultSuggestions(const std::string& keyword) {
  std::vector<std::string> words;
  if (StartsWith(keyword, "nosug")) return words;
  if (keyword == "sugcomma") return {"甲\",\"乙", "丙"};
  if (keyword == "sugbracket") return {"a]b", "c"};
  uint64_t h = KeywordHash(keyword);
  constexpr size_t kCount = sizeof(kSuffixes) / sizeof(kSuffixes[0]);
  for (size_t i = 0; i < 10; ++i) words.push_back(keyword + kSuffixes[(h + i * 3) % kCount]);
  return words;
}

std::string RenderSuggestionReply(const std::string& keyword,
                                  const std::vector<std::string>& words) {
  std::string reply = "window.bdsug.sug({q:\"" + keyword + "\",p:false,s:[";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) reply += ",";
    reply += "\"" + words[i] + "\"";
  }
  reply += "]});";
  return Gbk(reply);
}

}  // namespace seo5::sandbox
