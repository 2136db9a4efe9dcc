// The scripts through which a page talks to native code, and the texts that
// travel between them.
#pragma once

#include <string>
#include <string_view>

#include "framework/window.h"

namespace cv::fw {

// The isolated script world of the relay and the name of its native message
// handler.
inline constexpr std::string_view kRelayWorld = "corvantis-bridge";
inline constexpr std::string_view kMessageHandler = "corvantis";
// Elements carrying this attribute move the window when dragged.
inline constexpr std::string_view kDragAttribute = "data-corvantis-drag-region";

// The page's bridge (window.__CORVANTIS__, window.__CORVANTIS_INTERNALS__)
// carrying this run's invoke key; for the top frame's own world.
std::string bridge_script(std::string_view invoke_key);
// The relay for the isolated world.
std::string relay_script();

// What the relay hands back to the bridge: "[true,<json>]" or
// "[false,<json string>]".
std::string reply_wire(bool ok, const std::string& body);

// The script that hands one event to the page's listeners it names.
std::string event_script(const PageEvent& event);

}  // namespace cv::fw
