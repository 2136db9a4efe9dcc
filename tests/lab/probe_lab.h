// A network-namespace lab with simulated devices for the LAN probe tests
// and the scan benchmark.
//
// The lab is one "computer" namespace holding a bridge with the computer's
// address, and one namespace per simulated host, joined to the bridge by a
// veth pair. Devices are served by threads of the calling process that
// enter their host's namespace before they open sockets, so every packet
// stays inside the lab. enter_computer() moves the calling (main) thread
// into the computer's namespace; do it before any thread is started, so that
// every later thread and /proc/self/net belong to the lab too.
//
// Needs root (network namespaces); ProbeLab::create says why it cannot be
// made, and callers skip. Everything is torn down by the destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"

namespace cv::lab {

// What one simulated host runs.
struct HttpPage {
  std::uint16_t port = 80;
  std::string title;        // <title> of the page; empty: no title element
  std::string server;       // Server header; empty: none
  std::string body;         // served as it stands instead of a page when set
};

struct UpnpDescription {
  std::uint16_t port = 49152;
  std::string path = "/rootDesc.xml";
  std::string friendly_name, manufacturer, model_name;
};

struct NetbiosName {
  std::string name;
  std::uint8_t suffix = 0x00;
  bool group = false;
};

struct HostSpec {
  int octet = 0;                                     // last octet of the host's address
  std::vector<std::uint16_t> open_ports;             // plain listeners that accept and close
  std::vector<HttpPage> pages;                       // web consoles
  std::optional<UpnpDescription> upnp;               // SSDP answer with a description server
  std::optional<std::string> ssdp_location;          // SSDP answer with this LOCATION, nothing served
  std::vector<NetbiosName> netbios;                  // node-status answer
  std::map<std::string, std::string> ptr_records;    // DNS server: address -> PTR name
  bool ignore_ping = false;                          // no ICMP echo replies
  bool firewalled = false;                           // answers nothing but ARP
  std::string mac;                                   // fixed MAC (aa:bb:...), else random
  bool wol_receiver = false;                         // records datagrams to UDP port 9
};

class ProbeLab {
 public:
  // A lab on `prefix`.0/24 (e.g. "10.77.0"), the computer at `own_octet`,
  // the default route through `gateway_octet` (a host to add, or 0 for no
  // default route: then the lab has no gateway).
  static Result<std::unique_ptr<ProbeLab>> create(const std::string& prefix, int own_octet, int gateway_octet);
  ~ProbeLab();
  ProbeLab(const ProbeLab&) = delete;
  ProbeLab& operator=(const ProbeLab&) = delete;

  Status add_host(const HostSpec& spec);
  // Moves the calling thread into the computer's namespace (and back).
  Status enter_computer();
  void leave_computer();

  std::string address(int octet) const { return prefix_ + "." + std::to_string(octet); }
  std::string computer_ns() const { return ns_prefix_ + "pc"; }
  std::string bridge() const { return "br0"; }
  // The datagrams a wol_receiver host got so far.
  std::vector<std::string> wol_datagrams(int octet) const;

  // Runs a command line inside the computer's namespace and returns its
  // standard output (for the benchmark's peers).
  Result<std::string> run_in_computer(const std::vector<std::string>& argv, int timeout_ms) const;

 private:
  ProbeLab(std::string prefix, std::string ns_prefix);
  Status ip(const std::vector<std::string>& args) const;

  struct Host;
  std::string prefix_;
  std::string ns_prefix_;
  int own_octet_ = 0;
  std::vector<std::unique_ptr<Host>> hosts_;
  std::vector<std::string> namespaces_;
  std::atomic<bool> stop_{false};
  int saved_ns_fd_ = -1;
};

// True when this process may make network namespaces.
bool lab_permitted();

}  // namespace cv::lab
