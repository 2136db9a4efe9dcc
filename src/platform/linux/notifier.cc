// The freedesktop notification service on the session bus.
#include <gio/gio.h>

#include <chrono>
#include <string>

#include "platform/notifier.h"

namespace cv::platform {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kObject = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kAppName = "corvantis";
// A service that does not answer in this time is reported, not waited for.
constexpr std::chrono::milliseconds kBusCallTimeout{10000};
// -1: the service's own display time.
constexpr gint32 kServerDefaultExpiry = -1;

std::string take_error(GError* err, std::string_view what) {
  std::string text = std::string(what) + ": " + (err != nullptr ? err->message : "unknown error");
  g_clear_error(&err);
  return text;
}

bool supports_body_markup(GDBusConnection* bus) {
  GError* err = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kService, kObject, kInterface, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                static_cast<gint>(kBusCallTimeout.count()), nullptr, &err);
  if (reply == nullptr) {
    g_clear_error(&err);
    return false;
  }
  bool markup = false;
  GVariantIter* caps = nullptr;
  g_variant_get(reply, "(as)", &caps);
  const gchar* cap = nullptr;
  while (g_variant_iter_next(caps, "&s", &cap)) {
    if (std::string_view(cap) == "body-markup") markup = true;
  }
  g_variant_iter_free(caps);
  g_variant_unref(reply);
  return markup;
}

class BusNotifier final : public Notifier {
 public:
  Status show(const Notification& note) override {
    GError* err = nullptr;
    // A connection of its own for each notification: nothing is shared with
    // the toolkit's connection, and a bus that went away is found again.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (address == nullptr) return Error(take_error(err, "no session bus"));
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    g_free(address);
    if (bus == nullptr) return Error(take_error(err, "no session bus"));
    // The summary is always plain text; the body is markup only where the
    // service says it reads markup.
    const std::string title = markup_to_plain(note.title);
    const std::string body = supports_body_markup(bus) ? note.body : markup_to_plain(note.body);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    GVariant* args = g_variant_new("(susssasa{sv}i)", kAppName, 0u, "", title.c_str(), body.c_str(), &actions, &hints,
                                   kServerDefaultExpiry);
    GVariant* reply =
        g_dbus_connection_call_sync(bus, kService, kObject, kInterface, "Notify", args, G_VARIANT_TYPE("(u)"),
                                    G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(kBusCallTimeout.count()), nullptr, &err);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (reply == nullptr) return Error(take_error(err, "the notification service refused the notification"));
    g_variant_unref(reply);
    return {};
  }
};

}  // namespace

Notifier& system_notifier() {
  static BusNotifier instance;
  return instance;
}

}  // namespace cv::platform
