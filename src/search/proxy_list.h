// Proxy lists: the file that names the proxies a run sends its searches through, one
//   scheme://[user:password@]host:port
// a line (scheme http, socks5 or socks5h), `#` starting a comment, blank lines ignored.
// The user and password are taken as written, up to the last `@` of the address (so a
// password may hold `@` or `:`), without percent-decoding.
//
// A list is refused whole, never used in part: a bad line (named by its number), the same
// proxy twice (a copy is most likely a typo for another proxy), a list with no proxy, a
// file that is not text or larger than kMaxProxyListBytes. A run that was given a list it
// cannot use must not go out directly instead.
//
// Threading: pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.h"
#include "text/status.h"

namespace seo5 {

// 1 MiB: some twenty thousand proxies, far more than any list in use.
inline constexpr size_t kMaxProxyListBytes = 1u << 20;

struct Proxy {
  std::string scheme;  // "http", "socks5" or "socks5h" (lower case)
  std::string host;    // a name, an IPv4 address, or an IPv6 address in brackets
  int port = 0;
  std::string user;  // empty: no authentication
  std::string password;

  // The address without credentials, e.g. "socks5://10.0.0.1:1080".
  std::string Address() const;
  // For people, logs and --json: the password is never shown ("http://bob:***@h:8080").
  std::string Display() const;
  HttpProxy ForClient() const;
};

// The proxies of a list's text (UTF-8 or ASCII), in the list's order. Errors are
// kBadInput with a message in UTF-8 that names the line and never holds a password.
Result<std::vector<Proxy>> ParseProxyList(std::string_view text);

// Reads and parses the list file at `path`. Errors as ParseProxyList, and kCannotConnect
// (sic: "could not get at it") for a file that cannot be read.
Result<std::vector<Proxy>> ReadProxyList(const std::string& path);

}  // namespace seo5
