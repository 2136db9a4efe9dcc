// The system tools seam.
//
// The LAN code runs the Windows tools by their Windows command lines ("arp
// -a", "ping -n 1 -w 200 <addr>", "netsh wlan show interfaces", "powershell
// ... Get-NetIPAddress ...") and parses their Windows output; each command
// line is kept as data beside its parser; so are the device queries behind
// the USB and Bluetooth lists ("powershell ... Get-PnpDevice ...").
// system_tools() is the runner for
// those command lines: on this system it recognises each one and answers
// with a stand-in that prints what the Windows tool would, so one parser
// reads both. A command line it does not recognise is run as it stands
// (e.g. "tailscale status --json"). Tests use FakeProcessRunner instead.
//
// Stand-ins honour ProcessOptions: the time-out ends them, capture=false
// drops their output.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace cv::platform {

// The runner for tool command lines; thread-safe.
ProcessRunner& system_tools();

// One stand-in: `matches` looks at a whole argument vector; `run` answers it.
struct ToolStandIn {
  std::string name;  // for messages: "arp", "ping", ...
  std::function<bool(const std::vector<std::string>& argv)> matches;
  std::function<Result<ProcessOutput>(const std::vector<std::string>& argv, const ProcessOptions& options)> run;
};

// A runner that answers the first matching stand-in and hands every other
// command line to `fallback`.
class StandInRunner : public ProcessRunner {
 public:
  StandInRunner(std::vector<ToolStandIn> stand_ins, ProcessRunner& fallback);
  Result<ProcessOutput> run(const std::vector<std::string>& argv, const ProcessOptions& options) override;

 private:
  std::vector<ToolStandIn> stand_ins_;
  ProcessRunner& fallback_;
};

// True for a text that may be passed to a tool as its target host: an IPv4
// or IPv6 literal, or a host name of letters, digits, "-", "_" and "." (at
// most 253 bytes) that does not begin with "-" or ".". Anything else could
// be read by the tool as an option or be no host at all.
bool is_safe_tool_host(std::string_view text);

}  // namespace cv::platform
