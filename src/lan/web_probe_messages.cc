#include "lan/web_probe_messages.h"

#include <algorithm>

#include "common/text.h"
#include "lan/ascii_find.h"

namespace cv::lan {
namespace {

constexpr std::uint16_t kAirPlayPort = 7000;
constexpr std::array<std::uint16_t, 4> kPagePortsWithAirPlay = {8123, 32400, 80, 8080};
constexpr std::array<std::uint16_t, 5> kPagePorts = {8123, 32400, 5000, 80, 8080};
constexpr std::array<std::uint16_t, 3> kSecurePorts = {5001, 443, 8443};
constexpr std::uint16_t kHttpPort = 80;
constexpr std::uint16_t kHttpsPort = 443;

bool has(std::span<const std::uint16_t> ports, std::uint16_t p) {
  return std::find(ports.begin(), ports.end(), p) != ports.end();
}

// Length of the UTF-8 sequence that starts with `lead` (1 for stray bytes).
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

char32_t decode_at(std::string_view s, std::size_t i, std::size_t n) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (n == 1) return lead;
  char32_t c = lead & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

}  // namespace

ConsoleChoice choose_console(std::string_view host, std::span<const std::uint16_t> open_ports) {
  ConsoleChoice choice;
  const std::span<const std::uint16_t> order = has(open_ports, kAirPlayPort)
                                                   ? std::span<const std::uint16_t>(kPagePortsWithAirPlay)
                                                   : std::span<const std::uint16_t>(kPagePorts);
  for (std::uint16_t p : order) {
    if (!has(open_ports, p)) continue;
    choice.page_port = p;
    choice.admin_url =
        p == kHttpPort ? "http://" + std::string(host) : "http://" + std::string(host) + ":" + std::to_string(p);
    return choice;
  }
  for (std::uint16_t p : kSecurePorts) {
    if (!has(open_ports, p)) continue;
    choice.admin_url =
        p == kHttpsPort ? "https://" + std::string(host) : "https://" + std::string(host) + ":" + std::to_string(p);
    return choice;
  }
  return choice;
}

std::string build_page_request(std::string_view host) {
  std::string request = "GET / HTTP/1.1\r\nHost: ";
  request.append(host).append("\r\nUser-Agent: ").append(kProbeUserAgent);
  request.append("\r\nConnection: close\r\n\r\n");
  return request;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool pending_blank = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = std::min(utf8_length(static_cast<unsigned char>(text[i])), text.size() - i);
    if (is_unicode_white_space(decode_at(text, i, n))) {
      pending_blank = !out.empty();
    } else {
      if (pending_blank) out.push_back(' ');
      pending_blank = false;
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

PageFacts parse_page_reply(std::string_view reply_bytes) {
  const std::string text = utf8_lossy(reply_bytes);
  PageFacts facts;
  std::string_view rest = text;
  for (std::size_t line_no = 0; line_no < kServerHeaderMaxLines && !rest.empty(); ++line_no) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("Server:") || line.starts_with("server:")) {
      facts.server = trim_ws(line.substr(7));
      break;
    }
  }
  const std::size_t open = ifind_ascii(text, "<title", 0);
  if (open != std::string::npos) {
    const std::size_t gt = text.find('>', open);
    if (gt != std::string::npos) {
      const std::size_t close = ifind_ascii(text, "</title>", gt + 1);
      if (close != std::string::npos) {
        facts.title = take_code_points(collapse_white_space(std::string_view(text).substr(gt + 1, close - gt - 1)),
                                       kTitleMaxChars);
      }
    }
  }
  return facts;
}

}  // namespace cv::lan
