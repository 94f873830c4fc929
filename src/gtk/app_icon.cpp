/*
 * Sets every window's default icon from the icon stored in the executable, decoding its ICO bytes
 * with a GdkPixbuf loader and logging the reason when that fails.
 */
#include "gtk/app_icon.h"

#include <gtk/gtk.h>

#include <optional>

#include "app/icon_swap.h"
#include "platform/log.h"

namespace seo5::gtk {

bool UseExecutableIcon(const std::string& exe_path) {
  std::optional<std::string> icon = ReadExeIcon(exe_path);
  if (!icon) {
    Log("seo5: the executable carries no icon");
    return false;
  }
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("ico", &error);
  // Short-circuits: a failed write skips the close, and error holds the message of the first
  // failure.
  bool ok = loader != nullptr &&
            gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon->data()),
                                    icon->size(), &error) &&
            gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr) {
    gtk_window_set_default_icon(pixbuf);
  } else {
    Log(std::string("seo5: the executable's icon cannot be shown: ") +
        (error ? error->message : "no picture"));
  }
  if (error) g_error_free(error);
  if (loader) {
    // Closed here, with errors ignored, when the normal close was not reached or failed, so the
    // loader is never released unclosed.
    if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
  }
  return pixbuf != nullptr;
}

}  // namespace seo5::gtk
