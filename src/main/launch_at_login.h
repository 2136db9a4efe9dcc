// Adding and removing the sign-in autostart entry for the running program.
#pragma once

#include <filesystem>
#include <functional>

#include "common/result.h"
#include "platform/autostart.h"

namespace cv::shell {

struct AutostartSeam {
  platform::Autostart* store = nullptr;
  // The running program's file; its error text when it cannot be found.
  std::function<Result<std::filesystem::path>()> program_path;

  static AutostartSeam system();
};

// Lists the running program to start at sign-in (enabled) or removes that
// entry. Fails with the system's text when the program's own path cannot be
// found (nothing is changed then) or when the entry cannot be changed;
// removing an entry that does not exist succeeds.
Status apply_launch_at_login(bool enabled, const AutostartSeam& seam);

}  // namespace cv::shell
