// lab-site: a small site of simulated devices for `make run`.
//
//   lab-site
//
// Makes the namespace lab of tests/lab (needs root) with a router, a NAS with
// a web console, a printer answering SSDP, a PC answering NetBIOS and a host
// that ignores ping; prints the name of the computer's namespace on the first
// line of standard output, then "ready", and serves until SIGINT, SIGTERM or
// the end of standard input. Everything is torn down on the way out.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/lab/probe_lab.h"

namespace {

constexpr const char* kPrefix = "10.77.0";
constexpr int kComputerOctet = 10;
constexpr int kRouterOctet = 1;
constexpr int kPollMs = 250;

volatile sig_atomic_t g_stop = 0;
void on_stop(int) { g_stop = 1; }

cv::Status add_devices(cv::lab::ProbeLab& lab) {
  using cv::lab::HostSpec;
  HostSpec router;
  router.octet = kRouterOctet;
  router.mac = "b8:27:eb:00:00:01";
  router.open_ports = {53};
  router.pages = {{80, "Router Login", "lighttpd", ""}};
  HostSpec nas;
  nas.octet = 20;
  nas.mac = "00:11:32:00:00:20";
  nas.open_ports = {445};
  nas.pages = {{5000, "DiskStation Manager", "nginx", ""}};
  HostSpec printer;
  printer.octet = 30;
  printer.mac = "30:05:5c:00:00:30";
  printer.open_ports = {631, 9100};
  printer.upnp = cv::lab::UpnpDescription{49152, "/rootDesc.xml", "Office Printer", "Brother", "HL-L2350DW"};
  HostSpec pc;
  pc.octet = 40;
  pc.mac = "3c:52:82:00:00:40";
  pc.open_ports = {445, 3389};
  pc.netbios = {{"OFFICE-PC", 0x00, false}, {"WORKGROUP", 0x00, true}};
  HostSpec quiet;
  quiet.octet = 50;
  quiet.mac = "02:00:00:00:00:50";
  quiet.ignore_ping = true;
  for (const auto* host : {&router, &nas, &printer, &pc, &quiet}) {
    if (auto s = lab.add_host(*host); !s) return s;
  }
  return {};
}

}  // namespace

int main() {
  if (!cv::lab::lab_permitted()) {
    std::fprintf(stderr, "lab-site: no network namespaces can be made here (needs root and the ip tool)\n");
    return 2;
  }
  auto lab = cv::lab::ProbeLab::create(kPrefix, kComputerOctet, kRouterOctet);
  if (!lab) {
    std::fprintf(stderr, "lab-site: %s\n", lab.message().c_str());
    return 1;
  }
  if (auto s = add_devices(**lab); !s) {
    std::fprintf(stderr, "lab-site: %s\n", s.message().c_str());
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::printf("%s\nready\n", (*lab)->computer_ns().c_str());
  std::fflush(stdout);
  // Standard input closing (the run script ending) also ends the site.
  pollfd in{STDIN_FILENO, POLLIN, 0};
  while (!g_stop) {
    int n = poll(&in, 1, kPollMs);
    if (n > 0) {
      char buf[64];
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
    }
  }
  return 0;
}
