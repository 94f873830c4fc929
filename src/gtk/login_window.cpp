/*
 * Builds the login form: a fixed-size background picture with edit boxes, a check box, a server
 * list and picture buttons placed at set coordinates. Every user action is passed to a Login
 * object, which drives the form back through the LoginView overrides, converting between GTK's
 * UTF-8 and GBK. RunLoginGate constructs the window, connects the upgrade-check and restart hooks,
 * and runs it modally in its own GMainLoop until SetModalResult quits that loop. Agent branding
 * arrives through a BrandingFeed subscription and replaces the caption, the notice and the
 * background. While the window runs it owns GtkUi's dialogs, and the previous owner is restored
 * afterwards.
 */
#include "gtk/login_window.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/branding_feed.h"
#include "app/login.h"
#include "app/login_view.h"
#include "gtk/browser.h"
#include "gtk/gtk_ui.h"
#include "gtk/look.h"
#include "platform/files.h"
#include "platform/log.h"
#include "text/abridge.h"
#include "text/escape.h"
#include "text/gbk.h"

namespace seo5::gtk {
namespace {

// Where the controls sit on the background picture: the boxes of its login panel
// (resources/pictures/login_background.svg) frame the borderless edit boxes.
constexpr int kClientWidth = 1002;
// Also the largest part of an agent's picture that is shown: a 1200x700 picture is cut to its
// top-left 1002x614.
constexpr int kClientHeight = 614;
// A control's top-left corner in the fixed container and its size request, in pixels.
struct Place {
  int x, y, width, height;
};
// The login picture and the server list both end at x 912 (642+270, 792+120), while the edit boxes
// end at 906 (686+220).
constexpr Place kUserNamePlace{686, 209, 220, 28};
constexpr Place kPasswordPlace{686, 261, 220, 28};
constexpr Place kRememberPlace{640, 306, 140, 24};
constexpr Place kServerPlace{792, 303, 120, 30};
constexpr Place kLoginPlace{642, 348, 270, 42};
constexpr Place kRegisterPlace{642, 410, 100, 22};
constexpr Place kSitePlace{812, 410, 100, 22};
constexpr Place kNoticePlace{642, 444, 270, 44};

// The rules match widget names set in BuildControls and NewEntry, so renaming a widget drops its
// style. The edit boxes are see-through and frameless, so the background's drawn boxes serve as
// their frames.
constexpr char kStyleSheet[] = R"css(
entry#edtUserName, entry#edtPasswd {
  background: transparent;
  border: none;
  box-shadow: none;
  outline: none;
  min-height: 0;
  padding: 0 4px;
  color: #1f2d3d;
}
entry#edtUserName:disabled, entry#edtPasswd:disabled { color: #8a9bb0; }
checkbutton#chk1 label { color: #4a5868; }
label#lbl1 { color: #800000; }
)css";

// One provider is loaded on first use, kept for the life of the program and shared by every styled
// widget.
void AddStyle(GtkWidget* widget) {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, kStyleSheet, -1, nullptr);
    return p;
  }();
  // One above application priority, so these rules outrank any provider added at
  // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION.
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// Each child is shown here because Run shows the window with gtk_widget_show, not
// gtk_widget_show_all; a child added without Put stays hidden.
void Put(GtkWidget* fixed, GtkWidget* child, const Place& place) {
  gtk_widget_set_size_request(child, place.width, place.height);
  gtk_fixed_put(GTK_FIXED(fixed), child, place.x, place.y);
  gtk_widget_show(child);
}

// The agent's picture, cut to the client area. A small file can hold a picture of many
// thousand pixels a side: its size is read first, and such a one is not decoded.
GdkPixbuf* LoadAgentPicture(const std::string& path) {
  // Checked against the header before decoding: a 5000x300 picture is refused, even though only
  // 1002x300 of it would be shown.
  constexpr int kMaxSide = 4096;
  int width = 0, height = 0;
  // A FIFO or a device in its place would hold the loader (and the window) for ever.
  if (!files::IsRegularFile(path)) {
    Log("seo5: " + path + " is not a regular file");
    return nullptr;
  }
  // gdk_pixbuf_get_file_info reads only enough of the file to get the format and size, and gives
  // null for a format it does not recognise.
  if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) == nullptr || width <= 0 ||
      height <= 0 || width > kMaxSide || height > kMaxSide) {
    Log("seo5: " + path + " is not a picture of a usable size");
    return nullptr;
  }
  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (picture == nullptr) {
    Log("seo5: cannot show " + path + ": " + error->message);
    g_error_free(error);
    return nullptr;
  }
  // A picture that fits the client area is returned as decoded. Either return path hands the
  // caller one reference.
  if (width <= kClientWidth && height <= kClientHeight) return picture;
  // The sub-pixbuf shares the pixels and holds its own reference to the source, so dropping
  // `picture` here leaves `cut` valid.
  GdkPixbuf* cut = gdk_pixbuf_new_subpixbuf(picture, 0, 0, std::min(width, kClientWidth),
                                            std::min(height, kClientHeight));
  g_object_unref(picture);
  return cut;
}

// The main, keypad and ISO Enter keys all count as Enter.
bool IsEnterKey(guint key) {
  return key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter;
}

// A picture that acts as a button: hand cursor, tooltip, optional picture under the
// pointer, and a click (press and release of the first button inside it).
class PictureButton {
 public:
  // The event box has no visible window, so the background shows around the picture. The added
  // masks let it receive pointer crossings and button events.
  PictureButton(const char* name, const char* picture, const char* hover_picture,
                const char* tooltip, std::function<void()> on_click)
      : normal_(LoadPicture(picture)),
        hover_(hover_picture ? LoadPicture(hover_picture) : nullptr),
        on_click_(std::move(on_click)) {
    box_ = gtk_event_box_new();
    gtk_widget_set_name(box_, name);
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box_), FALSE);
    gtk_widget_add_events(box_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    gtk_widget_set_tooltip_text(box_, tooltip);
    image_ = gtk_image_new_from_pixbuf(normal_);
    gtk_container_add(GTK_CONTAINER(box_), image_);
    gtk_widget_show(image_);
    g_signal_connect(box_, "enter-notify-event", G_CALLBACK(OnEnter), this);
    g_signal_connect(box_, "leave-notify-event", G_CALLBACK(OnLeave), this);
    g_signal_connect(box_, "button-press-event", G_CALLBACK(OnPress), this);
    g_signal_connect(box_, "button-release-event", G_CALLBACK(OnRelease), this);
  }
  // Only the pixbufs are released here. The box belongs to the fixed container after Put and goes
  // when the window is destroyed; the image widget holds its own reference to the pixbuf it shows.
  ~PictureButton() {
    g_object_unref(normal_);
    if (hover_) g_object_unref(hover_);
  }
  PictureButton(const PictureButton&) = delete;
  PictureButton& operator=(const PictureButton&) = delete;

  GtkWidget* widget() { return box_; }

 private:
  // A null cursor restores the default one. Before the box is realized there is no GdkWindow, so
  // only the picture changes. Buttons without a hover picture keep their one picture.
  void SetPointerInside(bool inside) {
    GdkWindow* window = gtk_widget_get_window(box_);
    if (window != nullptr) {
      GdkCursor* hand =
          inside ? gdk_cursor_new_from_name(gdk_window_get_display(window), "pointer") : nullptr;
      gdk_window_set_cursor(window, hand);
      if (hand) g_object_unref(hand);
    }
    if (hover_) gtk_image_set_from_pixbuf(GTK_IMAGE(image_), inside ? hover_ : normal_);
  }
  // Returns FALSE so that other handlers still see the crossing.
  static gboolean OnEnter(GtkWidget*, GdkEventCrossing*, gpointer self) {
    static_cast<PictureButton*>(self)->SetPointerInside(true);
    return FALSE;
  }
  // Leaving the box cancels an armed press, so pressing inside, moving out, coming back and
  // releasing does not click.
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, gpointer self) {
    PictureButton* b = static_cast<PictureButton*>(self);
    b->SetPointerInside(false);
    b->pressed_ = false;
    return FALSE;
  }
  // Only a single first-button press arms the click. Returning TRUE keeps every press from
  // reaching the window underneath.
  static gboolean OnPress(GtkWidget*, GdkEventButton* event, gpointer self) {
    if (event->button == 1 && event->type == GDK_BUTTON_PRESS)
      static_cast<PictureButton*>(self)->pressed_ = true;
    return TRUE;
  }
  // A click needs an armed press and a release inside the allocation. For a 100x22 box, a release
  // at x 99.5 clicks and one at x 100 does not.
  static gboolean OnRelease(GtkWidget* widget, GdkEventButton* event, gpointer self) {
    PictureButton* b = static_cast<PictureButton*>(self);
    if (event->button != 1 || !b->pressed_) return TRUE;
    b->pressed_ = false;
    GtkAllocation area;
    gtk_widget_get_allocation(widget, &area);
    // Event coordinates are relative to the box's own input window.
    if (event->x >= 0 && event->y >= 0 && event->x < area.width && event->y < area.height)
      b->on_click_();
    return TRUE;
  }

  // References from LoadPicture owned by this object; hover_ is null when no hover picture is
  // given.
  GdkPixbuf* normal_;
  GdkPixbuf* hover_;
  std::function<void()> on_click_;
  GtkWidget* box_ = nullptr;
  GtkWidget* image_ = nullptr;
  // Set by a first-button press, and cleared by a release or by leaving the box.
  bool pressed_ = false;
};

// The LoginView that a Login drives. The getters and setters convert between the entries' UTF-8
// and GBK.
class LoginWindow : public LoginView {
 public:
  LoginWindow(Ui& ui, RegWindow& reg, const std::function<void()>& open_wb);
  ~LoginWindow() override;
  LoginWindow(const LoginWindow&) = delete;
  LoginWindow& operator=(const LoginWindow&) = delete;

  // Blocks until SetModalResult is called and returns the result given to it. The window is
  // hidden, not destroyed, when Run returns.
  ModalResult Run();
  Login& login() { return login_; }

  // LoginView
  std::string UserName() override { return Utf8ToGbk(gtk_entry_get_text(Entry(edtUserName_))); }
  void SetUserName(const std::string& text) override {
    gtk_entry_set_text(Entry(edtUserName_), GbkToUtf8(text).c_str());
  }
  std::string Password() override { return Utf8ToGbk(gtk_entry_get_text(Entry(edtPasswd_))); }
  void SetPassword(const std::string& text) override {
    gtk_entry_set_text(Entry(edtPasswd_), GbkToUtf8(text).c_str());
  }
  bool Remember() override { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(chk1_)); }
  void SetRemember(bool on) override { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(chk1_), on); }
  // The index of the active item in BuildControls' order (0 or 1), or -1 when none is active.
  int ServerIndex() override { return gtk_combo_box_get_active(GTK_COMBO_BOX(cbb1_)); }
  void SetRegistrationPictureVisible(bool visible) override {
    gtk_widget_set_visible(img4_.widget(), visible);
  }
  void SetSitePictureVisible(bool visible) override {
    gtk_widget_set_visible(img3_.widget(), visible);
  }
  void FocusUserNameSelectAll() override;
  void SetChecking(bool checking) override;
  void SetModalResult(ModalResult result) override;
  void OpenRegistration(const std::string& url) override;
  void OpenInBrowser(const std::string& url) override;

 private:
  static GtkEntry* Entry(GtkWidget* w) { return GTK_ENTRY(w); }
  GtkWidget* NewEntry(const char* name, const Place& place);
  void BuildControls();
  void ConnectHandlers();
  void ShowBranding(const Branding& branding);

  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);

  // Both references must outlive the window.
  Ui& ui_;
  RegWindow& reg_;
  GtkWidget* window_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  GtkWidget* img1_ = nullptr;
  GtkWidget* edtUserName_ = nullptr;
  GtkWidget* edtPasswd_ = nullptr;
  GtkWidget* chk1_ = nullptr;
  GtkWidget* cbb1_ = nullptr;
  GtkWidget* lbl1_ = nullptr;
  // Declared before login_, so they are built first. Their click lambdas capture `this` and use
  // login_ only when clicked.
  PictureButton img2_;
  PictureButton img3_;
  PictureButton img4_;
  // A reference held from SetChecking(true) until SetChecking(false).
  GtkWidget* focus_before_check_ = nullptr;
  // Created only when Run has to wait, and released in the destructor.
  GMainLoop* loop_ = nullptr;
  ModalResult result_ = ModalResult::kNone;
  Login login_;
  // Reset first in the destructor, so no branding update reaches widgets that are being destroyed.
  BrandingFeed::Subscription branding_;
};

// login_ is constructed before the body builds the widgets, so the view must not be used until the
// constructor returns; FormCreate is called later, from Run.
LoginWindow::LoginWindow(Ui& ui, RegWindow& reg, const std::function<void()>& open_wb)
    : ui_(ui),
      reg_(reg),
      img2_("img2", "login_button.png", "login_button_hover.png", "点击登录软件 ",
            [this] { login_.btnOKClick(); }),
      img3_("img3", "site_link.png", nullptr, " 点击进入软件官方网站 ",
            [this] { login_.btn1Click(); }),
      img4_("img4", "register_link.png", nullptr, "用户注册", [this] { login_.img4Click(); }),
      login_(*this, ui, files::ExecutableDir(), open_wb) {
  InstallLook();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_widget_set_name(window_, "TFLogin");
  gtk_window_set_title(window, "");
  SetWindowNames(window, "TFLogin");
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_modal(window, TRUE);
  BuildControls();
  ConnectHandlers();
  // Subscribed last, because ShowBranding writes to img1_, lbl1_ and the title, which must already
  // exist.
  branding_ = Brandings().Subscribe([this](const Branding& b) { ShowBranding(b); });
}

// The caption and notice are the agent's; the background is the agent's picture, shown
// from the top left at its own size as the form's picture control did, or the built-in one.
void LoginWindow::ShowBranding(const Branding& branding) {
  gtk_window_set_title(GTK_WINDOW(window_), GbkToUtf8(branding.title).c_str());
  gtk_label_set_text(GTK_LABEL(lbl1_), GbkToUtf8(branding.notice).c_str());
  GdkPixbuf* picture =
      branding.login_picture.empty() ? nullptr : LoadAgentPicture(branding.login_picture);
  // Recorded before the fallback replaces `picture`, for the log line below.
  bool agents = picture != nullptr;
  // Both branches give one reference, which is dropped once the image holds its own.
  if (picture == nullptr) picture = LoadPicture("login_background.png");
  gtk_image_set_from_pixbuf(GTK_IMAGE(img1_), picture);
  g_object_unref(picture);
  // What a user reports as "the wrong login window" is checked against this line.
  if (LogEnabled()) {
    Log("seo5: login window: title " +
        JsonQuote(AbridgeUtf8(GbkToUtf8(branding.title), kQuoteChars)) + " notice " +
        JsonQuote(AbridgeUtf8(GbkToUtf8(branding.notice), kQuoteChars)) + " picture " +
        (agents ? JsonQuote(branding.login_picture) : std::string("built-in")));
  }
}

// The window is destroyed last; its children, including the picture buttons' boxes, go with it.
LoginWindow::~LoginWindow() {
  branding_.Reset();
  if (loop_ != nullptr) g_main_loop_unref(loop_);
  gtk_widget_destroy(window_);
}

// No frame, so only the stylesheet and the background draw the box.
GtkWidget* LoginWindow::NewEntry(const char* name, const Place& place) {
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_name(entry, name);
  gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
  AddStyle(entry);
  Put(fixed_, entry, place);
  return entry;
}

void LoginWindow::BuildControls() {
  // The size request fixes the client area. The window is not resizable, so this also sets the
  // window's size.
  fixed_ = gtk_fixed_new();
  gtk_widget_set_size_request(fixed_, kClientWidth, kClientHeight);
  gtk_container_add(GTK_CONTAINER(window_), fixed_);
  gtk_widget_show(fixed_);

  // Put before the other controls, so it is drawn beneath them.
  img1_ = NewPicture("login_background.png");
  gtk_widget_set_name(img1_, "img1");
  Put(fixed_, img1_, {0, 0, kClientWidth, kClientHeight});

  edtUserName_ = NewEntry("edtUserName", kUserNamePlace);
  edtPasswd_ = NewEntry("edtPasswd", kPasswordPlace);
  // Masked with '*'. The input purpose tells input methods that the text is a password.
  gtk_entry_set_visibility(GTK_ENTRY(edtPasswd_), FALSE);
  gtk_entry_set_invisible_char(GTK_ENTRY(edtPasswd_), '*');
  gtk_entry_set_input_purpose(GTK_ENTRY(edtPasswd_), GTK_INPUT_PURPOSE_PASSWORD);
  // The caps-lock warning icon is turned off.
  g_object_set(edtPasswd_, "caps-lock-warning", FALSE, nullptr);

  chk1_ = gtk_check_button_new_with_label("记住密码");
  gtk_widget_set_name(chk1_, "chk1");
  AddStyle(chk1_);
  Put(fixed_, chk1_, kRememberPlace);

  cbb1_ = gtk_combo_box_text_new();
  gtk_widget_set_name(cbb1_, "cbb1");
  // The order of the items gives ServerIndex its values: 0 is the main server and 1 the backup.
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(cbb1_), "主服务器");
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(cbb1_), "备用服务器");
  gtk_combo_box_set_active(GTK_COMBO_BOX(cbb1_), 0);
  gtk_widget_set_tooltip_text(cbb1_, "选择登录服务器");
  Put(fixed_, cbb1_, kServerPlace);

  Put(fixed_, img2_.widget(), kLoginPlace);
  Put(fixed_, img4_.widget(), kRegisterPlace);
  Put(fixed_, img3_.widget(), kSitePlace);

  lbl1_ = gtk_label_new("");
  gtk_widget_set_name(lbl1_, "lbl1");
  gtk_label_set_line_wrap(GTK_LABEL(lbl1_), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(lbl1_), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_xalign(GTK_LABEL(lbl1_), 0);
  gtk_label_set_yalign(GTK_LABEL(lbl1_), 0);
  AddStyle(lbl1_);
  Put(fixed_, lbl1_, kNoticePlace);

  // Tab order: edtUserName, edtPasswd, chk1, cbb1; the pictures take no focus.
  GList* chain = nullptr;
  // g_list_prepend reverses the walk, so cbb1, chk1, edtPasswd, edtUserName becomes the chain
  // edtUserName, edtPasswd, chk1, cbb1.
  for (GtkWidget* w : {cbb1_, chk1_, edtPasswd_, edtUserName_}) chain = g_list_prepend(chain, w);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_container_set_focus_chain(GTK_CONTAINER(fixed_), chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(chain);
  gtk_window_set_focus(GTK_WINDOW(window_), edtUserName_);
}

void LoginWindow::ConnectHandlers() {
  // With the swapped connection the handler gets `this` as its only argument. The unary + turns
  // each captureless lambda into the plain function pointer that G_CALLBACK needs.
  g_signal_connect_swapped(edtUserName_, "changed",
                           G_CALLBACK(+[](LoginWindow* w) { w->login_.edtUserNameChange(); }),
                           this);
  g_signal_connect_swapped(edtPasswd_, "changed",
                           G_CALLBACK(+[](LoginWindow* w) { w->login_.edtPasswdChange(); }), this);
  g_signal_connect_swapped(cbb1_, "changed",
                           G_CALLBACK(+[](LoginWindow* w) { w->login_.cbb1Change(); }), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
}

// FormCreate runs before the owner is switched and before the window is shown.
ModalResult LoginWindow::Run() {
  login_.FormCreate();  // before the window shows, as the form's OnCreate
  // Only a GtkUi has an owner window; with any other Ui, the dialogs are not tied to this window.
  GtkUi* gtk_ui = dynamic_cast<GtkUi*>(&ui_);
  GtkWindow* previous_owner = gtk_ui ? gtk_ui->owner() : nullptr;
  if (gtk_ui) gtk_ui->SetOwner(GTK_WINDOW(window_));
  gtk_widget_show(window_);
  // GTK gives a window shown for the first time its initial focus widget without
  // recording the path to it, and the first Tab would then start over at the first
  // control instead of moving on. Record the path.
  gtk_container_set_focus_child(GTK_CONTAINER(window_), fixed_);
  gtk_container_set_focus_child(GTK_CONTAINER(fixed_), edtUserName_);
  gtk_window_present(GTK_WINDOW(window_));
  // A result already set while FormCreate ran or the window appeared would quit no loop, so in
  // that case no loop is started and Run returns at once.
  if (result_ == ModalResult::kNone) {
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop_);
  }
  // The previous owner is restored before the window is hidden, so no later dialog is made
  // transient for the hidden window.
  if (gtk_ui) gtk_ui->SetOwner(previous_owner);
  gtk_widget_hide(window_);
  return result_;
}

// Selecting from 0 to -1 selects the whole text.
void LoginWindow::FocusUserNameSelectAll() {
  gtk_widget_grab_focus(edtUserName_);
  gtk_editable_select_region(GTK_EDITABLE(edtUserName_), 0, -1);
}

void LoginWindow::SetChecking(bool checking) {
  if (checking) {
    // Making the focused widget insensitive moves the focus away. The widget is remembered with a
    // reference, so it stays valid until the check ends, and it gets the focus back only if it is
    // sensitive again.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
    focus_before_check_ = focus ? GTK_WIDGET(g_object_ref(focus)) : nullptr;
  }
  for (GtkWidget* w :
       {edtUserName_, edtPasswd_, chk1_, cbb1_, img2_.widget(), img3_.widget(), img4_.widget()})
    gtk_widget_set_sensitive(w, !checking);
  // The busy cursor goes on the toplevel's GdkWindow, which is null until the window is realized.
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window != nullptr) {
    GdkCursor* busy = checking
                          ? gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), "progress")
                          : nullptr;
    gdk_window_set_cursor(gdk_window, busy);
    if (busy) g_object_unref(busy);
  }
  if (!checking && focus_before_check_ != nullptr) {
    if (gtk_widget_is_sensitive(focus_before_check_)) gtk_widget_grab_focus(focus_before_check_);
    g_object_unref(focus_before_check_);
    focus_before_check_ = nullptr;
  }
}

// Before Run starts its loop there is nothing to quit, and the stored result makes Run skip the
// loop.
void LoginWindow::SetModalResult(ModalResult result) {
  result_ = result;
  if (loop_ != nullptr) g_main_loop_quit(loop_);
}

// The registration window is transient for this one only while ShowModal runs, and is released
// afterwards, so it is not left tied to a window that will be destroyed.
void LoginWindow::OpenRegistration(const std::string& url) {
  gtk_window_set_transient_for(reg_.window(), GTK_WINDOW(window_));
  reg_.ShowModal(GbkToUtf8(url));
  gtk_window_set_transient_for(reg_.window(), nullptr);
}

// The URL arrives in GBK. A refused or failed open is logged by OpenInDesktopBrowser and ignored
// here.
void LoginWindow::OpenInBrowser(const std::string& url) {
  OpenInDesktopBrowser(GTK_WINDOW(window_), GbkToUtf8(url));
}

// Any other key returns FALSE, so the entries and the check box still get it.
gboolean LoginWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  if (!IsEnterKey(event->keyval)) return FALSE;
  // The form's default button: Enter logs in wherever the focus is.
  static_cast<LoginWindow*>(self)->login_.btnOKClick();
  return TRUE;
}

// Closing is left to Login's FormClose. Returning TRUE keeps GTK from destroying the window.
gboolean LoginWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  LoginWindow* w = static_cast<LoginWindow*>(self);
  // Hidden at once so the close looks immediate, while Login decides the result once the check is
  // over.
  if (w->login_.Checking()) gtk_widget_hide(w->window_);  // gone now; ends when the check does
  w->login_.FormClose();
  return TRUE;  // destroyed by the gate
}

}  // namespace

// The restart listener captures the window by reference, so it is set only around Run and cleared
// before the window goes out of scope.
GateResult RunLoginGate(Ui& ui, RegWindow& reg, const std::function<void()>& open_wb,
                        const LoginGateHooks& hooks) {
  LoginWindow window(ui, reg, open_wb);
  window.login().SetUpgradeCheck(hooks.start_upgrade_check);
  if (hooks.restart)
    hooks.restart->SetListener([&window] { window.SetModalResult(ModalResult::kRestarting); });
  ModalResult result = window.Run();
  if (hooks.restart) hooks.restart->SetListener(nullptr);
  // A restart counts even when it became pending after the loop ended with another result: kOk
  // with restart->pending() true still gives kRestarting.
  if (result == ModalResult::kRestarting || (hooks.restart && hooks.restart->pending()))
    return GateResult::kRestarting;
  return result == ModalResult::kOk ? GateResult::kPassed : GateResult::kFailed;
}

}  // namespace seo5::gtk
