// Pieces shared by the shell's tests.
#pragma once

#include <chrono>
#include <string>

#include "framework/app.h"
#include "main/network_watch.h"
#include "runtime/time.h"

namespace cv::shell {

// A network watcher that reads no real network and never reports: its one
// fingerprint stays the same and it sleeps for an hour between looks.
inline NetworkWatchSeams idle_network_watch(const fw::AppHandle&) {
  NetworkWatchSeams seams;
  seams.fingerprint = []() -> rt::Task<std::string> { co_return std::string("steady"); };
  seams.sleep = [](std::chrono::milliseconds) { return rt::sleep_for(std::chrono::hours(1)); };
  seams.emit = [](const std::string&) {};
  return seams;
}

}  // namespace cv::shell
