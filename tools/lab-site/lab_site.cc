// lab-site: a small site of simulated devices for `make run`.
//
//   lab-site [--wol-file PATH]
//
// Makes the namespace lab of tests/lab (needs root) with a router, a NAS with
// a web console, a printer answering SSDP, a PC answering NetBIOS and a host
// that ignores ping; prints the name of the program's namespace on the first
// line of standard output, then "ready", and keeps the lab until SIGINT,
// SIGTERM, SIGHUP (its terminal closed) or the end of standard input. Everything is torn down on the way
// out. The devices' responders are this binary again, in the lab's service
// mode ("lab-site --lab-service ..."), and end after the lab services'
// lifetime. With --wol-file the NAS also receives Wake-on-LAN packets (UDP
// port 9) and appends each one, in hexadecimal, as a line of PATH.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/lab/lab_service.h"
#include "tests/lab/probe_device.h"

namespace {

constexpr const char* kPrefix = "10.77.0";
constexpr std::uint8_t kProgramOctet = 10;
constexpr std::uint8_t kRouterOctet = 1;
constexpr int kPollMs = 250;

volatile sig_atomic_t g_stop = 0;
void on_stop(int) { g_stop = 1; }

std::vector<cv::lab::LabDevice> devices(const std::string& wol_file) {
  using cv::lab::LabDevice;
  LabDevice router;
  router.name = "router";
  router.octet = kRouterOctet;
  router.mac = "b8:27:eb:00:00:01";
  router.open_ports = {53};
  router.pages = {{80, "Router Login", "lighttpd", ""}};
  LabDevice nas;
  nas.name = "nas";
  nas.octet = 20;
  nas.mac = "00:11:32:00:00:20";
  nas.open_ports = {445};
  nas.pages = {{5000, "DiskStation Manager", "nginx", ""}};
  nas.wol_file = wol_file;
  LabDevice printer;
  printer.name = "printer";
  printer.octet = 30;
  printer.mac = "30:05:5c:00:00:30";
  printer.open_ports = {631, 9100};
  printer.upnp = cv::lab::UpnpDescription{49152, "/rootDesc.xml", "Office Printer", "Brother", "HL-L2350DW"};
  LabDevice pc;
  pc.name = "pc";
  pc.octet = 40;
  pc.mac = "3c:52:82:00:00:40";
  pc.open_ports = {445, 3389};
  pc.netbios = {{"OFFICE-PC", 0x00, false}, {"WORKGROUP", 0x00, true}};
  LabDevice quiet;
  quiet.name = "quiet";
  quiet.octet = 50;
  quiet.mac = "02:00:00:00:00:50";
  quiet.ignore_ping = true;
  return {router, nas, printer, pc, quiet};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--lab-service") return cv::lab::lab_main(argc, argv);
  std::string wol_file;
  if (argc == 3 && std::string(argv[1]) == "--wol-file") {
    wol_file = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: lab-site [--wol-file PATH]\n");
    return 2;
  }
  if (auto why = cv::lab::lab_unavailable_reason()) {
    std::fprintf(stderr, "lab-site: no lab can be made here: %s\n", why->c_str());
    return 2;
  }
  cv::lab::LabLayout spec;
  spec.prefix = kPrefix;
  spec.program_octet = kProgramOctet;
  spec.gateway_octet = kRouterOctet;
  spec.program_ping_sockets = true;
  for (const auto& device : devices(wol_file))
    spec.hosts.push_back(cv::lab::probe_lab_host(device, kPrefix, kProgramOctet));
  auto lab = cv::lab::Lab::create(spec);
  if (!lab) {
    std::fprintf(stderr, "lab-site: %s\n", lab.message().c_str());
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  std::printf("%s\nready\n", (*lab)->program_netns().c_str());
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
