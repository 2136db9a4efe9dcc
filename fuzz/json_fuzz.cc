// The JSON readers: the program's own files and untrusted input of a shape we
// define (strict), peers' and tools' replies (lenient).
#include "common/json.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = cv::fuzz::as_text(data, size);
  auto strict = cv::parse_strict(text);
  auto lenient = cv::parse_lenient(text);
  if (strict) {
    // Whatever the strict reader takes, the lenient one takes alike.
    CV_FUZZ_CHECK(lenient.ok());
    CV_FUZZ_CHECK(*strict == *lenient);
  }
  if (lenient) {
    // Our own writers' output reads back as the same value.
    auto again = cv::parse_strict(cv::json_compact(*lenient));
    CV_FUZZ_CHECK(again.ok());
    CV_FUZZ_CHECK(*again == *lenient);
    CV_FUZZ_CHECK(cv::parse_strict(cv::json_pretty(*lenient)).ok());
  } else {
    CV_FUZZ_CHECK(!lenient.message().empty());
  }
  return 0;
}
