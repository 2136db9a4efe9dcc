// Reading the one-host ping command's output, and the replies and log texts
// of ping_host (host_ping.h). Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace cv::lan {

// What ping_host needs from one run of the ping command.
struct PingOutputFacts {
  std::string stdout_head;  // first three stdout lines joined by one space
  std::string detail;       // first two stderr lines when stderr has text, else stdout_head
  bool blocked = false;     // a phrase of a system that blocks local-network sockets
  // From the first "time=" / "time<" word that reads as a number; rounded.
  std::optional<double> reply_latency_ms;
};

PingOutputFacts read_ping_output(std::string_view out, std::string_view err);

// The facts when the command could not be started: the start error stands
// for all three texts.
PingOutputFacts read_ping_start_error(std::string_view error_text);

// Milliseconds rounded to one decimal, halves away from zero.
double round_latency(double ms);

// Shortest decimal form, no decimal point when whole: 12, 3.5, 0.1.
std::string format_latency(double ms);

// "Some(0)" or "None", as the log lines show an exit status.
std::string format_exit_status(std::optional<int> exit_code);

// The "blocked" hint shown with a blocked result.
extern const std::string_view kLocalNetworkBlockedHint;

// The reply objects of ping_host.
Json ping_missing_address_reply();
Json ping_icmp_reply(double latency_ms, std::string_view stdout_head);
Json ping_tcp_reply(double latency_ms, std::uint16_t port, bool refused);
Json ping_blocked_reply(std::string_view stdout_head);
Json ping_unreachable_reply(const PingOutputFacts& facts);

}  // namespace cv::lan
