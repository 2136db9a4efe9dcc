#include "main/main_window.h"

namespace cv::shell {

std::shared_ptr<fw::Window> main_window(const fw::AppHandle& app) {
  auto window = app.window(kMainWindowLabel);
  if (window && window->is_closed()) return nullptr;
  return window;
}

}  // namespace cv::shell
