#include "common/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace cv {

void fatal_error(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace cv
