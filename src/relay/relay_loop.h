// One run of the site relay: connect to the server's agent websocket,
// register, stay connected (telemetry, server commands), reconnect after
// every failure with a growing delay, and end when the run's generation is
// superseded, when there is no credential, when the server refuses the
// saved device token, or when the server turns the site relay off.
//
// The run reports through RelayState (only while its generation is current,
// each write followed by "relay-status"), the relay trace and the activity
// log. It is started by RelayManager::spawn_run and never awaited or
// cancelled from outside: it ends only by itself.
#pragma once

#include "relay/relay_run.h"

namespace cv::relay {

Task<void> relay_loop(RelayRun run);

}  // namespace cv::relay
