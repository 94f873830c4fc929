// The console browser wb1: a WebKitWebView set up as the main window needs it.
//
// Its own ephemeral web context: nothing of the console (cache, cookies, storage) is
// written to disk, and with the document-viewer cache model every page and resource is
// fetched afresh. Images, media and form completion stay as WebKit has them. Ctrl+N
// opens nothing. A request for a new window (a link with target=_blank, window.open on a
// click) opens no window: an http or https address goes to the desktop's browser
// (browser.h), anything else is dropped.
//
// Threading: UI thread only, after gtk_init.
#pragma once

#include <webkit2/webkit2.h>

namespace seo5::gtk {

// A new view with a floating reference, as gtk widgets come: the container it is added
// to owns it.
WebKitWebView* NewConsoleView();

}  // namespace seo5::gtk
