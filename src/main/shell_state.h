// The managed states of the shell besides PrefsState (prefs.h), and the
// services its handlers and commands are given at start-up.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/json.h"
#include "framework/app.h"
#include "main/launch_at_login.h"
#include "main/network_watch.h"
#include "main/updater.h"
#include "platform/notifier.h"
#include "platform/process.h"

namespace cv::shell {

// The three tray items that other code changes after setup. Each slot is
// empty until setup_app fills it and is never emptied afterwards; code that
// finds a slot empty skips its step. A slot's mutex is held only around one
// use of its item and never together with another lock.
struct TrayHandles {
  struct Slot {
    std::mutex mutex;
    std::shared_ptr<fw::MenuItem> item;
  };
  Slot fleet_status;
  Slot toggle_menubar_only;
  Slot toggle_launch_at_login;
};

// The update found by the last check, kept for the install that follows.
// A check replaces it, an install takes it out. The mutex is held only to
// replace or take the content, never across a check, download or install.
struct PendingUpdate {
  std::mutex mutex;
  std::optional<Update> update;
};

// What the shell's handlers use besides the managed states. Fixed at
// start-up; shared by every handler.
struct ShellServices {
  AutostartSeam autostart = AutostartSeam::system();
  // The built-in dashboards: "https://" and the host, no port, no slash.
  std::string production_origin;
  std::string staging_origin;
  // false: the commands that probe the local network refuse to run (a run
  // outside a lab network).
  bool network_scans_enabled = true;

  // Makes the updater of each check or install.
  UpdaterFactory make_updater = [](const UpdaterSettings& s) { return make_native_updater(s); };
  // The running version the updater compares with.
  std::string running_version;
  // Plain http to loopback feeds (the development preset's local server).
  bool allow_loopback_http = false;
  // Between the install and the restart.
  std::chrono::milliseconds restart_delay{250};

  // The relay's status as a generic JSON object, for the diagnostics report
  // (empty: no relay in this run, the report shows {}); and the relay's
  // shutdown before an update restarts the program (empty: nothing to stop).
  std::function<Json(const fw::AppHandle&)> relay_status;
  std::function<void(const fw::AppHandle&)> shutdown_relay;

  // The network watcher's fingerprint, timers and event for a running app.
  std::function<NetworkWatchSeams(const fw::AppHandle&)> network_watch = app_network_watch_seams;

  platform::Notifier* notifier = &platform::system_notifier();
  platform::ProcessRunner* url_opener = &platform::system_process_runner();
};

}  // namespace cv::shell
