// The client's endpoints and session pointed at an in-process sandbox, for tests and
// benches that link the sandbox library.
//
// Threading: the caller's thread, before any request is made.
#pragma once

#include "config/config.h"
#include "sandbox.h"
#include "seed.h"
#include "service/cipher.h"

namespace seo5::testing {

// A sandbox of its own: an in-memory database and free ports for every service.
inline sandbox::SandboxOptions LoopbackSandboxOptions() {
  sandbox::SandboxOptions options;
  options.db_path = ":memory:";
  options.main_port = options.backup_port = options.search_port = options.suggest_port =
      options.cache_port = 0;
  return options;
}

// The back-end, the engine's three hosts and the demo account's session of `box`.
inline void PointClientAt(sandbox::Sandbox& box) {
  config::SetServerUrl(box.MainUrl());
  config::SetSearchHost(box.engine().SearchHost());
  config::SetSuggestHost(box.engine().SuggestHost());
  config::SetCacheHost(box.engine().CacheHost());
  config::SetSession(sandbox::kDemoUser, PasswordHash(sandbox::kDemoPassword));
}

}  // namespace seo5::testing
