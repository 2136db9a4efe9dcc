#include "platform/process.h"

#include <cerrno>

#include "common/error_text.h"

namespace cv::platform {

void FakeProcessRunner::set_handler(Handler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

std::vector<std::vector<std::string>> FakeProcessRunner::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::vector<ProcessOptions> FakeProcessRunner::call_options() const {
  std::lock_guard lock(mu_);
  return options_;
}

Result<ProcessOutput> FakeProcessRunner::run(const std::vector<std::string>& argv, const ProcessOptions& options) {
  Handler handler;
  {
    std::lock_guard lock(mu_);
    calls_.push_back(argv);
    options_.push_back(options);
    handler = handler_;
  }
  if (!handler) return make_error(os_error_text(ENOENT));
  return handler(argv);
}

}  // namespace cv::platform
