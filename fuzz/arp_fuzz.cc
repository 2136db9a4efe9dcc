// The ARP tool's output: one line at a time and a whole run.
#include "fuzz_input.h"
#include "lan/arp_table.h"
#include "lan/tool_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = cv::fuzz::split_parts(cv::fuzz::as_text(data, size), 2);
  const cv::lan::ArpReading reading = cv::lan::parse_arp_output(parts[0], parts[1], 0);
  CV_FUZZ_CHECK(reading.sample_lines.size() <= 5);
  CV_FUZZ_CHECK(reading.records.size() <= reading.raw_lines);
  for (std::string_view line : cv::lan::split_lines(parts[0])) (void)cv::lan::parse_arp_line(line);
  return 0;
}
