/*
 * Decides from address text alone whether a display text is an address and whether an address
 * belongs to a site. Both functions trim, drop a letters-only scheme, cut a trailing ellipsis and
 * take the host up to the first "/", "?" or "#"; a cut-short address gives kUnknown wherever its
 * hidden rest could change the answer.
 */
#include "search/site_match.h"

#include <cctype>
#include <string>

#include "search/markup.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

std::string_view WithoutScheme(std::string_view text) {
  size_t scheme = text.find("://");
  if (scheme == std::string_view::npos) return text;
  for (size_t i = 0; i < scheme; ++i)
    if (!std::isalpha(static_cast<unsigned char>(text[i]))) return text;
  return text.substr(scheme + 3);
}

// Removes a trailing "..." or GBK "…"; true when there was one.
bool CutMark(std::string_view& text) {
  static const std::string kEllipsis = Gbk("…");
  for (std::string_view mark : {std::string_view("..."), std::string_view(kEllipsis)}) {
    if (text.size() >= mark.size() && text.substr(text.size() - mark.size()) == mark) {
      text.remove_suffix(mark.size());
      return true;
    }
  }
  return false;
}

bool HostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
         c == '_';
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool LooksLikeAddress(std::string_view text) {
  std::string trimmed = Trim(text);
  std::string_view rest = WithoutScheme(trimmed);
  CutMark(rest);
  size_t host_end = rest.find_first_of("/?#");
  std::string_view host = rest.substr(0, host_end);
  // The host needs a dot and only host characters, and the whole rest, path included, may hold no
  // space or control byte.
  if (host.empty() || host.find('.') == std::string_view::npos) return false;
  for (char c : host)
    if (!HostChar(c)) return false;
  for (char c : rest)
    if (static_cast<unsigned char>(c) <= 32) return false;
  return true;
}

SiteMatch MatchSite(std::string_view site_text, std::string_view address_text) {
  std::string site_trimmed = Trim(site_text);
  std::string_view site = WithoutScheme(site_trimmed);
  while (!site.empty() && site.back() == '/') site.remove_suffix(1);
  size_t site_slash = site.find('/');
  std::string_view site_host = site.substr(0, site_slash);
  std::string_view site_path =
      site_slash == std::string_view::npos ? std::string_view() : site.substr(site_slash);
  if (site_host.empty()) return SiteMatch::kNo;

  std::string address_trimmed = Trim(address_text);
  std::string_view address = WithoutScheme(address_trimmed);
  bool cut = CutMark(address);
  size_t host_end = address.find_first_of("/?#");
  std::string_view host = address.substr(0, host_end);
  if (host_end == std::string_view::npos && cut)
    return StartsNoCase(site_host, host) ? SiteMatch::kUnknown : SiteMatch::kNo;
  // Hosts compare case-insensitively; paths below compare byte for byte.
  if (!EqualsNoCase(host, site_host)) return SiteMatch::kNo;
  if (site_path.empty()) return SiteMatch::kYes;

  std::string_view path =
      host_end == std::string_view::npos ? std::string_view() : address.substr(host_end);
  // A shorter path can still match only when cut, as "/bl..." against "/blog".
  if (path.size() < site_path.size()) {
    return cut && site_path.substr(0, path.size()) == path ? SiteMatch::kUnknown : SiteMatch::kNo;
  }
  if (path.substr(0, site_path.size()) != site_path) return SiteMatch::kNo;
  // An equal but cut path such as "/blog..." could go on as "/blogger", so it stays unknown.
  if (path.size() == site_path.size()) return cut ? SiteMatch::kUnknown : SiteMatch::kYes;
  char next = path[site_path.size()];
  // Past the site path only a boundary keeps the match: "/blog/x" is kYes, "/blogger" kNo.
  return next == '/' || next == '?' || next == '#' ? SiteMatch::kYes : SiteMatch::kNo;
}

}  // namespace seo5
