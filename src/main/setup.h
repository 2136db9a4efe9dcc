// The setup hook: runs once on the main thread when the loop has started
// and the window exists. Builds the menu bar, the tray menu and the tray
// icon, and fills TrayHandles.
#pragma once

#include "framework/app.h"
#include "main/events.h"

namespace cv::shell {

// An error (an item, menu or the tray icon that cannot be made) ends the
// process with "Failed to setup app: {}".
Status setup_app(const fw::AppHandle& app, const EventServices& env);

}  // namespace cv::shell
