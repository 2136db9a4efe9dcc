// Desktop notifications: the seam, the desktop's notification service
// (freedesktop notifications over the session bus) and a recording fake.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/result.h"

namespace cv::platform {

// Title and body arrive markup-safe (the five XML entities and decimal
// character references, no control characters); the notifier hands them to
// the service as data, never as part of a script or a template.
struct Notification {
  std::string title;
  std::string body;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows the notification and waits for the service's answer. The error is
  // the service's own text (or why the bus could not be reached). Blocks.
  virtual Status show(const Notification& note) = 0;
};

// The session bus's org.freedesktop.Notifications service. Thread-safe.
Notifier& system_notifier();

// The text a reader sees of markup-safe text: the entities and character
// references turned back into their characters. For fields the service
// shows as plain text.
std::string markup_to_plain(std::string_view markup);

class FakeNotifier : public Notifier {
 public:
  Status show(const Notification& note) override;
  std::vector<Notification> shown() const;
  // Every later show() fails with this text (empty: they succeed).
  void fail_with(std::string error);

 private:
  mutable std::mutex mu_;
  std::vector<Notification> shown_;
  std::string error_;
};

}  // namespace cv::platform
