#include "main/environment.h"

#include "main/main_window.h"

namespace cv::shell {

std::string dashboard_origin(const fw::AppHandle& app, std::string_view fallback) {
  auto window = main_window(app);
  if (!window) return std::string(fallback);
  auto url = window->url();
  if (!url) return std::string(fallback);
  return http_origin(*url).value_or(std::string(fallback));
}

}  // namespace cv::shell
