#include "gtk/gtk_ui.h"

#include <cstdio>

#include "gtk/look.h"
#include "platform/files.h"
#include "platform/log.h"
#include "text/abridge.h"
#include "text/escape.h"
#include "text/gbk.h"

namespace seo5::gtk {
namespace {

// ProcessPendingEvents dispatches at most this many rounds, so that a source that is
// always ready cannot keep the caller inside.
constexpr int kMaxPendingRounds = 64;

// What a message window shows of its text at most. The commands quote outside texts in
// a few hundred characters already; this bounds whatever else comes, since laying out
// tens of kilobytes froze the window for minutes.
constexpr size_t kMessageChars = 2000;

// The text scrolls once it is taller than this share of the screen's work area, so that
// the window, with its buttons, always fits on the screen.
constexpr double kMessageScreenShare = 0.6;

int MessageMaxHeight(GtkWindow* owner) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  if (owner != nullptr && gtk_widget_get_window(GTK_WIDGET(owner)) != nullptr)
    monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(owner)));
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 800, 600};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return static_cast<int>(area.height * kMessageScreenShare);
}

const char* IconPicture(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kError:
      return "dialog_error.png";
    case MessageIcon::kWarning:
      return "dialog_warning.png";
    case MessageIcon::kInformation:
      return "dialog_information.png";
    case MessageIcon::kQuestion:
      return "dialog_question.png";
    case MessageIcon::kNone:
      break;
  }
  return nullptr;
}

struct Button {
  const char* label;  // UTF-8
  int response;
};

// What the user is told goes into the diagnostic log as well, in one write: a failure
// report is of little use without the message the user saw.
void LogMessage(const std::string& title_utf8, const std::string& text_utf8) {
  if (!LogEnabled()) return;
  Log("seo5: message " + JsonQuote(AbridgeUtf8(title_utf8, kQuoteChars)) + " " +
      JsonQuote(AbridgeUtf8(text_utf8, kQuoteChars)));
}

// Shows a message window and waits for its answer in a nested main loop. The first
// button is the default one: Enter presses it.
int RunMessageWindow(GtkWindow* owner, const std::string& title_utf8, const std::string& text_utf8,
                     MessageIcon icon, std::initializer_list<Button> buttons) {
  InstallLook();
  GtkWidget* dialog = gtk_dialog_new();
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_title(window, title_utf8.c_str());
  SetWindowNames(window, "MessageBox");
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  if (owner != nullptr && gtk_widget_get_visible(GTK_WIDGET(owner))) {
    gtk_window_set_transient_for(window, owner);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
  gtk_container_set_border_width(GTK_CONTAINER(row), 14);
  if (const char* picture = IconPicture(icon)) {
    GtkWidget* image = NewPicture(picture);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
  }
  GtkWidget* label = gtk_label_new(AbridgeUtf8(text_utf8, kMessageChars).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_yalign(GTK_LABEL(label), 0);
  // As tall as the text up to the limit, then a scroll bar.
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller),
                                             MessageMaxHeight(owner));
  gtk_container_add(GTK_CONTAINER(scroller), label);
  gtk_widget_set_valign(scroller, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(row), scroller, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row);

  GtkWidget* first = nullptr;
  for (const Button& b : buttons) {
    GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), b.label, b.response);
    gtk_widget_set_size_request(button, 80, -1);
    if (first == nullptr) first = button;
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.begin()->response);
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(first);
  gtk_window_present(window);  // takes the keyboard even where no window manager gives it
  LogMessage(title_utf8, text_utf8);
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response;
}

gboolean RunPosted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void DeletePosted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

GtkUi::GtkUi() {
  branding_ = Brandings().Subscribe([this](const Branding& b) {
    app_title_ = b.title.empty() ? kAppTitle : GbkToUtf8(b.title);
    if (b.icon.empty()) return;
    // Every window without an icon of its own takes this one, those already open too.
    GError* error = nullptr;
    // A FIFO or a device in its place would hold the loader (and the window) for ever.
    if (!files::IsRegularFile(b.icon)) {
      Log("seo5: the icon " + b.icon + " is not a regular file");
    } else if (!gtk_window_set_default_icon_from_file(b.icon.c_str(), &error)) {
      Log("seo5: cannot use the icon " + b.icon + ": " + error->message);
      g_error_free(error);
    }
  });
}

void GtkUi::MessageBox(const GbkText& text, const GbkText& caption, MessageIcon icon) {
  ui_thread_.Check("GtkUi::MessageBox");
  RunMessageWindow(owner_, GbkToUtf8(caption.bytes), GbkToUtf8(text.bytes), icon,
                   {{"确定", GTK_RESPONSE_OK}});
}

bool GtkUi::AskYesNo(const GbkText& text, const GbkText& caption) {
  ui_thread_.Check("GtkUi::AskYesNo");
  int response = RunMessageWindow(owner_, GbkToUtf8(caption.bytes), GbkToUtf8(text.bytes),
                                  MessageIcon::kQuestion,
                                  {{"是(_Y)", GTK_RESPONSE_YES}, {"否(_N)", GTK_RESPONSE_NO}});
  return response == GTK_RESPONSE_YES;
}

void GtkUi::ShowMessage(const GbkText& text) {
  ui_thread_.Check("GtkUi::ShowMessage");
  RunMessageWindow(owner_, app_title_, GbkToUtf8(text.bytes), MessageIcon::kNone,
                   {{"确定", GTK_RESPONSE_OK}});
}

void GtkUi::ProcessPendingEvents() {
  ui_thread_.Check("GtkUi::ProcessPendingEvents");
  for (int round = 0; round < kMaxPendingRounds && g_main_context_pending(nullptr); ++round)
    g_main_context_iteration(nullptr, FALSE);
}

void GtkUi::PumpUntil(const std::function<bool()>& done) {
  ui_thread_.Check("GtkUi::PumpUntil");
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

void GtkUi::WakeUp() { g_main_context_wakeup(nullptr); }

void GtkUi::Post(std::function<void()> task) {
  // g_idle_add_full wakes the main context itself; the deleter frees a task that never
  // runs because the loop ended first.
  g_idle_add_full(G_PRIORITY_DEFAULT, RunPosted, new std::function<void()>(std::move(task)),
                  DeletePosted);
}

}  // namespace seo5::gtk
