// A look at the engine before a night of uploads: fetch one result page and classify it
// (result_page.h), so a user learns that the engine changed its markup before every
// keyword comes out "could not look".
// Threading: any thread; uses only the client it is given.
#pragma once

#include <string>

#include "platform/http_client.h"
#include "search/result_page.h"
#include "text/gbk_text.h"

namespace seo5 {

// The first result page of `keyword` in the paged finder's form, classified with its
// blocks counted in full.
ResultPage CheckEngine(const GbkText& keyword, HttpClient& client);

}  // namespace seo5
