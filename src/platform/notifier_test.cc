// The desktop notifier against a notification service of the test's own,
// on a session bus the test starts.
#include "platform/notifier.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace cv::platform {
namespace {

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)xml";

struct Received {
  std::string app, summary, body;
};

// A private bus daemon and a notification service on it, answering from a
// thread of its own. `markup`: whether the service says it reads body markup.
class FakeNotificationService {
 public:
  explicit FakeNotificationService(bool markup) : markup_(markup) {
    int out[2];
    if (pipe(out) != 0) return;
    daemon_ = fork();
    if (daemon_ == 0) {
      dup2(out[1], 1);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string address;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') address.push_back(c);
    close(out[0]);
    if (address.empty()) return;
    if (const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = before;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(10), [this] { return owned_; });
  }
  ~FakeNotificationService() {
    if (loop_ != nullptr) g_main_loop_quit(loop_);
    if (thread_.joinable()) thread_.join();
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
    if (previous_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  bool ready() const { return owned_; }
  std::vector<Received> received() {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer user) {
    auto* self = static_cast<FakeNotificationService*>(user);
    if (std::string_view(method) == "GetCapabilities") {
      GVariantBuilder caps;
      g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
      g_variant_builder_add(&caps, "s", "body");
      if (self->markup_) g_variant_builder_add(&caps, "s", "body-markup");
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
      return;
    }
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr, nullptr, nullptr);
    {
      std::lock_guard lock(self->mu_);
      self->received_.push_back({app, summary, body});
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
  }

  void serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* err = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    if (bus == nullptr) {
      g_clear_error(&err);
      cv_.notify_all();
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
    if (reply != nullptr) g_variant_unref(reply);
    g_clear_error(&err);
    loop_ = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(mu_);
      owned_ = reply != nullptr;
    }
    cv_.notify_all();
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  bool markup_;
  std::optional<std::string> previous_;
  pid_t daemon_ = -1;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  bool owned_ = false;
  std::vector<Received> received_;
};

TEST(SystemNotifier, SendsPlainSummaryAndMarkupBodyAsData) {
  FakeNotificationService service(/*markup=*/true);
  ASSERT_TRUE(service.ready()) << "no private bus (dbus-daemon)";
  ASSERT_TRUE(system_notifier().show({"Tom &amp; Jerry&apos;s", "&lt;b&gt; &#8217;"}).ok());
  const auto got = service.received();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("corvantis", got[0].app);
  EXPECT_EQ("Tom & Jerry's", got[0].summary);
  EXPECT_EQ("&lt;b&gt; &#8217;", got[0].body);
}

TEST(SystemNotifier, BodyIsPlainTextWhereTheServiceReadsNoMarkup) {
  FakeNotificationService service(/*markup=*/false);
  ASSERT_TRUE(service.ready());
  ASSERT_TRUE(system_notifier().show({"t", "&lt;b&gt; &#8217;"}).ok());
  const auto got = service.received();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("<b> \u2019", got[0].body);
}

TEST(SystemNotifier, NoBusIsAnErrorText) {
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = before != nullptr ? before : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvantis-test-bus", 1);
  auto shown = system_notifier().show({"t", "b"});
  EXPECT_FALSE(shown.ok());
  EXPECT_EQ(0u, shown.message().find("no session bus")) << shown.message();
  if (before != nullptr) {
    setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace
}  // namespace cv::platform
