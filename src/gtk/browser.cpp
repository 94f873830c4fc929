#include "gtk/browser.h"

#include "platform/log.h"

namespace seo5::gtk {
namespace {

// Built on first call. An empty function means the desktop's own way is used.
std::function<bool(const std::string&)>& Opener() {
  static std::function<bool(const std::string&)> opener;
  return opener;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::char_traits<char>::length(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsBrowserAddress(const std::string& uri) {
  return (StartsWithNoCase(uri, "http://") && uri.size() > 7) ||
         (StartsWithNoCase(uri, "https://") && uri.size() > 8);
}

bool OpenInDesktopBrowser(GtkWindow* parent, const std::string& uri) {
  if (!IsBrowserAddress(uri)) {
    Log("seo5: not opened in the browser, not a web address: " + uri);
    return false;
  }
  if (Opener()) return Opener()(uri);
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(parent, uri.c_str(), GDK_CURRENT_TIME, &error)) {
    Log("seo5: cannot open " + uri + ": " + (error ? error->message : "?"));
    if (error) g_error_free(error);
    return false;
  }
  return true;
}

void SetBrowserOpener(std::function<bool(const std::string&)> opener) {
  Opener() = std::move(opener);
}

}  // namespace seo5::gtk
