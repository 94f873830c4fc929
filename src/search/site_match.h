// Whether a result of today's result pages belongs to a site, by its address rather than
// by the display text byte for byte (which the classic patterns compare):
//   - the host of the site as written (scheme and trailing "/" ignored) equals the host of
//     the address, case-insensitively;
//   - a site written with a path matches an address that begins with it at a "/"
//     boundary: "www.a.com/blog" matches "www.a.com/blog" and "www.a.com/blog/x", not
//     "www.a.com/blogger".
// The engine cuts long display addresses short ("www.runoob.com/python/python-t..."); what
// such an address cannot decide is kUnknown, so the caller looks at the result's other
// address sources.
//
// Pure functions; any thread.
#pragma once

#include <string_view>

namespace seo5 {

enum class SiteMatch { kYes, kNo, kUnknown };

// `site` and `address` in GBK (addresses are ASCII in practice).
SiteMatch MatchSite(std::string_view site, std::string_view address);

// Whether a display text is an address ("www.python.org/", "http://a.cn/x", possibly cut
// short with "..." or "…") rather than a source name such as "知乎".
bool LooksLikeAddress(std::string_view text);

}  // namespace seo5
