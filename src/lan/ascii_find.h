// Case-insensitive (ASCII) substring search shared by the reply readers.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/text.h"

namespace cv::lan {

// Position of the first `needle` in `haystack` at or after `from`, letters
// compared ignoring ASCII case; npos when absent.
inline std::size_t ifind_ascii(std::string_view haystack, std::string_view needle, std::size_t from = 0) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    if (iequals_ascii(haystack.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

}  // namespace cv::lan
