#include "platform/thread.h"

#include <pthread.h>

#include <memory>
#include <string>

#include "common/error_text.h"

namespace cv::platform {
namespace {

// The kernel keeps 15 bytes of a thread's name.
constexpr std::size_t kMaxThreadName = 15;

struct Start {
  std::function<void()> body;
  std::string name;
};

void* trampoline(void* arg) {
  auto* start = static_cast<Start*>(arg);
  pthread_setname_np(pthread_self(), start->name.c_str());
  start->body();
  return nullptr;
}

}  // namespace

Status run_on_thread_and_join(std::string_view name, std::size_t stack_bytes, std::function<void()> body) {
  Start start{std::move(body), std::string(name.substr(0, kMaxThreadName))};
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return Error(os_error_text(rc));
  std::unique_ptr<pthread_attr_t, int (*)(pthread_attr_t*)> guard(&attr, pthread_attr_destroy);
  if (int rc = pthread_attr_setstacksize(&attr, stack_bytes); rc != 0) return Error(os_error_text(rc));
  pthread_t thread;
  if (int rc = pthread_create(&thread, &attr, trampoline, &start); rc != 0) return Error(os_error_text(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace cv::platform
