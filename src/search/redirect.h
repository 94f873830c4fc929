// Resolving the engine's redirect links. Many result blocks of today's pages show a source
// name instead of an address, and their only link is the redirector
// "http://www.baidu.com/link?url=TOKEN". The address behind it is learnt by asking the
// configured search host (config::SearchHost(), so the sandbox and tests play the
// redirector) for the link's path and query, and reading the answer: the Location of a
// redirect, or the URL='...' of a meta refresh in a 200 page. The target itself is never
// fetched.
//
// Each resolution is an engine request like a result page: the same client (cookies, stop
// flag, time limits), and an answer that is the verification page, or a redirect to it,
// blocks the keyword as a result page would. A target that is not an http(s) address, is
// missing, or is another redirect link leaves the link unresolved; so does any failure of
// the request (no answer, too slow, too big, a status other than 200 or a redirect).
//
// Threading: a resolver belongs to the thread of the client it was given.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_client.h"

namespace seo5 {

// Resolutions one keyword may spend (a rank, or a list of 100 rows): enough for every
// block of the pages it reads that names no address of its own.
inline constexpr int kMaxResolutionsPerKeyword = 100;
// An answer of the redirector larger than this is not one.
inline constexpr size_t kMaxRedirectAnswerBytes = 64 * 1024;

enum class ResolveOutcome {
  kResolved,      // `address` holds the target
  kUnresolved,    // no usable target (see above), or the keyword's resolutions are spent
  kVerification,  // the engine answered with its verification page: the keyword is blocked
};

struct ResolvedLink {
  ResolveOutcome outcome = ResolveOutcome::kUnresolved;
  std::string address;
};

// Whether `link` is the engine's redirector: a host-relative link, or an http(s) link on
// the configured search host or one of the engine's own host names (www.baidu.com,
// baidu.com), whose path is "/link" and that has a query. A "/link?" on any other host
// is an ordinary address.
bool IsRedirectLink(std::string_view link);

// Whether `text` is an absolute http or https address with a host.
bool IsHttpAddress(std::string_view text);

// The target named by a meta refresh (content="0;URL='...'", quotes optional) in `body`;
// empty when there is none.
std::string MetaRefreshTarget(std::string_view body);

// What the redirector's answer to one resolution says.
ResolvedLink ReadRedirectAnswer(const HttpResult& answer);

class LinkResolver {
 public:
  virtual ~LinkResolver() = default;
  // The address behind a redirect link.
  virtual ResolvedLink Resolve(const std::string& link) = 0;
};

// The real resolver: asks config::SearchHost() on `client`, at most
// kMaxResolutionsPerKeyword times in its life (one keyword).
class EngineLinkResolver final : public LinkResolver {
 public:
  explicit EngineLinkResolver(HttpClient& client, int limit = kMaxResolutionsPerKeyword)
      : client_(client), limit_(limit) {}
  ResolvedLink Resolve(const std::string& link) override;
  // Requests sent so far.
  int requests() const { return requests_; }

 private:
  HttpClient& client_;
  int limit_;
  int requests_ = 0;
};

}  // namespace seo5
