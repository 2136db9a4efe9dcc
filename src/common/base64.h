// Base64 as browsers' btoa and key files write it.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace cv {

// Strict standard base64 (padding required, no white space).
Result<std::string> decode_base64(std::string_view text);

// The standard base64 form of `bytes`, padded.
std::string encode_base64(std::string_view bytes);

}  // namespace cv
