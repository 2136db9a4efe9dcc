#include "lan/lan_commands.h"

#include "common/json.h"
#include "lan/fingerprint.h"
#include "lan/host_ping.h"
#include "lan/lan_device.h"
#include "lan/lan_scan.h"

namespace cv::lan {

Result<std::string> scan_local_lan_reply(const LanSeams& seams) {
  auto outcome = scan_lan(seams);
  if (!outcome) return outcome.error();
  return lan_devices_json(outcome->devices);
}

Result<std::string> scan_local_lan_reply() { return scan_local_lan_reply(default_lan_seams()); }

std::string fingerprint_local_host_reply(const LanSeams& seams, std::string_view addr, std::string_view name,
                                         std::string_view vendor) {
  return json_compact(fingerprint_host(*seams.net, addr, name, vendor));
}

std::string fingerprint_local_host_reply(std::string_view addr, std::string_view name, std::string_view vendor) {
  return json_compact(fingerprint_host(addr, name, vendor));
}

std::string ping_local_host_reply(const LanSeams& seams, std::string_view addr) {
  return json_compact(ping_host(seams, addr));
}

std::string ping_local_host_reply(std::string_view addr) { return ping_local_host_reply(default_lan_seams(), addr); }

std::string wol_local_host_reply(const LanSeams& seams, std::string_view mac) {
  return json_compact(wake_on_lan(*seams.net, mac));
}

std::string wol_local_host_reply(std::string_view mac) { return wol_local_host_reply(default_lan_seams(), mac); }

}  // namespace cv::lan
