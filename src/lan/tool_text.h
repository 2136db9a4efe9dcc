// Splitting the text output of system tools.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cv::lan {

// Lines split at line feeds, a carriage return before the feed removed; a
// final line feed does not start an empty last line. "" has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// Words split at runs of Unicode white space (valid UTF-8 expected; other
// bytes are word characters).
std::vector<std::string_view> split_whitespace(std::string_view text);

}  // namespace cv::lan
