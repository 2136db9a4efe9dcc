// SSDP search and UPnP description messages: what we send and how answers
// are read. Pure: no sockets here (ssdp_discovery.h does the I/O).
//
// Every answer is untrusted: each reader returns nothing for input it cannot
// use, whatever its size or shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cv::lan {

inline constexpr std::string_view kSsdpMulticastHost = "239.255.255.250";
inline constexpr std::uint16_t kSsdpPort = 1900;
inline constexpr std::uint16_t kHttpDefaultPort = 80;
inline constexpr std::string_view kUpnpUserAgent = "corvantis-companion";

// The M-SEARCH datagram (94 bytes): search for every device type, MX 1.
std::string build_msearch_request();

// The description address that one SSDP answer carries: the value of its
// first LOCATION header (any case) that starts with "http://". Nothing when
// the answer has none; bytes that are not UTF-8 are replaced, never refused.
std::optional<std::string> parse_ssdp_location(std::string_view datagram);

// Where a description address points. `host_part` is written into the Host
// header as it stands (with its port when it had one).
struct DescriptionTarget {
  std::string host_part;
  std::string host;
  std::uint16_t port = kHttpDefaultPort;
  std::string path = "/";
};

// Splits "http://host[:port][/path]". Nothing when the scheme is not exactly
// "http://" or the host is not an IP literal (names are never looked up).
// A port that is not a 16-bit decimal number reads as 80.
std::optional<DescriptionTarget> parse_description_address(std::string_view address);

// "GET {path} HTTP/1.0", Host, User-Agent, Connection: close, blank line.
std::string build_description_request(const DescriptionTarget& target);

// Text content of the first <name>...</name> element (tags matched ignoring
// ASCII case, no attributes or prefixes), with &amp; &quot; &apos; decoded in
// that order and white space trimmed; empty when absent.
std::string extract_tag_text(std::string_view markup, std::string_view element);

// The three fields the scan takes from a device description.
struct UpnpInfo {
  std::string friendly_name;
  std::string manufacturer;
  std::string model_name;

  bool operator==(const UpnpInfo&) const = default;
};

// Reads a description reply (status line and headers included, not parsed as
// HTTP). Nothing when none of the three fields has text.
std::optional<UpnpInfo> upnp_info_from_reply(std::string_view reply_bytes);

}  // namespace cv::lan
