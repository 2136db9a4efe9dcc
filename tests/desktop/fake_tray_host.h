// Plays the desktop's tray host on the session bus: owns the
// StatusNotifier watcher name, records the items that register, and reads an
// item's menu and clicks its entries, as a panel does. Runs its own context
// and bus connection on a thread of its own, so the program under test may
// run its main loop on any thread (or in another process).
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cv::test {

// A session bus connection of its own (not the process's shared one), for
// the fakes that play desktop services; nullptr without a session bus.
GDBusConnection* own_session_connection();

// One entry of a tray menu as the host sees it (separators included).
struct TrayEntry {
  std::int32_t id = 0;
  std::string label;        // empty for a separator
  std::string type;         // "separator" or empty
  std::string toggle_type;  // "checkmark" for a check item, else empty
  bool checked = false;     // the check mark (toggle-state 1)
  bool enabled = true;
};

class FakeTrayHost {
 public:
  FakeTrayHost();
  ~FakeTrayHost();
  FakeTrayHost(const FakeTrayHost&) = delete;
  FakeTrayHost& operator=(const FakeTrayHost&) = delete;

  bool owns_name();

  // The first registered item: its bus name and object path.
  std::optional<std::pair<std::string, std::string>> wait_item(std::chrono::milliseconds timeout);

  GDBusConnection* bus() { return bus_; }

  // A text property of the item (Title, Menu, IconName...).
  std::optional<std::string> item_property(const std::pair<std::string, std::string>& item, const char* property);

  // The item's menu, depth first, in menu order; nothing when it cannot be read.
  std::optional<std::vector<TrayEntry>> menu(const std::pair<std::string, std::string>& item);

  // Sends the "clicked" event for the entry `id`, as a panel does.
  bool click(const std::pair<std::string, std::string>& item, std::int32_t id);

 private:
  void serve();
  static void on_call(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* inv, gpointer data);
  static GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
                          gpointer data);

  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false;
  bool owned_ = false;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::vector<std::pair<std::string, std::string>> items_;
};

}  // namespace cv::test
