#include "search/proxy_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

bool IsKnownScheme(const std::string& scheme) {
  return scheme == "http" || scheme == "socks5" || scheme == "socks5h";
}

bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool IsHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    });
  }
  return std::all_of(host.begin(), host.end(), IsHostChar);
}

// The port of "host:port" as a number 1..65535; 0 when it is not one.
int ParsePort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return 0;
  int port = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : 0;
}

// One proxy line (already trimmed, not a comment); an error says what is wrong with it.
Result<Proxy> ParseLine(std::string_view line) {
  static const char kForm[] = "expected scheme://[user:password@]host:port";
  Proxy proxy;
  size_t scheme_end = line.find("://");
  if (scheme_end == std::string_view::npos) return Status::BadInput(kForm);
  proxy.scheme = AsciiLower(line.substr(0, scheme_end));
  if (!IsKnownScheme(proxy.scheme))
    return Status::BadInput("unknown scheme (http, socks5 or socks5h); " + std::string(kForm));
  std::string_view rest = line.substr(scheme_end + 3);
  if (rest.find_first_of(" \t/?#") != std::string_view::npos)
    return Status::BadInput("a space, path or query after the scheme; " + std::string(kForm));
  size_t at = rest.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userinfo = rest.substr(0, at);
    size_t colon = userinfo.find(':');
    if (colon == std::string_view::npos || colon == 0)
      return Status::BadInput("credentials must be user:password");
    proxy.user = std::string(userinfo.substr(0, colon));
    proxy.password = std::string(userinfo.substr(colon + 1));
    rest = rest.substr(at + 1);
  }
  size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos) return Status::BadInput("no port; " + std::string(kForm));
  proxy.host = AsciiLower(rest.substr(0, colon));
  proxy.port = ParsePort(rest.substr(colon + 1));
  if (!IsHost(proxy.host)) return Status::BadInput("not a host name or address");
  if (proxy.port == 0) return Status::BadInput("the port is not a number from 1 to 65535");
  return proxy;
}

bool SameProxy(const Proxy& a, const Proxy& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.user == b.user;
}

}  // namespace

std::string Proxy::Address() const { return scheme + "://" + host + ":" + std::to_string(port); }

std::string Proxy::Display() const {
  if (user.empty()) return Address();
  return scheme + "://" + user + ":***@" + host + ":" + std::to_string(port);
}

HttpProxy Proxy::ForClient() const { return HttpProxy{Address(), user, password}; }

Result<std::vector<Proxy>> ParseProxyList(std::string_view text) {
  if (text.find('\0') != std::string_view::npos || !DecodeUtf8ToGbk(text))
    return Status::BadInput("the proxy list is not a text file");
  std::vector<Proxy> proxies;
  std::vector<int> line_of;
  int number = 0;
  for (const std::string& raw : SplitFields(std::string(text), "\n")) {
    ++number;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    Result<Proxy> proxy = ParseLine(line);
    if (!proxy.ok())
      return Status::BadInput("proxy list line " + std::to_string(number) + ": " +
                              proxy.status().message());
    for (size_t i = 0; i < proxies.size(); ++i) {
      if (SameProxy(proxies[i], *proxy))
        return Status::BadInput("proxy list line " + std::to_string(number) + ": " +
                                proxy->Display() + " is already on line " +
                                std::to_string(line_of[i]));
    }
    proxies.push_back(std::move(*proxy));
    line_of.push_back(number);
  }
  if (proxies.empty()) return Status::BadInput("the proxy list names no proxy");
  return proxies;
}

Result<std::vector<Proxy>> ReadProxyList(const std::string& path) {
  std::error_code error;
  uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > kMaxProxyListBytes)
    return Status::BadInput("the proxy list " + path + " is larger than " +
                            std::to_string(kMaxProxyListBytes >> 20) + " MiB");
  // A FIFO or a device would be read from for ever (or wait for a writer): only a regular
  // file is a list.
  std::filesystem::file_status kind = std::filesystem::status(path, error);
  if (!error && kind.type() != std::filesystem::file_type::regular)
    return Status::CouldNotRead("the proxy list " + path + " is not a regular file");
  std::optional<std::string> text = files::ReadFile(path, kMaxProxyListBytes);
  if (!text) return Status::CouldNotRead("cannot read the proxy list " + path);
  return ParseProxyList(*text);
}

}  // namespace seo5
