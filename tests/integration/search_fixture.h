// A sandbox search engine on free loopback ports, with the client's endpoints pointed at
// it for the life of the test.
#pragma once

#include <gtest/gtest.h>

#include "config/config.h"
#include "search_engine.h"

namespace seo5::testing {

class SearchEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.Start("127.0.0.1", 0, 0, 0);
    config::SetSearchHost(engine_.SearchHost());
    config::SetSuggestHost(engine_.SuggestHost());
    config::SetCacheHost(engine_.CacheHost());
  }
  void TearDown() override {
    engine_.Stop();
    config::ResetForTesting();
  }

  sandbox::SearchEngine engine_;
};

}  // namespace seo5::testing
