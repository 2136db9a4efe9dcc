#include "lan/dns_ptr.h"

#include "common/text.h"

namespace cv::lan {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kQuestionTail = 4;      // type and class
constexpr std::size_t kAnswerFixedSize = 10;  // type, class, TTL, data length
constexpr std::uint8_t kPointerMark = 0xC0;
constexpr std::uint16_t kTypePtr = 12;

std::uint16_t be16(std::string_view m, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(m[at]) << 8) | static_cast<std::uint8_t>(m[at + 1]));
}

void append_be16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

void strip_suffix_repeatedly(std::string& text, std::string_view suffix) {
  while (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
}

}  // namespace

std::string build_ptr_query(Ipv4 host) {
  std::string q;
  append_be16(q, kDnsQueryId);
  append_be16(q, 0x0100);
  append_be16(q, 1);
  append_be16(q, 0);
  append_be16(q, 0);
  append_be16(q, 0);
  for (int i = 3; i >= 0; --i) {
    const std::string label = std::to_string(host.octet(i));
    q.push_back(static_cast<char>(label.size()));
    q.append(label);
  }
  for (std::string_view label : {std::string_view("in-addr"), std::string_view("arpa")}) {
    q.push_back(static_cast<char>(label.size()));
    q.append(label);
  }
  q.push_back(0);
  append_be16(q, kTypePtr);
  append_be16(q, 1);
  return q;
}

std::pair<std::string, std::size_t> read_dns_name(std::string_view message, std::size_t offset, int depth) {
  const std::size_t len = message.size();
  if (depth > kDnsMaxPointerDepth || offset >= len) return {std::string(), len};
  std::string name;
  auto add_label = [&](std::string_view label) {
    if (!name.empty()) name.push_back('.');
    name.append(label);
  };
  std::size_t p = offset;
  while (true) {
    const auto b = static_cast<std::uint8_t>(message[p]);
    if (b == 0) return {name, p + 1};
    if (b >= kPointerMark) {
      if (p + 1 >= len) return {name, len};
      const std::size_t target = (std::size_t{b & 0x3Fu} << 8) + static_cast<std::uint8_t>(message[p + 1]);
      std::string tail = read_dns_name(message, target, depth + 1).first;
      if (!tail.empty()) add_label(tail);
      return {name, p + 2};
    }
    if (p + 1 + b > len) return {name, p};
    add_label(utf8_lossy(message.substr(p + 1, b)));
    p += 1 + b;
    if (p >= len) return {name, len};
  }
}

std::string clean_ptr_name(std::string_view name) {
  std::string text(name);
  strip_suffix_repeatedly(text, ".");
  strip_suffix_repeatedly(text, ".local");
  strip_suffix_repeatedly(text, ".lan");
  strip_suffix_repeatedly(text, ".home");
  return trim_ws(text);
}

std::optional<std::string> parse_ptr_reply(std::string_view reply) {
  const std::size_t len = reply.size();
  if (len < kHeaderSize || be16(reply, 0) != kDnsQueryId) return std::nullopt;
  const std::uint16_t questions = be16(reply, 4);
  const std::uint16_t answers = be16(reply, 6);
  std::size_t pos = kHeaderSize;
  for (std::uint16_t i = 0; i < questions && pos <= len; ++i) {
    pos = read_dns_name(reply, pos).second + kQuestionTail;
  }
  if (pos > len || answers == 0) return std::nullopt;
  for (std::uint16_t seen = 0; pos < len;) {
    const std::size_t e = read_dns_name(reply, pos).second;
    if (e + kAnswerFixedSize > len) return std::nullopt;
    const std::uint16_t type = be16(reply, e);
    const std::size_t next = e + kAnswerFixedSize + be16(reply, e + 8);
    if (next > len) return std::nullopt;
    if (type == kTypePtr) {
      std::string name = clean_ptr_name(read_dns_name(reply, e + kAnswerFixedSize).first);
      if (!name.empty() && !parse_ipv4(name)) return name;
    }
    pos = next;
    if (++seen == answers) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace cv::lan
