// The words, sites and small pieces of HTML that every result markup of the sandbox
// engine builds its pages from, so that a keyword shows the same sites, titles and
// abstracts whichever markup serves it. Pure functions; texts in UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "search_engine.h"

namespace seo5::sandbox::markup {

// HTML-escapes &, <, > and the double quote.
std::string Escape(const std::string& text);

// Stirs `value` into `seed`: the source of every choice made for one result.
uint64_t Mix(uint64_t seed, uint64_t value);

// Generated parts of a result, chosen by the low bits of `h`.
std::string GeneratedSite(uint64_t seed, int number);
const char* TitleWord(uint64_t h);
const char* Phrase(uint64_t h);
const char* Suffix(uint64_t h);
const char* Syllable(uint64_t h);
// "2026-3-14", or "5小时前" for a result dated in hours.
std::string DateText(uint64_t h, ResultLook look);
// The keyword as the engine highlights it in result `number`: <em> or <font>.
std::string Highlighted(const std::string& keyword, int number);

// The page up to the engine's search box, shared by every result page.
std::string PageHead(const std::string& keyword);

}  // namespace seo5::sandbox::markup
