// The scripts through which a page talks to native code, and the texts that
// travel between them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "framework/app_core.h"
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
// Freezes the bridge and the modules the global scripts added to it; runs
// after them, before any script of the page.
std::string seal_script();
// The relay for the isolated world.
std::string relay_script();

// The largest call the relay hands to native code, in bytes of its message.
// The page's real calls are a few kilobytes; anything near this is an attack
// on the window's thread.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

// Reads one message of the relay for a call of the window `window_label`.
// The error is the text the page's call rejects with: a message larger than
// kMaxMessageBytes, one nested deeper than the JSON readers allow, one that
// is no JSON (a lone surrogate in a text makes the relay's output so), or
// one without the relay's members.
Result<IncomingCall> read_relay_message(std::string_view text, std::string window_label);

// What the relay hands back to the bridge: "[true,<json>]" or
// "[false,<json string>]".
std::string reply_wire(bool ok, const std::string& body);

// The script that hands one event to the page's listeners it names.
std::string event_script(const PageEvent& event);

}  // namespace cv::fw
