// Per-user data protection: a secret sealed so that only the same user on
// the same computer can open it again.
//
// The sealed form is printable ASCII (safe inside a JSON string) and carries
// nothing of the secret in the clear. Blocking file work on the first use
// (the key is read or made): call from the blocking pool or the main thread.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace cv::platform {

// Seals `secret` for the current user. Fails when the user's key cannot be
// read or made (no profile folder, unwritable folder).
Result<std::string> protect_for_user(std::string_view secret);

// Opens a text made by protect_for_user. Fails for another user's or
// computer's key, damaged text and anything that was not made by it.
Result<std::string> unprotect_for_user(std::string_view sealed);

}  // namespace cv::platform
