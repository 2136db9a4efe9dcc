#include "framework/gtk.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "framework/app_core.h"
#include "framework/backend.h"
#include "framework/bridge.h"
#include "framework/gtk/compat.h"
#include "framework/web_policy.h"

namespace cv::fw::gtk {

namespace {

template <typename T>
struct GUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};

// The thread that runs the loop. GTK and WebKit objects are touched there
// only, also when the last reference to their owner goes away elsewhere (a
// reply or a window held by a worker past the end of the loop).
std::atomic<std::thread::id> g_main_thread;

bool on_main_thread() { return std::this_thread::get_id() == g_main_thread.load(); }

// Runs `release` on the main thread: at once when already there, else when
// the loop runs again. Once the program has ended its loop that is never:
// the objects are then left to the end of the process.
void release_on_main(std::function<void()> release) {
  if (on_main_thread()) {
    release();
    return;
  }
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(release)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

class GtkBackend;
class GtkWindowImpl;

// ------------------------------------------------------------------ menus

struct ItemRef {
  std::shared_ptr<MenuItem> item;
  GtkBackend* backend;
};

class GtkBackend final : public Backend {
 public:
  ~GtkBackend() override;

  Status init(AppCore& core) override;
  int run() override;
  void quit(int code) override;
  void wake() override;
  Result<std::shared_ptr<Window>> create_window(WindowSetup setup) override;
  Result<std::shared_ptr<TrayIcon>> create_tray(const TrayIconOptions& options, std::string id) override;
  void menu_item_changed(const MenuItem& item) override;
  Status spawn_again(const std::string& program, const std::vector<std::string>& args) override;

  // Fills `shell` with widgets for `items`; accelerators go to `accel`
  // (may be null: tray menus show no shortcuts).
  void fill_menu(GtkMenuShell* shell, const std::vector<std::shared_ptr<MenuItem>>& items, GtkAccelGroup* accel);

  AppCore& core() { return *core_; }
  // The app-wide theme; nullopt follows the desktop's colour scheme, now
  // and as it changes.
  void set_theme(std::optional<Theme> theme);
  WebKitWebContext* web_context() { return context_; }
  const std::string& icon_dir();

 private:
  static void on_item_activate(GtkMenuItem* widget, gpointer data);
  static void on_widget_destroyed(GtkWidget* widget, gpointer data);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data);
  Status make_web_context();
  void watch_desktop_scheme();
  void desktop_scheme_changed(std::optional<bool> prefers_dark);
  void apply(const MenuItem& item, GtkWidget* widget);

  AppCore* core_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* session_bus_ = nullptr;
  int code_ = 0;
  std::atomic<bool> wake_pending_{false};
  using Alive = std::shared_ptr<std::atomic<GtkBackend*>>;
  Alive alive_ = std::make_shared<std::atomic<GtkBackend*>>(this);
  bool updating_ = false;  // a check mark is being set from the model, not by a click
  std::map<const MenuItem*, std::vector<GtkWidget*>> widgets_;
  std::string icon_dir_;
  bool theme_follows_desktop_ = true;
  std::optional<bool> desktop_prefers_dark_;  // the desktop portal's colour scheme, when it says
  guint scheme_subscription_ = 0;
};

// ------------------------------------------------------------------ window

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(GtkBackend& backend, const WindowSetup& setup)
      : Window(setup.config.label, backend.core().weak_from_this()), backend_(backend) {}
  ~GtkWindowImpl() override;

  Status build(const WindowSetup& setup);

  // The window of a web view this backend made, or nullptr.
  static GtkWindowImpl* of_view(WebKitWebView* view);
  // The origin of the document the top frame shows now ("" while opaque or
  // none).
  const std::string& top_origin() const { return top_origin_; }

 protected:
  Status show_impl() override {
    gtk_widget_show_all(window_);
    return {};
  }
  Status hide_impl() override {
    gtk_widget_hide(window_);
    return {};
  }
  Status unminimize_impl() override {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return {};
  }
  Status set_focus_impl() override {
    gtk_window_present(GTK_WINDOW(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
  }
  Status set_skip_taskbar_impl(bool skip) override {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), skip);
    return {};
  }
  bool is_visible_impl() override { return gtk_widget_is_visible(window_); }
  Status set_theme_impl(std::optional<Theme> theme) override {
    backend_.set_theme(theme);
    return {};
  }
  Status eval_impl(const std::string& script) override {
    compat::evaluate(view_, script, nullptr);
    return {};
  }
  std::string url_impl() override {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
  }
  Status navigate_impl(const std::string& url) override {
    native_navigation_ = true;
    webkit_web_view_load_uri(view_, url.c_str());
    return {};
  }
  Status set_menu_impl(std::shared_ptr<const Menu> menu) override;
  void deliver_event_impl(const PageEvent& event) override { compat::evaluate(view_, event.script, nullptr); }
  Status start_dragging_impl() override {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return make_error("no pointer to drag the window with");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
    return {};
  }
  Status toggle_maximize_impl() override {
    if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
      gtk_window_unmaximize(GTK_WINDOW(window_));
    } else {
      gtk_window_maximize(GTK_WINDOW(window_));
    }
    return {};
  }
  void destroy_impl() override {
    disconnect();
    if (window_) gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;  // went with the window
    ucm_ = nullptr;
  }

 private:
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data);
  void disconnect();
  bool top_navigation_ok(WebKitResponsePolicyDecision* decision);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
  static gboolean on_message(WebKitUserContentManager*, gpointer value, WebKitScriptMessageReply* reply, gpointer data);
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);

  GtkBackend& backend_;
  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* menubar_ = nullptr;
  GtkAccelGroup* accel_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;  // the view's
  std::string top_origin_;
  // The next top-frame document is one the program asked for (the start
  // page, navigate()); cleared by the first top-frame response.
  bool native_navigation_ = false;
};

constexpr char kWindowKey[] = "corvantis-window";
constexpr char kViewKey[] = "corvantis-web-view";

GtkWindowImpl::~GtkWindowImpl() {
  // Signals must not reach this object any more, on whatever thread it ends.
  disconnect();
  if (GtkWidget* w = window_) release_on_main([w] { gtk_widget_destroy(w); });
}

void GtkWindowImpl::disconnect() {
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_set_data(G_OBJECT(view_), kWindowKey, nullptr);
  }
  if (ucm_) g_signal_handlers_disconnect_by_data(ucm_, this);
}

GtkWindowImpl* GtkWindowImpl::of_view(WebKitWebView* view) {
  return view ? static_cast<GtkWindowImpl*>(g_object_get_data(G_OBJECT(view), kWindowKey)) : nullptr;
}

Status GtkWindowImpl::build(const WindowSetup& setup) {
  const WindowConfig& c = setup.config;
  // GTK owns toplevels; the window lives until destroy_impl (or the end of
  // this object), since delete-event never lets GTK destroy it.
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, c.title.c_str());
  gtk_window_set_default_size(w, static_cast<int>(c.width), static_cast<int>(c.height));
  if (c.min_width > 0 || c.min_height > 0) {
    gtk_widget_set_size_request(window_, static_cast<int>(c.min_width), static_cast<int>(c.min_height));
  }
  gtk_window_set_resizable(w, c.resizable);
  gtk_window_set_decorated(w, c.decorations);
  gtk_window_set_deletable(w, c.closable);
  gtk_window_set_skip_taskbar_hint(w, c.skip_taskbar);
  gtk_window_set_keep_above(w, c.always_on_top);
  gtk_window_set_accept_focus(w, c.focusable);
  gtk_window_set_focus_on_map(w, c.focus);
  if (setup.icon) {
    if (GdkPixbuf* icon = compat::pixbuf_from_rgba(*setup.icon)) {
      gtk_window_set_icon(w, icon);
      g_object_unref(icon);
    }
  }
  if (c.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  if (c.maximized) gtk_window_maximize(w);
  if (c.fullscreen) gtk_window_fullscreen(w);

  accel_ = gtk_accel_group_new();
  gtk_window_add_accel_group(w, accel_);
  g_object_unref(accel_);  // the window holds it

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  for (const auto& script : setup.page_scripts) {
    WebKitUserScript* s = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, s);
    webkit_user_script_unref(s);
  }
  if (!setup.relay_script.empty()) {
    const std::string world(kRelayWorld);
    WebKitUserScript* s =
        webkit_user_script_new_for_world(setup.relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, s);
    webkit_user_script_unref(s);
    const std::string handler(kMessageHandler);
    if (Status st = compat::register_reply_handler(ucm, handler.c_str(), world.c_str()); !st) {
      g_object_unref(ucm);
      return st;
    }
    const std::string signal = "script-message-with-reply-received::" + handler;
    g_signal_connect(ucm, signal.c_str(), G_CALLBACK(on_message), this);
  }

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", backend_.web_context(), "user-content-manager", ucm, nullptr));
  g_object_unref(ucm);  // the view holds it
  ucm_ = ucm;
  g_object_set_data(G_OBJECT(view_), kWindowKey, this);
  g_object_set_data(G_OBJECT(window_), kViewKey, view_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);

  if (setup.menu) (void)set_menu_impl(setup.menu);
  if (!c.url.empty()) {
    native_navigation_ = true;
    webkit_web_view_load_uri(view_, c.url.c_str());
  }
  if (c.visible) {
    gtk_widget_show_all(window_);
  } else {
    gtk_widget_show_all(box_);
    gtk_widget_realize(window_);
  }
  return {};
}

Status GtkWindowImpl::set_menu_impl(std::shared_ptr<const Menu> menu) {
  if (menubar_) {
    gtk_widget_destroy(menubar_);
    menubar_ = nullptr;
  }
  if (!menu) return {};
  menubar_ = gtk_menu_bar_new();
  backend_.fill_menu(GTK_MENU_SHELL(menubar_), menu->items(), accel_);
  gtk_box_pack_start(GTK_BOX(box_), menubar_, FALSE, FALSE, 0);
  gtk_widget_show_all(menubar_);
  return {};
}

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  // Keep a reference: the handlers may drop the last one by destroying it.
  auto keep = self->shared_from_this();
  self->backend_.core().close_requested(self->label());
  return TRUE;  // the framework destroys the window itself when not prevented
}

gboolean GtkWindowImpl::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  self->backend_.core().window_focus(self->label(), true);
  return FALSE;
}

gboolean GtkWindowImpl::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  self->backend_.core().window_focus(self->label(), false);
  return FALSE;
}

void GtkWindowImpl::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<GtkWindowImpl*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  self->top_origin_ = origin_of(uri ? uri : "");
  self->backend_.core().page_committed(self->label());
}

namespace {

// The toolkit's key that opens the menu bar (F10 unless the desktop says
// otherwise); the menu bar listens for it on the window itself.
bool is_menu_bar_key(GtkWidget* widget, const GdkEventKey* event) {
  gchar* accel = nullptr;
  g_object_get(gtk_widget_get_settings(widget), "gtk-menu-bar-accel", &accel, nullptr);
  guint key = 0;
  GdkModifierType mods{};
  if (accel) gtk_accelerator_parse(accel, &key, &mods);
  g_free(accel);
  const guint mask = gtk_accelerator_get_default_mod_mask();
  return key != 0 && gdk_keyval_to_lower(event->keyval) == gdk_keyval_to_lower(key) &&
         (event->state & mask) == (static_cast<guint>(mods) & mask);
}

}  // namespace

gboolean GtkWindowImpl::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  // The focused part sees a key first, so a page that handles a shortcut
  // itself (a terminal's Ctrl+C) gets it; the web view hands back what the
  // page left alone, and only then do the menu's accelerators run. GTK's own
  // order is the other way round. The event then ends here: the default
  // handler would hand it to the web view a second time. Only the menu bar's
  // own key goes on to the menu bar.
  if (is_menu_bar_key(widget, event)) return FALSE;
  GtkWindow* window = GTK_WINDOW(widget);
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  if (gtk_window_activate_key(window, event)) return TRUE;
  gtk_bindings_activate_event(G_OBJECT(widget), event);
  return TRUE;
}

bool GtkWindowImpl::top_navigation_ok(WebKitResponsePolicyDecision* decision) {
  const bool native = native_navigation_;
  native_navigation_ = false;
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
  const char* target = request ? webkit_uri_request_get_uri(request) : nullptr;
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  const std::string initiator = request_initiator(target ? target : "", referer ? referer : "");
  if (top_navigation_allowed(top_origin_, target ? target : "", initiator, native)) return true;
  backend_.core().notice("refused a top-frame navigation to " + json_quote(target ? target : "") + " started by " +
                         json_quote(initiator.empty() ? "an unknown origin" : initiator));
  return false;
}

gboolean GtkWindowImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* r = webkit_response_policy_decision_get_response(response);
  const char* uri = r ? webkit_uri_response_get_uri(r) : nullptr;
  if (!compat::is_top_frame_document(response)) {
    // A frame inside the page may show what it likes but save nothing: its
    // downloads are refused here, before they start.
    if (compat::would_download(response)) {
      self->backend_.core().notice("refused a download of " + json_quote(uri ? uri : "") + " by a frame");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  // The top frame's document is limited after redirects (the address it
  // would really show) and to navigations the top document or the program
  // started.
  if ((uri && !self->backend_.core().navigation_allowed(uri)) || !self->top_navigation_ok(response)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean GtkWindowImpl::on_message(WebKitUserContentManager*, gpointer value, WebKitScriptMessageReply* reply,
                                   gpointer data) {
  static_cast<GtkWindowImpl*>(data)->handle_message(compat::message_value(value), reply);
  return TRUE;
}

// Holds the engine's reply object until the call is answered or dropped.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    release_on_main([r = reply, c = context] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }
};

void GtkWindowImpl::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  if (!jsc_value_is_string(value)) return;  // the relay only posts texts
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  auto answer = [pending](bool ok, const std::string& body) {
    std::string wire = reply_wire(ok, body);
    JSCValue* v = jsc_value_new_string(pending->context, wire.c_str());
    webkit_script_message_reply_return_value(pending->reply, v);
    g_object_unref(v);
  };
  char* raw = jsc_value_to_string(value);
  auto call = read_relay_message(raw ? std::string_view(raw) : std::string_view(), label());
  g_free(raw);
  if (!call) {
    // Every call that reaches native code gets an answer, a broken one too.
    answer(false, call.message());
    return;
  }
  backend_.core().handle_call(std::move(*call), answer);
}

// ------------------------------------------------------------------ tray

class GtkTray final : public TrayIcon {
 public:
  GtkTray(GtkBackend& backend, std::string id) : TrayIcon(id, backend.core().weak_from_this()), backend_(backend) {}
  ~GtkTray() override {
    release_on_main([indicator = indicator_, menu = menu_] {
      if (indicator) g_object_unref(indicator);
      if (menu) g_object_unref(menu);
    });
  }

  Status build(const TrayIconOptions& options) {
    indicator_ = app_indicator_new(id().c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator_) return make_error("the tray icon could not be created");
    if (Status s = set_menu_impl(options.menu); !s) return s;
    if (Status s = set_tooltip_impl(options.tooltip); !s) return s;
    if (Status s = set_icon_impl(options.icon); !s) return s;
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

 protected:
  Status set_menu_impl(std::shared_ptr<const Menu> menu) override {
    GtkWidget* m = gtk_menu_new();
    g_object_ref_sink(m);
    if (menu) backend_.fill_menu(GTK_MENU_SHELL(m), menu->items(), nullptr);
    gtk_widget_show_all(m);
    app_indicator_set_menu(indicator_, GTK_MENU(m));
    if (menu_) {
      gtk_widget_destroy(GTK_WIDGET(menu_));
      g_object_unref(menu_);
    }
    menu_ = m;
    return {};
  }
  Status set_tooltip_impl(const std::optional<std::string>& tooltip) override {
    // The StatusNotifier protocol's title is what hosts show on hover.
    app_indicator_set_title(indicator_, tooltip ? tooltip->c_str() : "");
    return {};
  }
  Status set_icon_impl(const std::optional<RgbaImage>& icon) override {
    if (!icon) {
      app_indicator_set_icon_full(indicator_, "", "");
      return {};
    }
    GdkPixbuf* pixbuf = compat::pixbuf_from_rgba(*icon);
    if (!pixbuf) return make_error("the tray image could not be made");
    const std::string& dir = backend_.icon_dir();
    if (dir.empty()) {
      g_object_unref(pixbuf);
      return make_error("no folder for the tray image");
    }
    // A new name for every image: hosts cache icons by name.
    std::string name = id() + "-" + std::to_string(++icon_serial_);
    std::string path = dir + "/" + name + ".png";
    GError* err = nullptr;
    gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &err, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
      std::string why = err ? err->message : "unknown error";
      g_clear_error(&err);
      return make_error("the tray image could not be saved: " + why);
    }
    app_indicator_set_icon_theme_path(indicator_, dir.c_str());
    app_indicator_set_icon_full(indicator_, name.c_str(), id().c_str());
    return {};
  }

 private:
  GtkBackend& backend_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  int icon_serial_ = 0;
};

// ------------------------------------------------------------------ backend

GtkBackend::~GtkBackend() {
  alive_->store(nullptr);
  // Widgets that outlive the backend (held by the tray host's menu server)
  // must not report back to it.
  for (auto& [item, widgets] : widgets_) {
    for (GtkWidget* w : widgets) {
      g_signal_handlers_disconnect_by_data(w, this);
      g_signal_handlers_disconnect_matched(w, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(&GtkBackend::on_item_activate), nullptr);
    }
  }
  if (scheme_subscription_ && session_bus_) g_dbus_connection_signal_unsubscribe(session_bus_, scheme_subscription_);
  release_on_main([context = context_, loop = loop_, bus = session_bus_] {
    if (context) g_object_unref(context);
    if (loop) g_main_loop_unref(loop);
    if (bus) g_object_unref(bus);
  });
  if (!icon_dir_.empty()) {
    if (GDir* d = g_dir_open(icon_dir_.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(d)) g_remove((icon_dir_ + "/" + name).c_str());
      g_dir_close(d);
    }
    g_rmdir(icon_dir_.c_str());
  }
}

Status GtkBackend::init(AppCore& core) {
  core_ = &core;
  if (!gtk_init_check(nullptr, nullptr)) return make_error("GTK could not be initialised (no display?)");
  g_main_thread.store(std::this_thread::get_id());
  if (Status s = make_web_context(); !s) return s;
  compat::enable_sandbox(context_);
  g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), this);
  const std::string scheme(kOwnScheme);
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  loop_ = g_main_loop_new(nullptr, FALSE);
  // The tray library fetches the session bus asynchronously and can race its
  // own watcher lookup against that; with the shared connection already made
  // its fetch completes at once. No session bus is not an error here: the
  // tray then shows nowhere.
  session_bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  watch_desktop_scheme();
  return {};
}

namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kPortalSettings[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";
constexpr int kPortalCallTimeoutMs = 2000;

// The portal's colour scheme: 1 prefers dark, 2 prefers light, 0 says
// nothing. The value may come wrapped in further variants (older portals).
std::optional<bool> prefers_dark_of(GVariant* value) {
  GVariant* v = value ? g_variant_ref(value) : nullptr;
  while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  std::optional<bool> out;
  if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
    const guint32 scheme = g_variant_get_uint32(v);
    if (scheme == 1) out = true;
    if (scheme == 2) out = false;
  }
  if (v) g_variant_unref(v);
  return out;
}

}  // namespace

void GtkBackend::watch_desktop_scheme() {
  if (!session_bus_) return;
  scheme_subscription_ = g_dbus_connection_signal_subscribe(
      session_bus_, kPortalName, kPortalSettings, "SettingChanged", kPortalPath, kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer data) {
        const gchar* ns = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) return;
        g_variant_get(params, "(&s&sv)", &ns, &key, &value);
        GtkBackend* self = static_cast<Alive*>(data)->get()->load();
        if (self && g_strcmp0(key, kColorScheme) == 0) self->desktop_scheme_changed(prefers_dark_of(value));
        g_variant_unref(value);
      },
      new Alive(alive_), [](gpointer data) { delete static_cast<Alive*>(data); });
  g_dbus_connection_call(
      session_bus_, kPortalName, kPortalPath, kPortalSettings, "Read", g_variant_new("(ss)", kAppearance, kColorScheme),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalCallTimeoutMs, nullptr,
      [](GObject* bus, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Alive> alive(static_cast<Alive*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
        GtkBackend* self = alive->get()->load();
        if (!reply) return;  // no portal: the toolkit's own settings count
        GVariant* value = g_variant_get_child_value(reply, 0);
        if (self) self->desktop_scheme_changed(prefers_dark_of(value));
        g_variant_unref(value);
        g_variant_unref(reply);
      },
      new Alive(alive_));
}

void GtkBackend::desktop_scheme_changed(std::optional<bool> prefers_dark) {
  desktop_prefers_dark_ = prefers_dark;
  if (theme_follows_desktop_) compat::set_prefer_dark(desktop_prefers_dark_);
}

void GtkBackend::set_theme(std::optional<Theme> theme) {
  theme_follows_desktop_ = !theme;
  compat::set_prefer_dark(theme ? std::optional<bool>(*theme == Theme::dark) : desktop_prefers_dark_);
}

namespace {

constexpr mode_t kOwnerOnlyFolder = 0700;
constexpr mode_t kDownloadFolderMode = 0755;  // made only when the desktop has none yet

// Makes `folder` (and missing parents) and checks that it is a real folder,
// owner-only; a link or anything else there is refused, not followed.
Status owner_only_folder(const std::string& folder) {
  if (g_mkdir_with_parents(folder.c_str(), kOwnerOnlyFolder) != 0) {
    return make_error("cannot make the web data folder " + folder + ": " + std::strerror(errno));
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return make_error("the web data folder " + folder + " is not a folder: " + std::strerror(errno));
  const int changed = ::fchmod(fd, kOwnerOnlyFolder);
  ::close(fd);
  if (changed != 0)
    return make_error("cannot make the web data folder owner-only: " + std::string(std::strerror(errno)));
  return {};
}

}  // namespace

Status GtkBackend::make_web_context() {
  const std::string& folder = core_->data_directory;
  if (folder.empty()) {
    context_ = webkit_web_context_new_ephemeral();
    return {};
  }
  const std::string cache = folder + "/cache";
  Status usable = owner_only_folder(folder);
  if (usable) usable = owner_only_folder(cache);
  if (!usable) {
    // Something else stands there (a link, another user's folder): the
    // page's data is kept for this run only, never written through it.
    core_->notice(usable.message() + "; the web data is kept for this run only");
    context_ = webkit_web_context_new_ephemeral();
    return {};
  }
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", folder.c_str(),
                                                                   "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  // Cookies live in memory unless told otherwise; kept as a browser keeps
  // them, sign-ins survive a restart.
  const std::string cookies = folder + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(data);
  return {};
}

void GtkBackend::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  const std::string initiator = request_initiator(uri ? uri : "", referer ? referer : "");
  GtkWindowImpl* window = GtkWindowImpl::of_view(webkit_download_get_web_view(download));
  if (!window || !download_allowed(window->top_origin(), initiator)) {
    self->core_->notice("refused a download of " + json_quote(uri ? uri : "") + " started by " +
                        json_quote(initiator.empty() ? "an unknown origin" : initiator));
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
}

gboolean GtkBackend::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::string folder = special ? special : std::string(g_get_home_dir()) + "/Downloads";
  const std::string name = download_file_name(suggested ? suggested : "");
  // The name is taken by making the file: an existing file of that name is
  // never replaced or removed, the download gets the next free name beside it.
  constexpr int kMaxTries = 1000;
  if (g_mkdir_with_parents(folder.c_str(), kDownloadFolderMode) == 0) {
    for (int n = 0; n < kMaxTries; ++n) {
      const std::string path = folder + "/" + numbered_file_name(name, n);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        break;
      }
      ::close(fd);
      webkit_download_set_allow_overwrite(download, TRUE);  // the empty file made just now
      compat::set_download_destination(download, path);
      return TRUE;
    }
  }
  self->core_->notice("refused a download: no free name for " + json_quote(name) + " in " + json_quote(folder));
  webkit_download_cancel(download);
  return TRUE;
}

void GtkBackend::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  AssetReply r = self->core_->serve_own_origin(uri ? uri : "");
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  if (!r.content_type.empty()) webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  if (!r.headers.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

int GtkBackend::run() {
  g_idle_add(
      [](gpointer data) -> gboolean {
        static_cast<GtkBackend*>(data)->core_->loop_started();
        return G_SOURCE_REMOVE;
      },
      this);
  g_main_loop_run(loop_);
  return code_;
}

void GtkBackend::quit(int code) {
  code_ = code;
  g_main_loop_quit(loop_);
}

void GtkBackend::wake() {
  if (wake_pending_.exchange(true)) return;
  // The source may outlive this backend (the default context outlives the
  // app), so it reaches it through the alive token, never directly.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        GtkBackend* self = static_cast<Alive*>(data)->get()->load();
        if (!self) return G_SOURCE_REMOVE;
        self->wake_pending_.store(false);
        self->core_->drain_main_queue();
        return G_SOURCE_REMOVE;
      },
      new Alive(alive_), [](gpointer data) { delete static_cast<Alive*>(data); });
}

Result<std::shared_ptr<Window>> GtkBackend::create_window(WindowSetup setup) {
  auto w = std::make_shared<GtkWindowImpl>(*this, setup);
  if (Status s = w->build(setup); !s) return s.error();
  return std::shared_ptr<Window>(w);
}

Result<std::shared_ptr<TrayIcon>> GtkBackend::create_tray(const TrayIconOptions& options, std::string id) {
  auto t = std::make_shared<GtkTray>(*this, std::move(id));
  if (Status s = t->build(options); !s) return s.error();
  return std::shared_ptr<TrayIcon>(t);
}

const std::string& GtkBackend::icon_dir() {
  if (icon_dir_.empty()) {
    GError* err = nullptr;
    char* dir = g_dir_make_tmp("corvantis-tray-XXXXXX", &err);
    g_clear_error(&err);
    if (dir) {
      icon_dir_ = dir;
      // Listed for good: an indicator can outlive this backend by a pending
      // bus reply and still fall back to a status icon with this folder.
      compat::add_icon_search_path(dir);
    }
    g_free(dir);
  }
  return icon_dir_;
}

namespace {

bool parse_gtk_accel(const Accelerator& a, guint* key, GdkModifierType* mods) {
  std::string name = a.key;
  static const std::map<std::string, std::string, std::less<>> kNames = {
      {"Enter", "Return"},   {"Escape", "Escape"},       {"Tab", "Tab"},
      {"Space", "space"},    {"Backspace", "BackSpace"}, {"Delete", "Delete"},
      {"Insert", "Insert"},  {"Home", "Home"},           {"End", "End"},
      {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"},  {"Up", "Up"},
      {"Down", "Down"},      {"Left", "Left"},           {"Right", "Right"},
      {"Plus", "plus"},      {"Minus", "minus"},         {"Comma", "comma"},
      {"Period", "period"},  {"Slash", "slash"}};
  if (auto it = kNames.find(name); it != kNames.end()) {
    name = it->second;
  } else if (name.size() == 1) {
    name = std::string(1, static_cast<char>(g_ascii_tolower(name[0])));
  }
  *key = gdk_keyval_from_name(name.c_str());
  if (*key == GDK_KEY_VoidSymbol || *key == 0) return false;
  int m = 0;
  if (a.ctrl) m |= GDK_CONTROL_MASK;
  if (a.shift) m |= GDK_SHIFT_MASK;
  if (a.alt) m |= GDK_MOD1_MASK;
  if (a.super) m |= GDK_SUPER_MASK;
  *mods = static_cast<GdkModifierType>(m);
  return true;
}

const char* editing_command(PredefinedItem item) {
  switch (item) {
    case PredefinedItem::undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case PredefinedItem::redo:
      return WEBKIT_EDITING_COMMAND_REDO;
    case PredefinedItem::cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case PredefinedItem::copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case PredefinedItem::paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case PredefinedItem::select_all:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
  }
  return WEBKIT_EDITING_COMMAND_COPY;
}

// The window a menu item shows in: up through its menus' attach widgets (an
// item of a submenu sits in a popup window of its own).
GtkWindow* window_of_item(GtkWidget* item) {
  for (GtkWidget* w = item; w;) {
    if (GTK_IS_MENU(w)) {
      w = gtk_menu_get_attach_widget(GTK_MENU(w));
      continue;
    }
    GtkWidget* parent = gtk_widget_get_parent(w);
    if (!parent) return GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr;
    w = parent;
  }
  return nullptr;
}

// The standard Edit items act on what has the keyboard focus in the window
// that shows the menu: the web view's focused element through the engine's
// editing commands, or a text field of the toolkit.
void run_edit_command(GtkWidget* menu_widget, PredefinedItem item) {
  GtkWindow* window = window_of_item(menu_widget);
  if (!window) return;
  GtkWidget* focus = gtk_window_get_focus(window);
  if (focus && GTK_IS_EDITABLE(focus)) {
    GtkEditable* e = GTK_EDITABLE(focus);
    switch (item) {
      case PredefinedItem::cut:
        gtk_editable_cut_clipboard(e);
        break;
      case PredefinedItem::copy:
        gtk_editable_copy_clipboard(e);
        break;
      case PredefinedItem::paste:
        gtk_editable_paste_clipboard(e);
        break;
      case PredefinedItem::select_all:
        gtk_editable_select_region(e, 0, -1);
        break;
      case PredefinedItem::undo:
      case PredefinedItem::redo:
        break;
    }
    return;
  }
  auto* view = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), kViewKey));
  if (view) webkit_web_view_execute_editing_command(view, editing_command(item));
}

}  // namespace

void GtkBackend::fill_menu(GtkMenuShell* shell, const std::vector<std::shared_ptr<MenuItem>>& items,
                           GtkAccelGroup* accel) {
  for (const auto& item : items) {
    if (!item) continue;
    GtkWidget* w = nullptr;
    switch (item->kind()) {
      case MenuItemKind::separator:
        w = gtk_separator_menu_item_new();
        break;
      case MenuItemKind::check:
        w = gtk_check_menu_item_new_with_label(item->text().c_str());
        break;
      case MenuItemKind::submenu: {
        w = gtk_menu_item_new_with_label(item->text().c_str());
        GtkWidget* sub = gtk_menu_new();
        fill_menu(GTK_MENU_SHELL(sub), item->children(), accel);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sub);
        break;
      }
      case MenuItemKind::normal:
      case MenuItemKind::predefined:
        w = gtk_menu_item_new_with_label(item->text().c_str());
        break;
    }
    if (item->kind() != MenuItemKind::separator) {
      apply(*item, w);
      auto* ref = new ItemRef{item, this};
      g_signal_connect_data(
          w, "activate", G_CALLBACK(on_item_activate), ref,
          [](gpointer data, GClosure*) { delete static_cast<ItemRef*>(data); }, GConnectFlags{});
      widgets_[item.get()].push_back(w);
      g_signal_connect(w, "destroy", G_CALLBACK(on_widget_destroyed), this);
      guint key = 0;
      GdkModifierType mods{};
      if (accel && item->accelerator() && parse_gtk_accel(*item->accelerator(), &key, &mods)) {
        gtk_widget_add_accelerator(w, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
      }
    }
    gtk_menu_shell_append(shell, w);
  }
}

void GtkBackend::apply(const MenuItem& item, GtkWidget* w) {
  if (item.kind() != MenuItemKind::predefined) gtk_menu_item_set_label(GTK_MENU_ITEM(w), item.text().c_str());
  gtk_widget_set_sensitive(w, item.is_enabled());
  if (item.kind() == MenuItemKind::check) {
    bool was = updating_;
    updating_ = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), item.is_checked());
    updating_ = was;
  }
}

void GtkBackend::menu_item_changed(const MenuItem& item) {
  auto it = widgets_.find(&item);
  if (it == widgets_.end()) return;
  for (GtkWidget* w : it->second) apply(item, w);
}

void GtkBackend::on_widget_destroyed(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  for (auto it = self->widgets_.begin(); it != self->widgets_.end();) {
    std::erase(it->second, widget);
    it = it->second.empty() ? self->widgets_.erase(it) : std::next(it);
  }
}

void GtkBackend::on_item_activate(GtkMenuItem* widget, gpointer data) {
  auto* ref = static_cast<ItemRef*>(data);
  GtkBackend* self = ref->backend;
  if (self->updating_) return;
  const auto& item = ref->item;
  if (item->kind() == MenuItemKind::submenu) return;
  if (item->kind() == MenuItemKind::predefined) {
    run_edit_command(GTK_WIDGET(widget), item->predefined());
    return;
  }
  if (item->kind() == MenuItemKind::check) {
    item->note_checked(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
    // Other widgets showing the same item follow the click.
    self->menu_item_changed(*item);
  }
  self->core_->menu_clicked(item);
}

Status GtkBackend::spawn_again(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return make_error("cannot find the program: no program path was given at start-up");
  GError* err = nullptr;
  std::vector<std::string> owned{program};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  gboolean ok = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &err);
  if (!ok) {
    std::string why = err ? err->message : "unknown error";
    g_clear_error(&err);
    return make_error("cannot start the program again: " + why);
  }
  return {};
}

}  // namespace

BackendPtr make_backend() { return BackendPtr(new GtkBackend()); }

}  // namespace cv::fw::gtk
