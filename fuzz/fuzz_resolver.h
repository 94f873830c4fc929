// A redirector for the result-page fuzzers: every link resolves, to an address made from
// the link's last bytes, so that today's blocks reach every branch of the rank and the
// list without a network; every third link stays unresolved.
#pragma once

#include <string>

#include "search/redirect.h"

namespace seo5::fuzz {

class EchoResolver final : public LinkResolver {
 public:
  int asked = 0;
  ResolvedLink Resolve(const std::string& link) override {
    ++asked;
    if (asked % 3 == 0) return {};
    return {ResolveOutcome::kResolved, "http://" + link.substr(link.size() > 12 ? link.size() - 12 : 0)};
  }
};

}  // namespace seo5::fuzz
