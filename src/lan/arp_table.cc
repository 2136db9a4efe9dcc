#include "lan/arp_table.h"

#include <unordered_set>
#include <utility>

#include "common/text.h"
#include "lan/classify.h"
#include "lan/mac_vendor.h"
#include "lan/tool_text.h"

namespace cv::lan {

namespace {

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes) {
    if (text.starts_with(p)) return true;
  }
  return false;
}

// Addresses that cannot be a device of the local network.
bool is_unwanted_address(std::string_view ip) {
  return starts_with_any(ip, {"224.", "239.", "169.254.", "127."}) || ip.ends_with(".255");
}

std::string strip_local_suffixes(std::string name) {
  while (name.ends_with(".local")) name.resize(name.size() - 6);
  return name;
}

}  // namespace

std::optional<ArpLine> parse_arp_line(std::string_view raw) {
  const std::string line = trim_ws(raw);
  if (line.empty() || line.find("incomplete") != std::string::npos) return std::nullopt;

  ArpLine out;
  const std::size_t open = line.find('(');
  if (open != std::string::npos) {
    const std::size_t close = line.find(')', open + 1);
    if (close == std::string::npos) return std::nullopt;
    out.ip = trim_ws(std::string_view(line).substr(open + 1, close - open - 1));
    std::string name = trim_ws(std::string_view(line).substr(0, open));
    out.name = name == "?" ? std::string() : strip_local_suffixes(std::move(name));
    constexpr std::string_view kAt = " at ";
    const std::size_t at = line.find(kAt);
    if (at != std::string::npos) {
      std::string_view after_at = std::string_view(line).substr(at + kAt.size());
      after_at = after_at.substr(0, after_at.find(kAt));
      const auto words = split_whitespace(after_at);
      if (!words.empty()) out.mac = normalize_mac(words.front());
    }
    return out;
  }

  const auto words = split_whitespace(line);
  if (words.size() < 2) return std::nullopt;
  if (words[0].find('.') == std::string_view::npos) return std::nullopt;
  if (words[1].find(':') == std::string_view::npos && words[1].find('-') == std::string_view::npos) {
    return std::nullopt;
  }
  out.ip = std::string(words[0]);
  out.mac = normalize_mac(words[1]);
  return out;
}

ArpReading parse_arp_output(std::string_view out_bytes, std::string_view err_bytes,
                            std::optional<std::int32_t> exit_code) {
  ArpReading reading;
  reading.exit_code = exit_code;
  reading.error_text = trim_ws(utf8_lossy(err_bytes));
  const std::string out = utf8_lossy(out_bytes);
  const auto lines = split_lines(out);
  reading.raw_lines = lines.size();
  for (std::size_t i = 0; i < lines.size() && i < kArpSampleLines; ++i) {
    reading.sample_lines.push_back(trim_ws(lines[i]));
  }

  std::unordered_set<std::string> seen;
  for (std::string_view line : lines) {
    std::optional<ArpLine> host = parse_arp_line(line);
    if (!host) continue;
    if (host->ip.empty() || host->mac.empty()) continue;
    if (host->mac == "ff:ff:ff:ff:ff:ff") continue;
    if (is_unwanted_address(host->ip)) continue;
    if (!seen.insert(host->ip).second) continue;

    LanDevice device = make_lan_host(std::move(host->ip));
    device.mac = std::move(host->mac);
    device.name = host->name;
    device.hostname = std::move(host->name);
    device.vendor = mac_vendor(device.mac);
    device.device_type = classify_device_type(device.addr, device.name, device.vendor, {});
    device.category = device_category(device.device_type, "lan");
    device.name_source = "arp";
    reading.records.push_back(std::move(device));
  }
  return reading;
}

ArpReading read_arp_table(const LanSeams& seams) {
  platform::ProcessOptions options;
  options.capture = true;
  options.timeout = kArpToolTimeout;
  Result<platform::ProcessOutput> run = seams.tools->run(kArpCommand, options);
  if (!run.ok()) {
    ArpReading failed;
    failed.error_text = run.message();
    return failed;
  }
  ArpReading reading = parse_arp_output(run->out, run->err, static_cast<std::int32_t>(run->exit_code));
  if (run->timed_out) {
    // A hung tool is ended so the scan goes on; what it printed still counts.
    const std::string note = "arp ended after " + std::to_string(kArpToolTimeout.count()) + " ms";
    reading.error_text = reading.error_text.empty() ? note : reading.error_text + "; " + note;
  }
  return reading;
}

}  // namespace cv::lan
