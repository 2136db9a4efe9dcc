// The operating-system seams the LAN operations go through. Production code
// uses default_lan_seams(); tests pass fakes.
#pragma once

#include "platform/process.h"
#include "platform/socket.h"

namespace cv::lan {

struct LanSeams {
  platform::ProcessRunner* tools;  // runs the Windows tool command lines
  platform::Network* net;
};

// system_tools() and system_network().
LanSeams default_lan_seams();

}  // namespace cv::lan
