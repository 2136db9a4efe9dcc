#include "lan/ping_output.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "common/text.h"

namespace cv::lan {
namespace {

constexpr std::array<std::string_view, 3> kBlockedPhrases = {"no route to host", "operation not permitted",
                                                             "permission denied"};
constexpr std::size_t kStdoutHeadLines = 3;
constexpr std::size_t kStderrDetailLines = 2;

// The first `n` lines (line ends removed) joined by one space.
std::string head_lines(std::string_view text, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && !text.empty(); ++i) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (i > 0) out.push_back(' ');
    out.append(line);
  }
  return out;
}

bool has_blocked_phrase(std::string_view text) {
  const std::string lower = to_lower_full(text);
  for (std::string_view phrase : kBlockedPhrases) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  return false;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Digits with at most one decimal point ("12", "0.5", "3."): no sign, no
// exponent, no "inf" or "nan", and nothing too large for a double.
std::optional<double> parse_decimal(std::string_view text) {
  std::size_t digits = 0;
  std::size_t points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> reply_latency(std::string_view out) {
  std::size_t i = 0;
  while (i < out.size()) {
    while (i < out.size() && is_ascii_space(out[i])) ++i;
    std::size_t j = i;
    while (j < out.size() && !is_ascii_space(out[j])) ++j;
    std::string_view word = out.substr(i, j - i);
    i = j;
    if (!word.starts_with("time=") && !word.starts_with("time<")) continue;
    word.remove_prefix(5);
    while (word.ends_with("ms")) word.remove_suffix(2);
    if (auto v = parse_decimal(trim_ws(word))) return round_latency(*v);
  }
  return std::nullopt;
}

Json latency_json(double ms) { return std::isfinite(ms) ? Json(ms) : Json(nullptr); }

}  // namespace

const std::string_view kLocalNetworkBlockedHint =
    "macOS Local Network blocked LAN sockets (No route to host). Toggle corvantis OFF/ON in System Settings \u2192 "
    "Privacy & Security \u2192 Local Network, then quit (\u2318Q) and reopen.";

PingOutputFacts read_ping_output(std::string_view out, std::string_view err) {
  PingOutputFacts facts;
  facts.stdout_head = head_lines(out, kStdoutHeadLines);
  facts.detail = trim_ws(err).empty() ? facts.stdout_head : head_lines(err, kStderrDetailLines);
  facts.blocked = has_blocked_phrase(std::string(out) + " " + std::string(err));
  facts.reply_latency_ms = reply_latency(out);
  return facts;
}

PingOutputFacts read_ping_start_error(std::string_view error_text) {
  PingOutputFacts facts;
  facts.detail = std::string(error_text);
  facts.blocked = has_blocked_phrase(error_text);
  return facts;
}

double round_latency(double ms) {
  const double tenths = ms * 10.0;
  // A value this large has no fraction left to round (and ten times it would overflow).
  if (!std::isfinite(tenths)) return ms;
  return std::round(tenths) / 10.0;
}

std::string format_latency(double ms) {
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), ms);
  if (ec != std::errc()) return "NaN";
  return std::string(buf.data(), end);
}

std::string format_exit_status(std::optional<int> exit_code) {
  return exit_code ? "Some(" + std::to_string(*exit_code) + ")" : "None";
}

Json ping_missing_address_reply() { return Json{{"error", "Missing address"}, {"ok", false}, {"reachable", false}}; }

Json ping_icmp_reply(double latency_ms, std::string_view stdout_head) {
  return Json{{"latency_ms", latency_json(latency_ms)},
              {"method", "icmp"},
              {"ok", true},
              {"output", std::string(stdout_head)},
              {"reachable", true}};
}

Json ping_tcp_reply(double latency_ms, std::uint16_t port, bool refused) {
  const std::string output = "TCP port " + std::to_string(port) + (refused ? " responded RST (" : " open (") +
                             format_latency(latency_ms) + " ms)";
  return Json{{"latency_ms", latency_json(latency_ms)},
              {"method", "tcp"},
              {"ok", true},
              {"output", output},
              {"port", port},
              {"reachable", true}};
}

Json ping_blocked_reply(std::string_view stdout_head) {
  return Json{{"error", std::string(kLocalNetworkBlockedHint)},
              {"local_network_blocked", true},
              {"ok", true},
              {"output", std::string(stdout_head)},
              {"reachable", false}};
}

Json ping_unreachable_reply(const PingOutputFacts& facts) {
  return Json{
      {"ok", true}, {"output", facts.stdout_head.empty() ? facts.detail : facts.stdout_head}, {"reachable", false}};
}

}  // namespace cv::lan
