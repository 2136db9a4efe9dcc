// Which dashboard the window shows: the program keeps no environment setting
// of its own; the page in the main window decides, and the update feed
// follows it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "main/origin.h"
#include "main/shell_state.h"
#include "main/updater.h"

namespace cv::shell {

inline constexpr std::string_view kUpdateManifestPath = "/api/durudadaz/updater.json";

// The origin of the page the main window shows now, or `fallback` (the
// production dashboard's origin) when there is no window, its URL cannot be
// read (the loop has ended, too) or it is no http(s) page. Blocks until the
// main thread answers when called elsewhere.
std::string dashboard_origin(const fw::AppHandle& app, std::string_view fallback);

// The manifest URLs for a window on `origin`: that origin's manifest alone
// when it is an https origin, otherwise the configured feeds in their order.
std::vector<std::string> updater_endpoints(std::string_view origin, const std::vector<std::string>& configured);

// The updater settings of the build (the app's "updater" plugin settings)
// with the endpoints for `origin`. Error: settings that are not an object
// with an endpoint list of texts and a key text.
Result<UpdaterSettings> updater_settings_for(const fw::Context& context, std::string_view origin,
                                             const ShellServices& services);

// A fresh updater for the page the window shows now; the error is the
// updater's own text.
Result<std::unique_ptr<Updater>> build_updater_for_env(const fw::AppHandle& app, const ShellServices& services);

}  // namespace cv::shell
