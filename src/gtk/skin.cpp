/*
 * Checks a back-end style sheet step by step and installs it screen-wide only when every check
 * passes. The steps are a size-limited read, a UTF-8 check, a text search for references outside
 * the sheet, a hazard check against the primary monitor's size, and a trial parse whose errors are
 * caught through the provider's parsing-error signal. Each refusal logs its reason and leaves
 * styling untouched. ApplyInstalledSkin finds the file beside the executable and hands it to
 * ApplySkin.
 */
#include "gtk/skin.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <optional>

#include "app/local_files.h"
#include "app/skin_check.h"
#include "platform/files.h"
#include "platform/log.h"
#include "text/abridge.h"

namespace seo5::gtk {
namespace {

// Case-insensitive search for what a sheet must not use to reach outside itself.
bool ReachesOutside(const std::string& css) {
  // Only ASCII letters are folded; the searched words are ASCII, so multibyte UTF-8 bytes can stay
  // as they are.
  std::string lower = css;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // CSS escapes (\75 rl) could spell the words otherwise: a skin has no use for them.
  return lower.find("url(") != std::string::npos || lower.find("@import") != std::string::npos ||
         lower.find('\\') != std::string::npos;
}

// The size of the screen the windows open on; a common size when the display tells none.
void ScreenSize(int& width, int& height) {
  // These defaults hold when there is no display or no monitor, or when the monitor reports a zero
  // or negative size.
  width = 1024;
  height = 768;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  if (area.width > 0 && area.height > 0) {
    width = area.width;
    height = area.height;
  }
}

void Refuse(const std::string& path, const char* why) {
  Log("seo5: skin " + path + " ignored: " + why);
}

}  // namespace

bool ApplySkin(const std::string& path) {
  std::optional<std::string> css = files::ReadFile(path, kMaxSkinBytes);
  if (!css) {
    // A missing file returns false without a log line; only a file that exists but could not be
    // read is reported.
    if (files::IsRegularFile(path)) Refuse(path, "unreadable or too large");
    return false;
  }
  if (!g_utf8_validate(css->data(), static_cast<gssize>(css->size()), nullptr)) {
    Refuse(path, "not UTF-8 text");
    return false;
  }
  if (ReachesOutside(*css)) {
    Refuse(path, "it refers to other files");
    return false;
  }
  int width = 0;
  int height = 0;
  ScreenSize(width, height);
  if (std::optional<std::string> hazard = SkinHazard(*css, width, height)) {
    Refuse(path, ("it would hide or blow up a window: " + AbridgeUtf8(*hazard, kQuoteChars)).c_str());
    return false;
  }
  GtkCssProvider* provider = gtk_css_provider_new();
  bool parse_failed = false;
  // The signal records a parse error even when load_from_data still returns true. The handler is
  // disconnected before parse_failed goes out of scope.
  g_signal_connect(provider, "parsing-error",
                   G_CALLBACK(+[](GtkCssProvider*, GtkCssSection*, GError*, gpointer failed) {
                     *static_cast<bool*>(failed) = true;
                   }),
                   &parse_failed);
  GError* error = nullptr;
  bool loaded = gtk_css_provider_load_from_data(provider, css->data(),
                                                static_cast<gssize>(css->size()), &error);
  if (error != nullptr) g_error_free(error);
  g_signal_handlers_disconnect_by_data(provider, &parse_failed);
  if (!loaded || parse_failed) {
    Refuse(path, "it does not parse");
    g_object_unref(provider);
    return false;
  }
  // One step above the theme priority. The screen keeps its own reference to the provider, so
  // dropping ours below leaves the sheet applied.
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_THEME + 1);
  g_object_unref(provider);
  return true;
}

bool ApplyInstalledSkin() {
  std::optional<std::string> skins = files::FindInFolder(files::ExecutableDir(), kSkinsFolder);
  if (!skins) return false;
  std::optional<std::string> skin = files::FindInFolder(*skins, kSkinName);
  return skin && ApplySkin(*skin);
}

}  // namespace seo5::gtk
