// A Console on an in-memory page against the sandbox search engine on loopback.
#pragma once

#include "console/console.h"
#include "memory_page.h"
#include "recording_ui.h"
#include "search_fixture.h"

namespace seo5::testing {

class ConsoleEngineTest : public SearchEngineTest {
 protected:
  MemoryPage page_;
  RecordingUi ui_;
  Console console_{page_, ui_};
};

}  // namespace seo5::testing
