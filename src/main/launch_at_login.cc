#include "main/launch_at_login.h"

namespace cv::shell {

AutostartSeam AutostartSeam::system() {
  return {&platform::system_autostart(), [] { return platform::current_program_path(); }};
}

Status apply_launch_at_login(bool enabled, const AutostartSeam& seam) {
  // The path is looked up for removal too: without it the program cannot
  // tell which entry is its own.
  auto program = seam.program_path();
  if (!program) return program.error();
  // A failed change is reported: the caller keeps the old preference and the
  // old check mark rather than claim an entry that is not there.
  return enabled ? seam.store->add(*program) : seam.store->remove();
}

}  // namespace cv::shell
