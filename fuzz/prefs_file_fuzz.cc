// The preferences file as it is read at start-up.
#include "fuzz_input.h"
#include "main/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cv::shell::DurudadazPrefs prefs = cv::shell::parse_prefs(cv::fuzz::as_text(data, size));
  // Whatever was read is written and read back unchanged.
  CV_FUZZ_CHECK(cv::shell::parse_prefs(cv::shell::format_prefs(prefs)) == prefs);
  return 0;
}
