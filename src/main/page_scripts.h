// The short scripts that menu and tray items run in the dashboard page.
// A script that calls a page function first tests that the page defines it,
// so on a page without that function it does nothing.
#pragma once

#include <string>
#include <string_view>

namespace cv::shell {

inline constexpr std::string_view kReloadSnippet = "window.location.reload();";
inline constexpr std::string_view kTriggerScanSnippet =
    "window.__corvantisTriggerScan && window.__corvantisTriggerScan();";
inline constexpr std::string_view kOpenDiagnosticsSnippet =
    "window.__corvantisOpenDiagnostics && window.__corvantisOpenDiagnostics();";

// Navigates the page to `<origin>/dashboard`. `origin` is one of the two
// built-in dashboard origins, never page input.
std::string env_switch_snippet(std::string_view origin);

// Runs the page's own update check when it has one; otherwise asks the
// program, through the bridge named `bridge_global` (a property of window),
// to open the page origin's "/download" page; on a page without the bridge
// nothing happens.
std::string check_updates_snippet(std::string_view bridge_global);

}  // namespace cv::shell
