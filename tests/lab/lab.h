// A lab network for tests: hosts in network namespaces on one bridge, in a
// private /24 that exists only inside them, plus a namespace for the program
// under test with a default route, so that everything the program scans is
// made by the test.
//
// Every namespace of a lab is named "cvlab-<pid>-<n>-<role>"; the bridge
// lives in its own namespace, so nothing changes in the machine's own
// network. The destructor kills the lab's services and deletes its
// namespaces; services also die with the process that started them, and
// namespaces left behind by a crashed run (their pid is gone) are deleted by
// the next Lab::create. Needs root (CAP_SYS_ADMIN, CAP_NET_ADMIN).
//
// To add a responder, give a host a LabService: an argument vector started
// inside the host's namespace (typically this test binary in a service mode,
// see lab_service.h) and ended with the lab.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/process.h"

namespace cv::lab {

struct LabService {
  std::vector<std::string> argv;
  // Wait until the service prints a line "ready" on its standard output.
  // The lab reads nothing after that line: a program that is not a lab
  // service (lab_service.h) must not write to standard output once ready.
  bool wait_ready = true;
};

struct LabHost {
  std::string name;          // short role name, for messages
  std::uint8_t octet = 0;    // last octet of its address in the lab /24
  std::string mac;           // "b8:27:eb:00:00:14"
  bool answers_icmp = true;  // false: answers ARP only (echo requests ignored)
  std::vector<LabService> services;
};

struct LabLayout {
  std::string prefix = "10.77.0";  // a.b.c of the lab /24
  std::uint8_t program_octet = 10;
  std::uint8_t gateway_octet = 1;  // the program's default route; need not be a host
  std::string program_mac = "02:00:00:00:00:0a";
  // Extra routes of the program's namespace, each the arguments after
  // "ip route add" (e.g. {"prohibit", "10.77.0.2/32"}).
  std::vector<std::vector<std::string>> program_routes;
  // Let every group open the kernel's datagram ping sockets in the program's
  // namespace (net.ipv4.ping_group_range); otherwise only raw sockets work.
  bool program_ping_sockets = false;
  std::vector<LabHost> hosts;
};

// Why no lab can be made here (not root, no "ip", namespaces refused), or
// nothing when it can.
std::optional<std::string> lab_unavailable_reason();

class Lab {
 public:
  static Result<std::unique_ptr<Lab>> create(LabLayout layout);
  ~Lab();
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;

  const LabLayout& layout() const { return layout_; }
  const std::string& program_netns() const { return program_ns_; }
  std::string program_ip() const;
  std::string host_ip(const LabHost& host) const;
  std::string gateway_ip() const;

  // Runs argv inside the program's namespace and waits (at most `timeout`).
  Result<platform::ProcessOutput> run_in_program_ns(const std::vector<std::string>& argv,
                                                    std::chrono::milliseconds timeout) const;

 private:
  explicit Lab(LabLayout layout);
  Status build();
  Status start_service(const std::string& ns, const LabService& service);
  void tear_down();

  LabLayout layout_;
  std::string base_;  // "cvlab-<pid>-<n>"
  std::string switch_ns_;
  std::string program_ns_;
  std::vector<std::string> namespaces_;  // every one made, for tear-down
  std::vector<pid_t> services_;
};

// Path of the running executable (for services that are this binary).
std::string self_executable();

}  // namespace cv::lab
