#include "lan/fingerprint.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/ipv4.h"
#include "common/text.h"
#include "lan/classify.h"
#include "lan/mac_vendor.h"
#include "lan/ssdp_messages.h"
#include "lan/worker_threads.h"

namespace cv::lan {
namespace {

constexpr std::uint16_t kSshPort = 22;
constexpr std::uint16_t kAirPlayPort = 7000;
constexpr std::uint16_t kDsmPort = 5000;

constexpr std::string_view kSshSuggestion =
    "SSH is open on port 22 \u2014 you can enroll the full corvantis agent on this host for Quillview, terminal "
    "access, and auto-heal.";
constexpr std::string_view kConsoleSuggestion =
    "Web admin console detected \u2014 pin this appliance to your fleet for ping uptime monitoring and quick "
    "dashboard access.";
constexpr std::string_view kAirPlaySuggestion =
    "Apple AirPlay / media device detected \u2014 pin to your fleet for ping uptime monitoring and reachability "
    "alerts (no agent needed).";
constexpr std::string_view kServicesSuggestion =
    "Detected active LAN services \u2014 add to your fleet to monitor reachability and Wake-on-LAN.";
constexpr std::string_view kNothingSuggestion =
    "No common TCP admin ports responded, which is normal for media streamers, smart plugs, and firewalled devices.";

struct VendorHint {
  std::vector<std::string_view> words;
  std::string_view vendor;
};

std::string hinted_vendor(std::string_view name, std::string_view given, bool airplay_open) {
  if (airplay_open) return "Apple";
  static const VendorHint kHints[] = {
      {{"homepod", "apple tv", "macbook", "mac mini", "imac", "iphone", "ipad"}, "Apple"},
      {{"sonos"}, "Sonos"},
      {{"chromecast", "nest", "google"}, "Google"},
      {{"eero"}, "eero"},
  };
  const std::string lower = to_lower_full(trim_ws(name));
  for (const auto& hint : kHints) {
    for (std::string_view word : hint.words) {
      if (lower.find(word) != std::string::npos) return std::string(hint.vendor);
    }
  }
  return trim_ws(given);
}

std::string console_url(std::string_view addr, const std::vector<std::uint16_t>& open, bool apple_like) {
  auto has = [&](std::uint16_t p) { return std::find(open.begin(), open.end(), p) != open.end(); };
  const std::string a(addr);
  if (has(5001)) return "https://" + a + ":5001";
  if (has(kDsmPort) && !apple_like) return "http://" + a + ":5000";
  if (has(8123)) return "http://" + a + ":8123";
  if (has(32400)) return "http://" + a + ":32400/web";
  if (has(8443)) return "https://" + a + ":8443";
  if (has(443)) return "https://" + a;
  if (has(80)) return "http://" + a;
  if (has(8080)) return "http://" + a + ":8080";
  return {};
}

std::string_view port_label(std::uint16_t port) {
  for (const auto& p : kFingerprintPorts) {
    if (p.port == port) return p.label;
  }
  return {};
}

}  // namespace

Json fingerprint_reply(std::string_view addr, std::string_view name, std::string_view vendor,
                       const std::vector<std::uint16_t>& open_ports) {
  auto has = [&](std::uint16_t p) { return std::find(open_ports.begin(), open_ports.end(), p) != open_ports.end(); };
  const bool airplay = has(kAirPlayPort);
  std::string final_vendor = trim_ws(vendor);
  if (final_vendor.empty() || final_vendor == "Unknown" || final_vendor == kRandomizedMacVendor) {
    final_vendor = hinted_vendor(name, vendor, airplay);
  }
  const bool apple_like = final_vendor == "Apple" || airplay;
  std::vector<std::string> services;
  for (std::uint16_t p : open_ports) {
    services.emplace_back(p == kDsmPort && apple_like ? std::string_view("AirPlay") : port_label(p));
  }
  const std::string admin_url = console_url(addr, open_ports, apple_like);
  std::string_view suggestion = kNothingSuggestion;
  if (has(kSshPort)) {
    suggestion = kSshSuggestion;
  } else if (!admin_url.empty()) {
    suggestion = kConsoleSuggestion;
  } else if (apple_like && (airplay || has(kDsmPort))) {
    suggestion = kAirPlaySuggestion;
  } else if (!open_ports.empty()) {
    suggestion = kServicesSuggestion;
  }
  const std::string trimmed_name = trim_ws(name);
  return Json{
      {"addr", std::string(addr)},
      {"admin_url", admin_url},
      {"device_type", classify_device_type(addr, name, final_vendor, open_ports)},
      {"label", trimmed_name.empty() ? std::string(addr) : trimmed_name},
      {"name", std::string(name)},
      {"ok", true},
      {"open_ports", open_ports},
      {"services", services},
      {"ssh_open", has(kSshPort)},
      {"suggestion", std::string(suggestion)},
      {"vendor", final_vendor},
  };
}

Json fingerprint_host(platform::Network& net, std::string_view addr, std::string_view name, std::string_view vendor) {
  std::vector<std::uint16_t> open;
  const std::string target = trim_ws(addr);
  if (is_ip_literal(target)) {
    auto probes = run_bounded<std::optional<std::uint16_t>>(
        kFingerprintPorts.size(), kFingerprintPorts.size(), [&](std::size_t i) -> std::optional<std::uint16_t> {
          const std::uint16_t port = kFingerprintPorts[i].port;
          if (net.tcp_connect_literal(target, port, kFingerprintConnectTimeout)) return port;
          return std::nullopt;
        });
    if (!probes) return Json{{"error", probes.message()}, {"ok", false}};
    for (const auto& p : *probes) {
      if (p) open.push_back(*p);
    }
    std::sort(open.begin(), open.end());
  }
  return fingerprint_reply(addr, name, vendor, open);
}

Json fingerprint_host(std::string_view addr, std::string_view name, std::string_view vendor) {
  return fingerprint_host(platform::system_network(), addr, name, vendor);
}

}  // namespace cv::lan
