#include "gtk/console_view.h"

#include "gtk/browser.h"

namespace seo5::gtk {
namespace {

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
  bool ctrl = (event->state & gtk_accelerator_get_default_mod_mask()) == GDK_CONTROL_MASK;
  return ctrl && (event->keyval == GDK_KEY_n || event->keyval == GDK_KEY_N);
}

// A link with target=_blank, or window.open() on a click: the console has no second
// window, so a web address goes to the desktop's browser; anything else is dropped.
GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  OpenInDesktopBrowser(gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr, uri ? uri : "");
  return nullptr;
}

}  // namespace

WebKitWebView* NewConsoleView() {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  g_object_unref(context);  // the view keeps it

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The console is forms and tables. Composited drawing (software GL where there is no
  // GPU) kept the page's process at several per cent of a core while nothing moved.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), nullptr);
  return view;
}

}  // namespace seo5::gtk
