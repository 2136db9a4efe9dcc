// Input readers benchmark: each reader of outside input on 64 KiB, 256 KiB
// and 1 MiB of the shape that costs it most, with the growth of its time per
// 4x of input. A linear reader grows by about 4; a quadratic one by 16.
//
// Prints one row per reader: the best time of several runs at each size, the
// two growth ratios, and, for the JSON readers, the time of the library's
// plain parse of the same text in the same run (the peer) as a ratio.
//
//   parsers_bench [filter]   only readers whose name contains `filter`
//
// Exits 1 when a reader grows by more than kLinearLimit per 4x at the
// largest step.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "config/own_origin.h"
#include "config/url_pattern.h"
#include "config/web_assets.h"
#include "diag/activity_log.h"
#include "diag/redact.h"
#include "lan/arp_table.h"
#include "lan/device_lists.h"
#include "lan/dns_ptr.h"
#include "lan/netbios_messages.h"
#include "lan/network_info.h"
#include "lan/ping_output.h"
#include "lan/ssdp_messages.h"
#include "lan/web_probe_messages.h"
#include "main/prefs.h"
#include "platform/linux/device_lists.h"
#include "platform/linux/tool_render.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kSizes[] = {64 * 1024, 256 * 1024, 1024 * 1024};
// Each size is run until this much time has passed (and at least
// kMinRuns times); the best run counts.
constexpr std::chrono::milliseconds kTimePerSize{300};
constexpr int kMinRuns = 3;
// Growth per 4x above this is reported as not linear: halfway, on a log
// scale, between linear (4) and quadratic (16); timing noise of a shared
// machine stays below it.
constexpr double kLinearLimit = 8.0;

// `unit` repeated to `size` bytes at least, between `head` and `tail`.
std::string fill(std::size_t size, std::string_view unit, std::string_view head = "", std::string_view tail = "",
                 std::string_view sep = "") {
  std::string out(head);
  bool first = true;
  while (out.size() + tail.size() < size) {
    if (!first) out += sep;
    out += unit;
    first = false;
  }
  out += tail;
  return out;
}

// `unit(i)` for i = 0, 1, ... to `size` bytes, separated by `sep`.
std::string fill_numbered(std::size_t size, const std::function<std::string(std::size_t)>& unit,
                          std::string_view head = "", std::string_view tail = "", std::string_view sep = "") {
  std::string out(head);
  for (std::size_t i = 0; out.size() + tail.size() < size; ++i) {
    if (i) out += sep;
    out += unit(i);
  }
  out += tail;
  return out;
}

std::string ip_of(std::size_t i) {
  return std::to_string(10 + (i >> 16) % 200) + "." + std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255) +
         ".1";
}

struct Reader {
  const char* name;
  std::function<std::string(std::size_t)> input;  // the worst shape at a size
  std::function<void(std::string_view)> read;
  std::function<void(std::string_view)> peer;  // optional
};

volatile std::size_t g_sink = 0;  // keeps results alive

template <typename T>
void keep(const T& value) {
  g_sink = g_sink + sizeof(value);
}

std::vector<Reader> readers() {
  const auto objects_array = [](std::size_t n) { return fill(n, R"({"a":1})", "[", "]", ","); };
  const auto members = [](std::size_t n) {
    return fill_numbered(
        n, [](std::size_t i) { return "\"k" + std::to_string(i) + "\":" + std::to_string(i); }, "{", "}", ",");
  };
  const auto plain = [](std::string_view t) { keep(cv::Json::parse(t.begin(), t.end())); };
  return {
      {"parse_strict: small objects", objects_array, [](std::string_view t) { keep(cv::parse_strict(t)); }, plain},
      {"parse_lenient: small objects", objects_array, [](std::string_view t) { keep(cv::parse_lenient(t)); }, plain},
      {"parse_strict: members", members, [](std::string_view t) { keep(cv::parse_strict(t)); }, plain},
      {"parse_prefs",
       [](std::size_t n) { return fill(n, R"({"a":[1,{"b":null}]})", R"({"hide_dock_icon":true,"x":[)", "]}", ","); },
       [](std::string_view t) { keep(cv::shell::parse_prefs(t)); }, nullptr},
      {"redact_secrets: token=x", [](std::size_t n) { return fill(n, "token=x "); },
       [](std::string_view t) { keep(cv::diag::redact_secrets(t)); }, nullptr},
      {"redact_secrets: prefixes", [](std::size_t n) { return fill(n, "cv_enr_AB.CD "); },
       [](std::string_view t) { keep(cv::diag::redact_secrets(t)); }, nullptr},
      {"redact_secrets: near keys", [](std::size_t n) { return fill(n, "TokenTOKEN \"token\" "); },
       [](std::string_view t) { keep(cv::diag::redact_secrets(t)); }, nullptr},
      {"log_message_text", [](std::size_t n) { return fill(n, "a\nb token=c "); },
       [](std::string_view t) { keep(cv::diag::log_message_text(t)); }, nullptr},
      {"escape_controls", [](std::size_t n) { return fill(n, "\x01\n\u2028"); },
       [](std::string_view t) { keep(cv::escape_controls(t)); }, nullptr},
      {"extract_tag_text: entities",
       [](std::size_t n) { return fill(n, "&amp;quot;&amp;", "<modelName>", "</modelName>"); },
       [](std::string_view t) { keep(cv::lan::extract_tag_text(t, "modelName")); }, nullptr},
      {"upnp_info_from_reply: no close", [](std::size_t n) { return fill(n, "<friendlyNam", "<friendlyName>"); },
       [](std::string_view t) { keep(cv::lan::upnp_info_from_reply(t)); }, nullptr},
      {"parse_ssdp_location", [](std::size_t n) { return fill(n, "LOCATION: ftp://x\r\n"); },
       [](std::string_view t) { keep(cv::lan::parse_ssdp_location(t)); }, nullptr},
      {"parse_arp_output",
       [](std::size_t n) {
         return fill_numbered(
             n, [](std::size_t i) { return "  " + ip_of(i) + "   aa-bb-cc-dd-ee-ff   dynamic\r\n"; },
             "Interface: 10.0.0.2 --- 0x7\r\n");
       },
       [](std::string_view t) { keep(cv::lan::parse_arp_output(t, "", 0)); }, nullptr},
      {"read_ping_output", [](std::size_t n) { return fill(n, "Reply from 10.0.0.2: bytes=32 time=x TTL=64\r\n"); },
       [](std::string_view t) { keep(cv::lan::read_ping_output(t, t)); }, nullptr},
      {"parse_wlan_output", [](std::size_t n) { return fill(n, "    SSID                   : Home\r\n"); },
       [](std::string_view t) { keep(cv::lan::parse_wlan_output(t)); }, nullptr},
      {"parse_interface_output",
       [](std::size_t n) {
         return fill_numbered(
             n, [](std::size_t i) { return R"({"InterfaceAlias":"Ethernet","IPAddress":")" + ip_of(i) + "\"}"; }, "[",
             "]", ",");
       },
       [](std::string_view t) { keep(cv::lan::parse_interface_output(t)); }, nullptr},
      {"usb_devices_from_json",
       [](std::size_t n) {
         return fill(n, R"({"FriendlyName":"USB Input Device","InstanceId":"USB\\VID_1","Manufacturer":"x"})", "[", "]",
                     ",");
       },
       [](std::string_view t) { keep(cv::lan::usb_devices_from_json(t)); }, nullptr},
      {"bluetooth_devices_from_json",
       [](std::size_t n) {
         return fill(n, R"({"FriendlyName":"Headphones","InstanceId":"BTHENUM\\DEV_1","Status":"OK"})", "[", "]", ",");
       },
       [](std::string_view t) { keep(cv::lan::bluetooth_devices_from_json(t)); }, nullptr},
      {"tailscale_peers_from_json",
       [](std::size_t n) {
         return fill_numbered(
             n,
             [](std::size_t i) {
               return "\"p" + std::to_string(i) + R"(":{"HostName":"h","TailscaleIPs":["100.64.0.1"],"Online":true})";
             },
             R"({"Peer":{)", "}}", ",");
       },
       [](std::string_view t) { keep(cv::lan::tailscale_peers_from_json(t)); }, nullptr},
      {"render_windows_arp",
       [](std::size_t n) {
         return fill_numbered(
             n, [](std::size_t i) { return ip_of(i) + " 0x1 0x2 aa:bb:cc:dd:ee:ff * eth0\n"; },
             "IP address HW type Flags HW address Mask Device\n");
       },
       [](std::string_view t) {
         keep(cv::platform::detail::render_windows_arp(t, {{"eth0", cv::parse_ipv4("10.0.0.2").value(), 2}}));
       },
       nullptr},
      {"bluetooth_pnp_json", [](std::size_t n) { return fill(n, "Device AA:BB:CC:DD:EE:FF Headphones\n"); },
       [](std::string_view t) { keep(cv::platform::bluetooth_pnp_json(t, t)); }, nullptr},
      {"wireless_from_nmcli", [](std::size_t n) { return fill(n, "eth0:ethernet:connected:Wired\n"); },
       [](std::string_view t) { keep(cv::platform::detail::wireless_from_nmcli(t, t)); }, nullptr},
      {"parse_page_reply",
       [](std::size_t n) { return fill(n, "X-Header: value\r\n", "HTTP/1.1 200 OK\r\n", "\r\n<title>a</title>"); },
       [](std::string_view t) { keep(cv::lan::parse_page_reply(t)); }, nullptr},
      {"collapse_white_space", [](std::size_t n) { return fill(n, " \u3000a"); },
       [](std::string_view t) { keep(cv::lan::collapse_white_space(t)); }, nullptr},
      {"parse_node_status_reply", [](std::size_t n) { return std::string(n, '\xff'); },
       [](std::string_view t) { keep(cv::lan::parse_node_status_reply(t)); }, nullptr},
      {"parse_ptr_reply", [](std::size_t n) { return fill(n, "\x3f" + std::string(63, 'a'), std::string(12, '\x01')); },
       [](std::string_view t) { keep(cv::lan::parse_ptr_reply(t)); }, nullptr},
      {"serve_own_origin", [](std::size_t n) { return fill(n, "%2e%2e/", "corvantis://app/"); },
       [](std::string_view t) { keep(cv::config::serve_own_origin(cv::config::embedded_web_assets(), t)); }, nullptr},
      {"UrlPattern::matches", [](std::size_t n) { return fill(n, "a.", "https://", "example/"); },
       [](std::string_view t) {
         static const auto pattern = cv::config::UrlPattern::compile("https://corvantis.example").value();
         keep(pattern.matches(t));
       },
       nullptr},
  };
}

double best_seconds(const std::function<void(std::string_view)>& read, const std::string& input) {
  double best = 1e9;
  const auto until = Clock::now() + kTimePerSize;
  for (int run = 0; run < kMinRuns || Clock::now() < until; ++run) {
    const auto start = Clock::now();
    read(input);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view filter = argc > 1 ? argv[1] : "";
  std::printf("%-32s %10s %10s %10s %7s %7s %s\n", "reader (worst shape)", "64 KiB", "256 KiB", "1 MiB", "x4", "x4",
              "peer at 1 MiB");
  bool linear = true;
  for (const Reader& r : readers()) {
    if (std::string_view(r.name).find(filter) == std::string_view::npos) continue;
    double t[3];
    std::string largest;
    for (int i = 0; i < 3; ++i) {
      std::string input = r.input(kSizes[i]);
      t[i] = best_seconds(r.read, input);
      if (i == 2) largest = std::move(input);
    }
    const double g1 = t[1] / t[0], g2 = t[2] / t[1];
    std::string peer = "-";
    if (r.peer) {
      const double p = best_seconds(r.peer, largest);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f ms (ours %.2fx)", p * 1e3, t[2] / p);
      peer = buf;
    }
    const bool ok = g2 <= kLinearLimit || t[2] < 1e-4;  // below 0.1 ms: too small to tell
    linear = linear && ok;
    std::printf("%-32s %8.3fms %8.3fms %8.3fms %7.2f %7.2f %s%s\n", r.name, t[0] * 1e3, t[1] * 1e3, t[2] * 1e3, g1, g2,
                peer.c_str(), ok ? "" : "  NOT LINEAR");
  }
  return linear ? 0 : 1;
}
