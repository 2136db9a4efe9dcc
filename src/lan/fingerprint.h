// The one-host fingerprint: thirteen well-known TCP ports tried at once,
// their services named, a vendor guessed, the device classified, the likely
// web console picked and a one-line suggestion made.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "platform/socket.h"

namespace cv::lan {

struct FingerprintPort {
  std::uint16_t port;
  std::string_view label;
};

inline constexpr std::array<FingerprintPort, 13> kFingerprintPorts = {{
    {22, "SSH"},
    {53, "DNS"},
    {80, "HTTP"},
    {443, "HTTPS"},
    {445, "SMB"},
    {548, "AFP"},
    {5000, "DSM / API"},
    {5001, "DSM HTTPS"},
    {7000, "AirPlay"},
    {8080, "HTTP-Alt"},
    {8123, "Home Assistant"},
    {8443, "HTTPS-Alt"},
    {32400, "Plex"},
}};

inline constexpr std::chrono::milliseconds kFingerprintConnectTimeout{260};

// The reply object for a host whose open ports are known (ascending). Pure.
// `addr`, `name` and `vendor` are the texts as received.
Json fingerprint_reply(std::string_view addr, std::string_view name, std::string_view vendor,
                       const std::vector<std::uint16_t>& open_ports);

// Probes the trimmed address when it is an IP literal (never a name) and
// answers fingerprint_reply. When no probe thread can be made the reply is
// {"ok": false, "error": "failed to spawn thread: ..."}.
Json fingerprint_host(platform::Network& net, std::string_view addr, std::string_view name, std::string_view vendor);
Json fingerprint_host(std::string_view addr, std::string_view name, std::string_view vendor);

}  // namespace cv::lan
