// The framework's "updater" plugin: checks the build's updater settings
// when the app is built (a bad entry fails the build), and serves the page
// bridge's updater module ("plugin:updater|check" and
// "plugin:updater|download_and_install") with the same work as the
// check_native_update and install_native_update commands.
#pragma once

#include <memory>

#include "framework/ipc.h"
#include "main/shell_state.h"

namespace cv::shell {

// Null settings (no "updater" entry) are accepted: the updater then refuses
// to build when it is asked for. Otherwise the entry must be an object with
// "endpoints", a list of https URLs (or loopback http where the build allows
// it), and "pubkey", a key that decodes.
Status check_updater_settings(const Json& settings, bool allow_loopback_http);

std::shared_ptr<fw::Plugin> make_updater_plugin(std::shared_ptr<const ShellServices> services);

}  // namespace cv::shell
