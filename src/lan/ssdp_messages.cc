#include "lan/ssdp_messages.h"

#include <charconv>

#include "common/ipv4.h"
#include "common/text.h"
#include "lan/ascii_find.h"

namespace cv::lan {
namespace {

constexpr std::string_view kLocationPrefix = "location:";
constexpr std::string_view kHttpScheme = "http://";

constexpr std::string_view kAmp = "&amp;";
constexpr std::string_view kQuotName = "quot;";
constexpr std::string_view kAposName = "apos;";

// The three entities decoded as if by three replace-all passes in the order
// &amp;, &quot;, &apos; (so "&amp;quot;" ends as a quotation mark and
// "&amp;amp;" as "&amp;"), built in one pass: an "&" that a first pass would
// leave behind can only combine with the original text that follows it.
std::string decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    out.append(text.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i));
    if (amp == std::string_view::npos) break;
    std::size_t name = amp + 1;
    if (text.substr(amp, kAmp.size()) == kAmp) {
      name = amp + kAmp.size();
      if (text.substr(name, kQuotName.size()) != kQuotName && text.substr(name, kAposName.size()) != kAposName) {
        out += '&';
        i = name;
        continue;
      }
    }
    if (text.substr(name, kQuotName.size()) == kQuotName) {
      out += '"';
      i = name + kQuotName.size();
    } else if (text.substr(name, kAposName.size()) == kAposName) {
      out += '\'';
      i = name + kAposName.size();
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  return out;
}

// A leading "+" is accepted, as the platform's own port reader does.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint16_t port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return port;
}

}  // namespace

std::string build_msearch_request() {
  return "M-SEARCH * HTTP/1.1\r\n"
         "HOST: 239.255.255.250:1900\r\n"
         "MAN: \"ssdp:discover\"\r\n"
         "MX: 1\r\n"
         "ST: ssdp:all\r\n"
         "\r\n";
}

std::optional<std::string> parse_ssdp_location(std::string_view datagram) {
  const std::string text = utf8_lossy(datagram);
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view raw = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string line = trim_ws(raw);
    if (line.size() <= kLocationPrefix.size()) continue;
    if (!iequals_ascii(std::string_view(line).substr(0, kLocationPrefix.size()), kLocationPrefix)) continue;
    std::string value = trim_ws(std::string_view(line).substr(kLocationPrefix.size()));
    if (value.starts_with(kHttpScheme)) return value;
  }
  return std::nullopt;
}

std::optional<DescriptionTarget> parse_description_address(std::string_view address) {
  if (address.size() < kHttpScheme.size() || !address.starts_with(kHttpScheme)) return std::nullopt;
  const std::string_view rest = address.substr(kHttpScheme.size());
  DescriptionTarget target;
  const std::size_t slash = rest.find('/');
  if (slash != std::string_view::npos) {
    target.host_part = std::string(rest.substr(0, slash));
    target.path = "/" + std::string(rest.substr(slash + 1));
  } else {
    target.host_part = std::string(rest);
  }
  const std::string_view host_part = target.host_part;
  const std::size_t colon = host_part.rfind(':');
  if (colon != std::string_view::npos) {
    target.host = std::string(host_part.substr(0, colon));
    target.port = parse_port(host_part.substr(colon + 1)).value_or(kHttpDefaultPort);
  } else {
    target.host = target.host_part;
  }
  if (!is_ip_literal(target.host)) return std::nullopt;
  return target;
}

std::string build_description_request(const DescriptionTarget& target) {
  std::string request;
  request.append("GET ").append(target.path).append(" HTTP/1.0\r\n");
  request.append("Host: ").append(target.host_part).append("\r\n");
  request.append("User-Agent: ").append(kUpnpUserAgent).append("\r\n");
  request.append("Connection: close\r\n\r\n");
  return request;
}

std::string extract_tag_text(std::string_view markup, std::string_view element) {
  const std::string open = "<" + std::string(element) + ">";
  const std::string close = "</" + std::string(element) + ">";
  const std::size_t start = ifind_ascii(markup, open);
  if (start == std::string_view::npos) return {};
  const std::size_t body = start + open.size();
  const std::size_t end = ifind_ascii(markup, close, body);
  if (end == std::string_view::npos) return {};
  return trim_ws(decode_entities(markup.substr(body, end - body)));
}

std::optional<UpnpInfo> upnp_info_from_reply(std::string_view reply_bytes) {
  const std::string text = utf8_lossy(reply_bytes);
  UpnpInfo info{extract_tag_text(text, "friendlyName"), extract_tag_text(text, "manufacturer"),
                extract_tag_text(text, "modelName")};
  if (info.friendly_name.empty() && info.manufacturer.empty() && info.model_name.empty()) return std::nullopt;
  return info;
}

}  // namespace cv::lan
