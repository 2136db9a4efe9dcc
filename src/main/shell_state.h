// The managed states of the shell besides PrefsState (prefs.h), and the
// services its handlers and commands are given at start-up.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/app.h"
#include "main/launch_at_login.h"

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

// An update found by the last check, kept for the install that follows.
struct AvailableUpdate {
  std::string version;
  std::string notes;
  std::string date;
};

// Empty until an update check finds something. The updater fills it.
struct PendingUpdate {
  std::mutex mutex;
  std::optional<AvailableUpdate> update;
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
};

}  // namespace cv::shell
