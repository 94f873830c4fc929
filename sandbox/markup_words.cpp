/*
 * Builds the shared vocabulary of the generated result pages by indexing fixed word tables with
 * bits of a mixed hash, so the same seed and number always give the same site, title word, phrase,
 * date or suffix. Mix turns a seed and a value into such a hash. GeneratedSite and DateText read
 * different bit ranges of one hash, so each of their parts varies on its own. Escape covers the
 * keyword wherever Highlighted and PageHead put it into HTML.
 */
#include "markup_words.h"

namespace seo5::sandbox::markup {
namespace {

template <size_t N>
const char* Pick(const char* const (&list)[N], uint64_t value) {
  // Indexes by the remainder, so any 64-bit value picks an entry; with the six-entry kPaths, a
  // value of 13 picks entry 1.
  return list[value % N];
}

const char* const kSyllables[] = {"bai",  "hua", "xin",  "tian", "long", "feng", "jin", "yun",
                                  "shan", "hai", "ming", "kang", "le",   "tong", "zhi", "bo"};
const char* const kTlds[] = {"com", "cn", "net", "com.cn", "org"};
// The two empty entries make the bare site root come up twice as often as any one named path: 2 in
// 6 against 1 in 6.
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

}  // namespace

// Works one byte at a time, so UTF-8 sequences pass through whole because none of their bytes
// equals one of the four escaped characters; the single quote is left as it is.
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
  // The seed's shifted copies are folded in before the xor-shift and multiply steps, so nearby
  // values under one seed land on unrelated hashes.
  uint64_t x = seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

std::string GeneratedSite(uint64_t seed, int number) {
  // Each part reads its own slice of h at bits 0, 8, 16 and 24, so the two syllables, the
  // top-level domain and the path are chosen separately.
  uint64_t h = Mix(seed, static_cast<uint64_t>(number));
  // The number keeps every generated site distinct within a keyword.
  return std::string("www.") + Pick(kSyllables, h) + Pick(kSyllables, h >> 8) +
         std::to_string(number) + "." + Pick(kTlds, h >> 16) + "/" + Pick(kPaths, h >> 24);
}

const char* TitleWord(uint64_t h) { return Pick(kTitleWords, h); }
const char* Phrase(uint64_t h) { return Pick(kPhrases, h); }
const char* Suffix(uint64_t h) { return Pick(kSuffixes, h); }
const char* Syllable(uint64_t h) { return Pick(kSyllables, h); }

std::string DateText(uint64_t h, ResultLook look) {
  // Hours run from 1 to 23. Otherwise the year (2020 to 2026), month (1 to 12) and day (1 to 28)
  // come from three shifted slices of h, without zero padding; stopping days at 28 makes every
  // month and day pair a real date.
  if (look.date == DateForm::kHours) return std::to_string(1 + h % 23) + "小时前";
  return "20" + std::to_string(20 + h % 7) + "-" + std::to_string(1 + (h >> 8) % 12) + "-" +
         std::to_string(1 + (h >> 16) % 28);
}

std::string Highlighted(const std::string& keyword, int number) {
  // Even numbers get <em> and odd ones <font>; ResultBlock passes both number and number + 1, so
  // each block shows both forms.
  if (number % 2 == 0) return "<em>" + Escape(keyword) + "</em>";
  return "<font color=\"#CC0000\">" + Escape(keyword) + "</font>";
}

std::string PageHead(const std::string& keyword) {
  // The keyword appears twice, escaped both times; in the search box value, escaping the double
  // quote keeps it inside the attribute.
  return "<!DOCTYPE html>\n<html><head><meta http-equiv=\"content-type\" "
         "content=\"text/html;charset=utf-8\"><title>" +
         Escape(keyword) +
         "_百度搜索</title></head>\n<body><div id=\"wrapper\"><div id=\"head\"><form "
         "name=\"f\" action=\"/s\"><input type=\"text\" name=\"wd\" id=\"kw\" value=\"" +
         Escape(keyword) + "\"><input type=\"submit\" value=\"百度一下\" id=\"su\"></form></div>\n";
}

}  // namespace seo5::sandbox::markup
