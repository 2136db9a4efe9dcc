// What a backend (headless, gtk) provides to the framework core. Only the
// core and the backends include this header.
//
// Threads: wake() may be called from any thread; everything else runs on the
// main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "framework/context.h"
#include "framework/menu.h"
#include "framework/tray.h"
#include "framework/window.h"

namespace cv::fw {

class AppCore;

struct WindowSetup {
  WindowConfig config;
  // Scripts for the top frame's own world at document start, in order (the
  // bridge for the window "main", then the context's global scripts, then
  // the bridge's seal).
  std::vector<std::string> page_scripts;
  // The isolated-world relay that carries calls from the page to native
  // code, with the sending frame's origin; empty for windows without bridge.
  std::string relay_script;
  std::shared_ptr<const Menu> menu;  // the menu to show (the app's), may be null
  std::optional<RgbaImage> icon;     // the app's default window icon
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Once, from Builder::build. Errors fail the build.
  virtual Status init(AppCore& core) = 0;
  // Runs the loop on the calling thread; calls core.loop_started() once from
  // inside the loop, core.drain_main_queue() after each wake(); returns the
  // code given to quit().
  virtual int run() = 0;
  virtual void quit(int code) = 0;
  // Any thread: have core.drain_main_queue() run on the main thread soon.
  virtual void wake() = 0;

  virtual Result<std::shared_ptr<Window>> create_window(WindowSetup setup) = 0;
  virtual Result<std::shared_ptr<TrayIcon>> create_tray(const TrayIconOptions& options, std::string id) = 0;
  // An item's text, enabled state or check mark changed in the model.
  virtual void menu_item_changed(const MenuItem& item) = 0;
  // Starts `program` again with `args` (after the loop has ended).
  virtual Status spawn_again(const std::string& program, const std::vector<std::string>& args) = 0;

  // Observation hooks for the headless driver.
  virtual void on_emit(const std::string& event, const std::string& payload) {
    (void)event;
    (void)payload;
  }
};

}  // namespace cv::fw
