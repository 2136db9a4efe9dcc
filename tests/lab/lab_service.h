// Services that lab hosts run: this test binary started again inside a
// host's namespace as "<binary> --lab-service <name> <args...>".
//
// A service prints "ready" on its own line once it serves, runs until it is
// sent SIGTERM or kLabServiceLifetime has passed, and returns an exit code.
// Register one with a file-scope LabServiceRegistrar in any source file of
// the lab test binary.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/lab/lab.h"

namespace cv::lab {

inline constexpr std::chrono::seconds kLabServiceLifetime{300};

using LabServiceMain = std::function<int(const std::vector<std::string>& args)>;

struct LabServiceRegistrar {
  LabServiceRegistrar(std::string name, LabServiceMain main);
};

// The LabService that runs service `name` of this binary with `args`.
LabService lab_service(const std::string& name, const std::vector<std::string>& args);

// True once SIGTERM arrived or the lifetime is over; services poll it.
bool lab_service_should_stop();
// Prints "ready" for the lab and flushes.
void lab_service_ready();

// The binary's main: runs a service when asked to, else the tests.
int lab_main(int argc, char** argv);

}  // namespace cv::lab
