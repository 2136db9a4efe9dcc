#include "tests/lab/probe_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "common/json.h"
#include "platform/process.h"
#include "tests/lab/lab_service.h"

namespace cv::lab {
namespace {

constexpr int kPollSliceMs = 50;
constexpr const char* kServiceName = "probe-device";
constexpr int kRequestWaitMs = 300;
constexpr std::size_t kRequestMaxBytes = 4096;
constexpr std::uint16_t kSsdpPort = 1900;
constexpr std::uint16_t kNetbiosPort = 137;
constexpr std::uint16_t kDnsPort = 53;
constexpr std::uint16_t kWolPort = 9;
constexpr int kCommandTimeoutMs = 20'000;

sockaddr_in inet(const std::string& ip, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  return a;
}

int bound_socket(int type, std::uint16_t port) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = inet("0.0.0.0", port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (type == SOCK_STREAM && listen(fd, 64) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string read_request(int fd) {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestWaitMs);
  while (got.find("\r\n\r\n") == std::string::npos && got.size() < kRequestMaxBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[1024];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

void send_all(int fd, const std::string& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    const ssize_t n = send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

std::string dns_name(const std::string& dotted) {
  std::string out;
  std::size_t start = 0;
  while (start < dotted.size()) {
    std::size_t dot = dotted.find('.', start);
    if (dot == std::string::npos) dot = dotted.size();
    out.push_back(static_cast<char>(dot - start));
    out += dotted.substr(start, dot - start);
    start = dot + 1;
  }
  out.push_back('\0');
  return out;
}

// The answer of a small authoritative server for in-addr.arpa names.
std::optional<std::string> dns_answer(const std::string& q, const std::map<std::string, std::string>& ptr) {
  if (q.size() < 17) return std::nullopt;
  std::vector<std::string> labels;
  std::size_t p = 12;
  while (p < q.size() && q[p] != 0) {
    const std::size_t len = static_cast<unsigned char>(q[p]);
    if (len > 63 || p + 1 + len > q.size()) return std::nullopt;
    labels.push_back(q.substr(p + 1, len));
    p += 1 + len;
  }
  if (p + 5 > q.size()) return std::nullopt;
  const std::string question = q.substr(12, p + 5 - 12);
  std::string address;
  if (labels.size() == 6 && labels[4] == "in-addr" && labels[5] == "arpa") {
    address = labels[3] + "." + labels[2] + "." + labels[1] + "." + labels[0];
  }
  auto it = ptr.find(address);
  std::string r = q.substr(0, 2) + be16(it == ptr.end() ? 0x8183 : 0x8180) + be16(1) + be16(it == ptr.end() ? 0 : 1) +
                  be16(0) + be16(0) + question;
  if (it != ptr.end()) {
    const std::string target = dns_name(it->second);
    r += std::string("\xC0\x0C", 2) + be16(12) + be16(1) + std::string("\x00\x00\x00\x3C", 4) +
         be16(static_cast<std::uint16_t>(target.size())) + target;
  }
  return r;
}

std::string netbios_answer(const std::string& q, const std::vector<NetbiosName>& names) {
  std::string r = q.substr(0, 2) + be16(0x8400) + be16(0) + be16(1) + be16(0) + be16(0);
  r += q.size() >= 46 ? q.substr(12, 34) : std::string(34, '\0');
  r += be16(0x21) + be16(1) + std::string(4, '\0');
  std::string data(1, static_cast<char>(names.size()));
  for (const auto& n : names) {
    std::string name = n.name;
    name.resize(15, ' ');
    data += name;
    data.push_back(static_cast<char>(n.suffix));
    data.push_back(static_cast<char>(n.group ? 0x84 : 0x04));
    data.push_back('\0');
  }
  data += std::string(46, '\0');  // statistics
  return r + be16(static_cast<std::uint16_t>(data.size())) + data;
}

std::string page_reply(const HttpPage& page) {
  std::string body = page.body;
  if (body.empty()) {
    body = "<html><head>" + (page.title.empty() ? std::string() : "<title>" + page.title + "</title>") +
           "</head><body>lab device</body></html>";
  }
  std::string r = "HTTP/1.1 200 OK\r\n";
  if (!page.server.empty()) r += "Server: " + page.server + "\r\n";
  r += "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return r + body;
}

std::string description_reply(const UpnpDescription& d) {
  const std::string body =
      "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
      "<friendlyName>" +
      d.friendly_name + "</friendlyName><manufacturer>" + d.manufacturer + "</manufacturer><modelName>" + d.model_name +
      "</modelName></device></root>";
  return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

Json device_json(const LabDevice& d, const std::string& program_ip) {
  Json j;
  j["program_ip"] = program_ip;
  j["open_ports"] = d.open_ports;
  j["pages"] = Json::array();
  for (const auto& p : d.pages)
    j["pages"].push_back({{"port", p.port}, {"title", p.title}, {"server", p.server}, {"body", p.body}});
  if (d.upnp) {
    j["upnp"] = {{"port", d.upnp->port},
                 {"path", d.upnp->path},
                 {"friendly_name", d.upnp->friendly_name},
                 {"manufacturer", d.upnp->manufacturer},
                 {"model_name", d.upnp->model_name}};
  }
  if (d.ssdp_location) j["ssdp_location"] = *d.ssdp_location;
  j["netbios"] = Json::array();
  for (const auto& n : d.netbios) j["netbios"].push_back({{"name", n.name}, {"suffix", n.suffix}, {"group", n.group}});
  j["ptr"] = d.ptr_records;
  j["firewalled"] = d.firewalled;
  j["wol_file"] = d.wol_file;
  return j;
}

LabDevice device_from_json(const Json& j, std::string& program_ip) {
  LabDevice d;
  program_ip = j.at("program_ip").get<std::string>();
  d.open_ports = j.at("open_ports").get<std::vector<std::uint16_t>>();
  for (const auto& p : j.at("pages")) {
    d.pages.push_back({p.at("port").get<std::uint16_t>(), p.at("title").get<std::string>(),
                       p.at("server").get<std::string>(), p.at("body").get<std::string>()});
  }
  if (j.contains("upnp")) {
    const Json& u = j.at("upnp");
    d.upnp = UpnpDescription{u.at("port").get<std::uint16_t>(), u.at("path").get<std::string>(),
                             u.at("friendly_name").get<std::string>(), u.at("manufacturer").get<std::string>(),
                             u.at("model_name").get<std::string>()};
  }
  if (j.contains("ssdp_location")) d.ssdp_location = j.at("ssdp_location").get<std::string>();
  for (const auto& n : j.at("netbios")) {
    d.netbios.push_back(
        {n.at("name").get<std::string>(), n.at("suffix").get<std::uint8_t>(), n.at("group").get<bool>()});
  }
  d.ptr_records = j.at("ptr").get<std::map<std::string, std::string>>();
  d.firewalled = j.at("firewalled").get<bool>();
  d.wol_file = j.at("wol_file").get<std::string>();
  return d;
}

// The service: args are the device's JSON and its own address.
int probe_device_main(const std::vector<std::string>& args) {
  if (args.size() != 2) return 2;
  auto parsed = parse_lenient(args[0]);
  if (!parsed) return 2;
  std::string program_ip;
  const LabDevice s = device_from_json(*parsed, program_ip);
  const std::string own_ip = args[1];
  if (s.firewalled) {
    platform::ProcessOptions options;
    options.timeout = std::chrono::milliseconds(kCommandTimeoutMs);
    auto r = platform::system_process_runner().run({"ip", "route", "add", "blackhole", program_ip + "/32"}, options);
    if (!r || !r->success()) return 3;
  }
  struct Service {
    int fd;
    std::function<void(int)> on_ready;
  };
  std::vector<Service> services;
  bool failed = false;
  auto tcp = [&](std::uint16_t port, std::function<void(int)> serve) {
    const int fd = bound_socket(SOCK_STREAM, port);
    if (fd < 0) {
      failed = true;
      return;
    }
    services.push_back({fd, [serve](int lfd) {
                          const int c = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
                          if (c < 0) return;
                          serve(c);
                          close(c);
                        }});
  };
  auto udp = [&](std::uint16_t port, std::function<std::optional<std::string>(const std::string&)> answer) {
    const int fd = bound_socket(SOCK_DGRAM, port);
    if (fd < 0) {
      failed = true;
      return -1;
    }
    services.push_back({fd, [answer](int ufd) {
                          char buf[2048];
                          sockaddr_in from{};
                          socklen_t len = sizeof from;
                          const ssize_t n = recvfrom(ufd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
                          if (n < 0) return;
                          if (auto r = answer(std::string(buf, static_cast<std::size_t>(n)))) {
                            sendto(ufd, r->data(), r->size(), 0, reinterpret_cast<sockaddr*>(&from), len);
                          }
                        }});
    return fd;
  };
  for (std::uint16_t port : s.open_ports) tcp(port, [](int) {});
  for (const HttpPage& page : s.pages) {
    tcp(page.port, [page](int c) {
      read_request(c);
      send_all(c, page_reply(page));
    });
  }
  std::optional<std::string> location = s.ssdp_location;
  if (s.upnp) {
    const UpnpDescription d = *s.upnp;
    location = "http://" + own_ip + ":" + std::to_string(d.port) + d.path;
    tcp(d.port, [d](int c) {
      read_request(c);
      send_all(c, description_reply(d));
    });
  }
  if (location) {
    const std::string answer =
        "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nST: upnp:rootdevice\r\nUSN: uuid:lab-" + own_ip +
        "::upnp:rootdevice\r\nLOCATION: " + *location + "\r\n\r\n";
    const int fd = udp(kSsdpPort, [answer](const std::string& q) -> std::optional<std::string> {
      if (q.rfind("M-SEARCH", 0) != 0) return std::nullopt;
      return answer;
    });
    if (fd >= 0) {
      ip_mreq m{};
      inet_pton(AF_INET, "239.255.255.250", &m.imr_multiaddr);
      inet_pton(AF_INET, own_ip.c_str(), &m.imr_interface);
      if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) failed = true;
    }
  }
  if (!s.netbios.empty()) {
    const auto names = s.netbios;
    udp(kNetbiosPort, [names](const std::string& q) -> std::optional<std::string> {
      if (q.size() < 12) return std::nullopt;
      return netbios_answer(q, names);
    });
  }
  if (!s.ptr_records.empty()) {
    const auto records = s.ptr_records;
    udp(kDnsPort, [records](const std::string& q) { return dns_answer(q, records); });
  }
  if (!s.wol_file.empty()) {
    const std::string file = s.wol_file;
    udp(kWolPort, [file](const std::string& d) -> std::optional<std::string> {
      std::ofstream(file, std::ios::app) << hex_bytes(d) << "\n";
      return std::nullopt;
    });
  }
  if (failed) return 4;
  lab_service_ready();
  std::vector<pollfd> fds;
  for (const auto& svc : services) fds.push_back({svc.fd, POLLIN, 0});
  while (!lab_service_should_stop()) {
    if (poll(fds.data(), fds.size(), kPollSliceMs) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents & POLLIN) services[i].on_ready(fds[i].fd);
    }
  }
  for (const auto& svc : services) close(svc.fd);
  return 0;
}

const LabServiceRegistrar kProbeDevice(kServiceName, probe_device_main);

}  // namespace

std::string hex_bytes(const std::string& bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
  }
  return out;
}

LabHost probe_lab_host(const LabDevice& device, const std::string& lab_prefix, std::uint8_t program_octet) {
  LabHost host;
  host.name = device.name.empty() ? "device" + std::to_string(device.octet) : device.name;
  host.octet = device.octet;
  if (device.mac.empty()) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:00:00:01:%02x", device.octet);
    host.mac = mac;
  } else {
    host.mac = device.mac;
  }
  host.answers_icmp = !device.ignore_ping && !device.firewalled;
  const std::string own_ip = lab_prefix + "." + std::to_string(device.octet);
  const std::string program_ip = lab_prefix + "." + std::to_string(program_octet);
  host.services = {lab_service(kServiceName, {json_compact(device_json(device, program_ip)), own_ip})};
  return host;
}

bool inside_lab_namespace(const char* env) {
  const char* name = std::getenv(env);
  if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr) return false;
  struct stat self {};
  struct stat lab {};
  if (stat("/proc/self/ns/net", &self) != 0) return false;
  if (stat((std::string("/run/netns/") + name).c_str(), &lab) != 0) return false;
  return self.st_ino == lab.st_ino && self.st_dev == lab.st_dev;
}

}  // namespace cv::lab
