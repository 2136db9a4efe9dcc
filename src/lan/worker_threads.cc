#include "lan/worker_threads.h"

namespace cv::lan {

std::string spawn_failure_text(const std::system_error& e) {
  return std::string("failed to spawn thread: ") + e.what();
}

}  // namespace cv::lan
