// Simulated devices for the LAN probe tests and the scan benchmark: a lab
// host (lab.h) that runs the "probe-device" service, which answers SSDP
// searches, serves UPnP descriptions and web consoles, answers NetBIOS
// node-status and DNS PTR queries, accepts or refuses TCP ports, records
// Wake-on-LAN datagrams, or drops every reply to look firewalled.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/lab/lab.h"

namespace cv::lab {

struct HttpPage {
  std::uint16_t port = 80;
  std::string title;   // <title> of the page; empty: no title element
  std::string server;  // Server header; empty: none
  std::string body;    // served as it stands instead of a page when set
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

struct LabDevice {
  std::string name;                          // role, for messages
  std::uint8_t octet = 0;                    // last octet of its address
  std::string mac;                           // empty: 02:00:00:00:01:<octet> (the lab program has 02:00:00:00:00:0a)
  std::vector<std::uint16_t> open_ports;     // accept and close
  std::vector<HttpPage> pages;               // web consoles
  std::optional<UpnpDescription> upnp;       // SSDP answer and its description server
  std::optional<std::string> ssdp_location;  // SSDP answer with this LOCATION, nothing served
  std::vector<NetbiosName> netbios;          // node-status answer
  std::map<std::string, std::string> ptr_records;  // DNS server: address -> PTR name
  bool ignore_ping = false;                        // no ICMP echo replies
  bool firewalled = false;                         // every reply to the program is dropped
  std::string wol_file;                            // appends each UDP port 9 datagram (hex) as a line
};

// The lab host that runs `device`; `lab_prefix` and `program_octet` are
// those of the lab it joins.
LabHost probe_lab_host(const LabDevice& device, const std::string& lab_prefix, std::uint8_t program_octet);

// True only when this process runs inside the lab namespace named by the
// environment value `env` (so that nothing ever scans outside a lab).
bool inside_lab_namespace(const char* env);

// Lowercase hex of bytes, as the Wake-on-LAN record stores them.
std::string hex_bytes(const std::string& bytes);

}  // namespace cv::lab
