// The texts by which operating-system failures and child exit statuses reach
// replies.
#pragma once

#include <cstdint>
#include <string>

namespace cv {

// "{system message} (os error {code})", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int code);

// The text of errno as it stands now.
std::string last_os_error_text();

// "exit code: 3", or "exit code: 0xc0000005" when the top bit of the 32-bit
// status is set.
std::string exit_status_text(std::uint32_t status);

}  // namespace cv
