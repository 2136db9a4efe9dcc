// Start-up: what `main` puts together before it hands the main thread to
// the event loop.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "framework/app.h"
#include "main/events.h"
#include "main/ipc.h"
#include "main/prefs.h"
#include "main/shell_state.h"
#include "relay/relay_manager.h"

namespace cv::shell {

// The context thread's stack: the generated context is built with deep
// recursion on it.
inline constexpr std::size_t kContextThreadStackBytes = std::size_t{8} * 1024 * 1024;
inline constexpr std::string_view kContextThreadName = "cv-app-context";

// The web view's own data (cookies, local storage, caches) under the data
// folder.
inline constexpr std::string_view kWebDataFolder = "webview";

// Command-line switches.
struct StartupOptions {
  // --no-network-scans: for runs outside a lab network.
  bool network_scans_enabled = true;
};
// Errors name the unknown argument.
Result<StartupOptions> parse_command_line(const std::vector<std::string>& args);

// The services of a normal run: the system's autostart entry and the
// built-in dashboard origins.
std::shared_ptr<ShellServices> default_services(const StartupOptions& options);

// Every command of the shell, each subsystem's registered in turn.
std::shared_ptr<CommandTable> shell_commands(std::shared_ptr<const ShellServices> services);

// Start-up steps 5 and 6 on `builder`: the managed states RelayManager,
// PendingUpdate, PrefsState (holding `prefs`) and TrayHandles, in that order, then the
// window-event handler, the menu-event handler, the invoke handler over
// `commands` and the setup hook.
void assemble_shell(fw::Builder& builder, std::shared_ptr<relay::RelayManager> relay, const DurudadazPrefs& prefs,
                    EventServices env, std::shared_ptr<const CommandTable> commands);

// Builds the context on a thread of its own with an 8 MiB stack and waits
// for it. The error is "unable to create thread with 8MiB stack: {system text}".
Result<fw::Context> create_context_on_thread(const std::function<fw::Context()>& make);

}  // namespace cv::shell
