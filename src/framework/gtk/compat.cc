#include "framework/gtk/compat.h"

#include <cstring>

namespace cv::fw::gtk::compat {

void enable_sandbox(WebKitWebContext* context) {
#if WEBKIT_CHECK_VERSION(2, 26, 0)
  webkit_web_context_set_sandbox_enabled(context, TRUE);
#else
#error "WebKitGTK 2.26 or later is needed for the web process sandbox"
#endif
}

Status register_reply_handler(WebKitUserContentManager* manager, const char* name, const char* world) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, name, world)) {
    return make_error(std::string("could not register the message handler ") + name);
  }
  return {};
#else
#error "WebKitGTK 2.40 or later is needed for message handlers with replies"
#endif
}

JSCValue* message_value(gpointer signal_argument) {
  // From 2.40 on the signal hands over the JSCValue itself (the 2.39
  // previews wrapped it in a WebKitJavascriptResult).
  return static_cast<JSCValue*>(signal_argument);
}

void evaluate(WebKitWebView* view, const std::string& script, const char* world) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), world, nullptr, nullptr,
                                      nullptr, nullptr);
}

bool is_top_frame_document(WebKitResponsePolicyDecision* decision) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  return webkit_response_policy_decision_is_main_frame_main_resource(decision);
#else
#error "WebKitGTK 2.40 or later is needed to tell the top frame's document apart"
#endif
}

bool would_download(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (!disposition) return false;
  while (*disposition == ' ' || *disposition == '\t') ++disposition;
  return g_ascii_strncasecmp(disposition, "attachment", std::strlen("attachment")) == 0;
}

void set_download_destination(WebKitDownload* download, const std::string& path) {
  // The 4.x API takes a file URI here (6.0 takes the path).
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri) webkit_download_set_destination(download, uri);
  g_free(uri);
}

void set_prefer_dark(std::optional<bool> dark) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
  if (!dark) {
    // A value the app set outranks the toolkit's other sources for good;
    // resetting it lets them count again.
    gtk_settings_reset_property(settings, kPreferDark);
    return;
  }
  g_object_set(settings, kPreferDark, *dark ? TRUE : FALSE, nullptr);
}

void add_icon_search_path(const char* dir) {
  // The indicator library (up to at least 0.5.92) adds its icon path to this
  // search path itself once it falls back to a status icon (no tray host on
  // the session bus), but its membership test only stops at a match: when the
  // folder is missing it reads on past the list's terminating null until it
  // meets a non-null word or unmapped memory. A folder already listed is met
  // inside the list.
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (!theme || !dir) return;
  gchar** paths = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &paths, &count);
  bool listed = false;
  for (gint i = 0; i < count && !listed; ++i) listed = g_strcmp0(paths[i], dir) == 0;
  g_strfreev(paths);
  if (!listed) gtk_icon_theme_append_search_path(theme, dir);
}

GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image) {
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width), static_cast<int>(image.height));
  if (!pixbuf) return nullptr;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const std::size_t row = std::size_t{image.width} * 4;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), image.rgba.data() + y * row,
                row);
  }
  return pixbuf;
}

}  // namespace cv::fw::gtk::compat
