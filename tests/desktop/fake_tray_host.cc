#include "tests/desktop/fake_tray_host.h"

#include <string_view>

namespace cv::test {

namespace {

constexpr int kCallTimeoutMs = 5000;

constexpr char kWatcherXml[] = R"(<node><interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface></node>)";

// Walks a dbusmenu layout node (ia{sv}av), the root itself left out.
void collect(GVariant* node, bool is_root, std::vector<TrayEntry>& out) {
  gint32 id = 0;
  GVariant* props = nullptr;
  GVariant* children = nullptr;
  g_variant_get(node, "(i@a{sv}@av)", &id, &props, &children);
  if (!is_root) {
    TrayEntry e;
    e.id = id;
    const char* text = nullptr;
    if (g_variant_lookup(props, "label", "&s", &text)) e.label = text;
    if (g_variant_lookup(props, "type", "&s", &text)) e.type = text;
    if (g_variant_lookup(props, "toggle-type", "&s", &text)) e.toggle_type = text;
    gint32 state = 0;
    if (g_variant_lookup(props, "toggle-state", "i", &state)) e.checked = state == 1;
    gboolean enabled = TRUE;
    if (g_variant_lookup(props, "enabled", "b", &enabled)) e.enabled = enabled != FALSE;
    out.push_back(std::move(e));
  }
  GVariantIter it;
  g_variant_iter_init(&it, children);
  while (GVariant* child = g_variant_iter_next_value(&it)) {
    GVariant* inner = g_variant_get_variant(child);
    collect(inner, false, out);
    g_variant_unref(inner);
    g_variant_unref(child);
  }
  g_variant_unref(props);
  g_variant_unref(children);
}

}  // namespace

GDBusConnection* own_session_connection() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address) return nullptr;
  return g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

FakeTrayHost::FakeTrayHost() {
  thread_ = std::thread([this] { serve(); });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return started_; });
}

FakeTrayHost::~FakeTrayHost() {
  if (loop_) g_main_loop_quit(loop_);
  thread_.join();
}

bool FakeTrayHost::owns_name() {
  std::lock_guard lock(mu_);
  return owned_;
}

std::optional<std::pair<std::string, std::string>> FakeTrayHost::wait_item(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, timeout, [&] { return !items_.empty(); });
  if (items_.empty()) return std::nullopt;
  return items_.front();
}

std::optional<std::string> FakeTrayHost::item_property(const std::pair<std::string, std::string>& item,
                                                       const char* property) {
  GVariant* r =
      g_dbus_connection_call_sync(bus_, item.first.c_str(), item.second.c_str(), "org.freedesktop.DBus.Properties",
                                  "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", property),
                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (!r) return std::nullopt;
  GVariant* v = nullptr;
  g_variant_get(r, "(v)", &v);
  std::optional<std::string> out;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH)) {
    out = g_variant_get_string(v, nullptr);
  }
  g_variant_unref(v);
  g_variant_unref(r);
  return out;
}

std::optional<std::vector<TrayEntry>> FakeTrayHost::menu(const std::pair<std::string, std::string>& item) {
  auto menu_path = item_property(item, "Menu");
  if (!menu_path) return std::nullopt;
  GVariant* layout = g_dbus_connection_call_sync(
      bus_, item.first.c_str(), menu_path->c_str(), "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), G_VARIANT_TYPE("(u(ia{sv}av))"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (!layout) return std::nullopt;
  std::vector<TrayEntry> entries;
  GVariant* root = g_variant_get_child_value(layout, 1);
  collect(root, true, entries);
  g_variant_unref(root);
  g_variant_unref(layout);
  return entries;
}

bool FakeTrayHost::click(const std::pair<std::string, std::string>& item, std::int32_t id) {
  auto menu_path = item_property(item, "Menu");
  if (!menu_path) return false;
  GVariant* r = g_dbus_connection_call_sync(bus_, item.first.c_str(), menu_path->c_str(), "com.canonical.dbusmenu",
                                            "Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u),
                                            nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (!r) return false;
  g_variant_unref(r);
  return true;
}

void FakeTrayHost::serve() {
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  bus_ = own_session_connection();
  if (bus_) {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {nullptr}};
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    g_dbus_node_info_unref(info);
    GVariant* r = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (r) {
      guint32 reply = 0;
      g_variant_get(r, "(u)", &reply);
      owned_ = reply == 1;  // primary owner
      g_variant_unref(r);
    }
  }
  loop_ = g_main_loop_new(ctx, FALSE);
  {
    std::lock_guard lock(mu_);
    started_ = true;
  }
  cv_.notify_all();
  g_main_loop_run(loop_);
  g_main_loop_unref(loop_);
  if (bus_) g_object_unref(bus_);
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
}

void FakeTrayHost::on_call(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                           GVariant* params, GDBusMethodInvocation* inv, gpointer data) {
  auto* self = static_cast<FakeTrayHost*>(data);
  if (std::string_view(method) == "RegisterStatusNotifierItem") {
    const char* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    std::string name = sender, path = service;
    if (!path.empty() && path[0] != '/') {  // a bus name: the item is at the default path
      name = path;
      path = "/StatusNotifierItem";
    }
    {
      std::lock_guard lock(self->mu_);
      self->items_.emplace_back(name, path);
    }
    self->cv_.notify_all();
  }
  g_dbus_method_invocation_return_value(inv, nullptr);
}

GVariant* FakeTrayHost::on_get(GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
                               gpointer data) {
  auto* self = static_cast<FakeTrayHost*>(data);
  std::string_view p = property;
  if (p == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (p == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  std::lock_guard lock(self->mu_);
  for (auto& [name, path] : self->items_) g_variant_builder_add(&b, "s", (name + path).c_str());
  return g_variant_builder_end(&b);
}

}  // namespace cv::test
