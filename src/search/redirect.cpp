#include "search/redirect.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "config/config.h"
#include "search/fetch.h"
#include "search/result_page.h"
#include "text/fields.h"

namespace seo5 {
namespace {

// The host names the engine's own pages link its redirector from, whatever search host
// is configured (the sandbox and tests play the engine on another).
constexpr std::string_view kEngineHosts[] = {"www.baidu.com", "baidu.com"};

struct LinkParts {
  std::string_view host;  // as written (a port included); empty for a host-relative link
  std::string_view path;  // the path, query and fragment
};

// The parts of an absolute http(s) or host-relative link; nullopt for any other form.
std::optional<LinkParts> PartsOf(std::string_view link) {
  if (!link.empty() && link.front() == '/' && link.rfind("//", 0) != 0)
    return LinkParts{{}, link};
  std::string scheme = AsciiLower(link.substr(0, 8));
  size_t host_start = scheme.rfind("http://", 0) == 0    ? 7
                      : scheme.rfind("https://", 0) == 0 ? 8
                                                         : std::string_view::npos;
  if (host_start == std::string_view::npos) return std::nullopt;
  size_t path = link.find_first_of("/?#", host_start);
  if (path == std::string_view::npos) return LinkParts{link.substr(host_start), {}};
  if (link[path] != '/') return LinkParts{link.substr(host_start, path - host_start), {}};
  return LinkParts{link.substr(host_start, path - host_start), link.substr(path)};
}

// Whether a link's host is the engine's: the configured search host, or one of the
// engine's own names on its usual ports. Anyone can put a "/link?" path on a host of
// their own; asking the engine about it would only spend a request.
bool IsEngineHost(std::string_view host) {
  const std::string lower = AsciiLower(host);
  if (lower == AsciiLower(config::SearchHost())) return true;
  for (std::string_view name : kEngineHosts) {
    if (lower == name) return true;
    if (lower.size() > name.size() && lower.compare(0, name.size(), name) == 0) {
      const std::string_view port = std::string_view(lower).substr(name.size());
      if (port == ":80" || port == ":443") return true;
    }
  }
  return false;
}

}  // namespace

bool IsRedirectLink(std::string_view link) {
  std::optional<LinkParts> parts = PartsOf(link);
  return parts && parts->path.rfind("/link?", 0) == 0 && parts->path.size() > 6 &&
         (parts->host.empty() || IsEngineHost(parts->host));
}

bool IsHttpAddress(std::string_view text) {
  std::string lower = AsciiLower(text.substr(0, 8));
  size_t host_start = lower.rfind("http://", 0) == 0    ? 7
                      : lower.rfind("https://", 0) == 0 ? 8
                                                        : 0;
  if (host_start == 0) return false;
  size_t host_end = text.find_first_of("/?#", host_start);
  std::string_view host = text.substr(host_start, host_end - host_start);
  if (host.empty()) return false;
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' &&
        c != '_')
      return false;
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

std::string MetaRefreshTarget(std::string_view body) {
  std::string lower = AsciiLower(body);
  for (size_t meta = lower.find("<meta"); meta != std::string::npos;
       meta = lower.find("<meta", meta + 5)) {
    size_t end = lower.find('>', meta);
    if (end == std::string::npos) return {};
    std::string_view tag = std::string_view(lower).substr(meta, end - meta);
    if (tag.find("refresh") == std::string_view::npos) continue;
    size_t url = tag.find("url=");
    if (url == std::string_view::npos) continue;
    size_t start = meta + url + 4;
    if (start >= end) continue;
    char quote = body[start] == '\'' || body[start] == '"' ? body[start] : 0;
    if (quote) ++start;
    size_t stop = quote ? body.find(quote, start) : body.find_first_of("\"'> ", start);
    if (stop == std::string_view::npos || stop > end) stop = end;
    return Trim(body.substr(start, stop - start));
  }
  return {};
}

ResolvedLink ReadRedirectAnswer(const HttpResult& answer) {
  ResolvedLink link;
  std::string target;
  if (answer.ok) {
    if (IsVerificationBody(answer.body)) {
      link.outcome = ResolveOutcome::kVerification;
      return link;
    }
    target = MetaRefreshTarget(answer.body);
  } else if (answer.status >= 300 && answer.status < 400) {
    target = answer.location;
  }
  if (!target.empty() && IsVerificationAddress(target)) {
    link.outcome = ResolveOutcome::kVerification;
    return link;
  }
  // Another redirect would have to be asked for in turn, and so on: not followed.
  if (!IsHttpAddress(target) || IsRedirectLink(target)) return link;
  link.outcome = ResolveOutcome::kResolved;
  link.address = std::move(target);
  return link;
}

ResolvedLink EngineLinkResolver::Resolve(const std::string& link) {
  if (!IsRedirectLink(link) || requests_ >= limit_) return {};
  ++requests_;
  std::string_view path = PartsOf(link)->path;
  std::string_view path_query = path.substr(0, path.find('#'));
  client_.SetReferer(config::SearchHome());
  client_.SetUserAgent(kSearchUserAgent);
  size_t saved_max = client_.max_body_bytes();
  client_.SetMaxBodyBytes(kMaxRedirectAnswerBytes);
  HttpResult answer = client_.Get("http://" + config::SearchHost() + std::string(path_query));
  client_.SetMaxBodyBytes(saved_max);
  return ReadRedirectAnswer(answer);
}

}  // namespace seo5
