#include "platform/system_tools.h"

#include <utility>

#include "common/ipv4.h"

namespace cv::platform {

StandInRunner::StandInRunner(std::vector<ToolStandIn> stand_ins, ProcessRunner& fallback)
    : stand_ins_(std::move(stand_ins)), fallback_(fallback) {}

Result<ProcessOutput> StandInRunner::run(const std::vector<std::string>& argv, const ProcessOptions& options) {
  for (const ToolStandIn& s : stand_ins_) {
    if (s.matches(argv)) {
      Result<ProcessOutput> out = s.run(argv, options);
      if (out.ok() && !options.capture) {
        out->out.clear();
        out->err.clear();
      }
      return out;
    }
  }
  return fallback_.run(argv, options);
}

namespace {

constexpr std::size_t kMaxHostNameBytes = 253;

bool is_host_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

}  // namespace

bool is_safe_tool_host(std::string_view text) {
  if (text.empty() || text.front() == '-') return false;
  if (is_ip_literal(text)) return true;
  if (text.size() > kMaxHostNameBytes || text.front() == '.') return false;
  for (char c : text) {
    if (!is_host_name_char(c)) return false;
  }
  return true;
}

}  // namespace cv::platform
