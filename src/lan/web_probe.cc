#include "lan/web_probe.h"

namespace cv::lan {

WebProbe probe_web_ui(platform::Network& net, const WebProbeInput& input) {
  WebProbe probe;
  probe.key = input.key;
  for (std::uint16_t port : input.ports) {
    if (net.tcp_connect_literal(input.host, port, kPortConnectTimeout)) probe.open_ports.push_back(port);
  }
  const ConsoleChoice console = choose_console(input.host, probe.open_ports);
  probe.admin_url = console.admin_url;
  if (!console.page_port) return probe;
  auto stream = net.tcp_connect_literal(input.host, *console.page_port, kPageConnectTimeout);
  if (!stream) return probe;
  if (!(*stream)->send_all(build_page_request(input.host), kPageSendTimeout)) return probe;
  auto reply = (*stream)->recv_some(kPageReadBytes, kPageReceiveTimeout);
  if (!reply || reply->empty()) return probe;
  PageFacts facts = parse_page_reply(*reply);
  probe.title = std::move(facts.title);
  probe.server = std::move(facts.server);
  return probe;
}

}  // namespace cv::lan
