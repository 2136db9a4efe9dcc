#include "lan/lan_seams.h"

#include "platform/system_tools.h"

namespace cv::lan {

LanSeams default_lan_seams() { return LanSeams{&platform::system_tools(), &platform::system_network()}; }

}  // namespace cv::lan
