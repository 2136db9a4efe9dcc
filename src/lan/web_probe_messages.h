// Web-console probe: which port serves the console, the page request and how
// its reply is read. Pure; probe_web_ui (web_probe.h) does the I/O.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cv::lan {

// The ports the scan tries on every host, in this order.
inline constexpr std::array<std::uint16_t, 20> kWebProbePorts = {
    22, 53, 80, 443, 445, 548, 631, 3389, 5000, 5001, 5900, 7000, 8008, 8060, 8080, 8123, 8443, 9100, 32400, 62078};

inline constexpr std::string_view kProbeUserAgent = "corvantis-Probe/1.0";
inline constexpr std::size_t kTitleMaxChars = 80;
inline constexpr std::size_t kServerHeaderMaxLines = 20;

// The console choice for a set of open ports.
struct ConsoleChoice {
  std::string admin_url;                   // empty when no console port is open
  std::optional<std::uint16_t> page_port;  // set when the page is to be read (plain HTTP)
};

// Plain-HTTP page ports first (8123, 32400, 5000, 80, 8080; with 7000 open
// 5000 does not count), then the secure ones (5001, 443, 8443), which are
// never fetched. Port 80 and 443 are left out of the address.
ConsoleChoice choose_console(std::string_view host, std::span<const std::uint16_t> open_ports);

// "GET / HTTP/1.1" with Host (the address alone), User-Agent, Connection: close.
std::string build_page_request(std::string_view host);

// The page facts from the first read of the reply.
struct PageFacts {
  std::string title;   // white space collapsed, at most 80 characters
  std::string server;  // value of the first "Server:"/"server:" line among the first 20
};
PageFacts parse_page_reply(std::string_view reply_bytes);

// Splits at Unicode white space and joins the words with single blanks.
std::string collapse_white_space(std::string_view text);

}  // namespace cv::lan
