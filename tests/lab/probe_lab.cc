#include "tests/lab/probe_lab.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>

#include "platform/process.h"

namespace cv::lab {
namespace {

constexpr int kPollSliceMs = 50;
constexpr int kRequestWaitMs = 300;
constexpr std::size_t kRequestMaxBytes = 4096;
constexpr std::uint16_t kSsdpPort = 1900;
constexpr std::uint16_t kNetbiosPort = 137;
constexpr std::uint16_t kDnsPort = 53;
constexpr std::uint16_t kWolPort = 9;
constexpr int kCommandTimeoutMs = 20'000;

Status run(const std::vector<std::string>& argv) {
  platform::ProcessOptions options;
  options.timeout = std::chrono::milliseconds(kCommandTimeoutMs);
  auto r = platform::system_process_runner().run(argv, options);
  if (!r) return make_error(argv[0] + ": " + r.message());
  if (!r->success()) {
    std::string line;
    for (const auto& a : argv) line += a + " ";
    return make_error(line + "failed: " + r->err);
  }
  return {};
}

int enter_namespace(const std::string& ns) {
  const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int rc = setns(fd, CLONE_NEWNET);
  close(fd);
  return rc;
}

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
  std::string r = q.substr(0, 2) + be16(it == ptr.end() ? 0x8183 : 0x8180) + be16(1) +
                  be16(it == ptr.end() ? 0 : 1) + be16(0) + be16(0) + question;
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
  const std::string body = "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
                           "<friendlyName>" + d.friendly_name + "</friendlyName><manufacturer>" + d.manufacturer +
                           "</manufacturer><modelName>" + d.model_name + "</modelName></device></root>";
  return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

struct ProbeLab::Host {
  HostSpec spec;
  std::string ns;
  std::string address;
  std::thread thread;
  mutable std::mutex mu;
  std::vector<std::string> wol;
};

bool lab_permitted() { return geteuid() == 0 && access("/usr/sbin/ip", X_OK) == 0; }

ProbeLab::ProbeLab(std::string prefix, std::string ns_prefix)
    : prefix_(std::move(prefix)), ns_prefix_(std::move(ns_prefix)) {}

Status ProbeLab::ip(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

Result<std::unique_ptr<ProbeLab>> ProbeLab::create(const std::string& prefix, int own_octet, int gateway_octet) {
  if (!lab_permitted()) return make_error("network namespaces need root and the ip tool");
  std::unique_ptr<ProbeLab> lab(new ProbeLab(prefix, "cvl2-" + std::to_string(getpid()) + "-"));
  lab->own_octet_ = own_octet;
  const std::string pc = lab->computer_ns();
  if (auto s = lab->ip({"netns", "add", pc}); !s) return s.error();
  lab->namespaces_.push_back(pc);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-n", pc, "link", "set", "lo", "up"},
           {"-n", pc, "link", "add", "br0", "type", "bridge", "mcast_snooping", "0"},
           {"-n", pc, "addr", "add", lab->address(own_octet) + "/24", "dev", "br0"},
           {"-n", pc, "link", "set", "br0", "up"}}) {
    if (auto s = lab->ip(args); !s) return s.error();
  }
  if (gateway_octet != 0) {
    if (auto s = lab->ip({"-n", pc, "route", "add", "default", "via", lab->address(gateway_octet)}); !s) {
      return s.error();
    }
  }
  return lab;
}

Status ProbeLab::add_host(const HostSpec& spec) {
  auto host = std::make_unique<Host>();
  host->spec = spec;
  host->ns = ns_prefix_ + "h" + std::to_string(spec.octet);
  host->address = address(spec.octet);
  const std::string veth = "vh" + std::to_string(spec.octet);
  const std::string pc = computer_ns();
  if (auto s = ip({"netns", "add", host->ns}); !s) return s;
  namespaces_.push_back(host->ns);
  std::vector<std::vector<std::string>> steps = {
      {"-n", pc, "link", "add", veth, "type", "veth", "peer", "name", "eth0", "netns", host->ns},
      {"-n", pc, "link", "set", veth, "master", "br0", "up"},
      {"-n", host->ns, "link", "set", "lo", "up"},
  };
  if (!spec.mac.empty()) steps.push_back({"-n", host->ns, "link", "set", "eth0", "address", spec.mac});
  steps.push_back({"-n", host->ns, "addr", "add", host->address + "/24", "dev", "eth0"});
  steps.push_back({"-n", host->ns, "link", "set", "eth0", "up"});
  // Replies to the computer vanish: the host looks firewalled, though the
  // kernel still answers ARP.
  if (spec.firewalled) steps.push_back({"-n", host->ns, "route", "add", "blackhole", address(own_octet_) + "/32"});
  for (const auto& args : steps) {
    if (auto s = ip(args); !s) return s;
  }
  if (spec.ignore_ping) {
    if (auto s = run({"ip", "netns", "exec", host->ns, "sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"}); !s) {
      return s;
    }
  }
  Host* h = host.get();
  std::promise<bool> ready;
  std::future<bool> started = ready.get_future();
  host->thread = std::thread([this, h, ready = std::move(ready)]() mutable {
    if (enter_namespace(h->ns) != 0) {
      ready.set_value(false);
      return;
    }
    struct Service {
      int fd;
      std::function<void(int)> on_ready;
    };
    std::vector<Service> services;
    auto tcp = [&](std::uint16_t port, std::function<void(int)> serve) {
      const int fd = bound_socket(SOCK_STREAM, port);
      if (fd < 0) return;
      services.push_back({fd, [serve](int lfd) {
                            const int c = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
                            if (c < 0) return;
                            serve(c);
                            close(c);
                          }});
    };
    auto udp = [&](std::uint16_t port, std::function<std::optional<std::string>(const std::string&)> answer) {
      const int fd = bound_socket(SOCK_DGRAM, port);
      if (fd < 0) return -1;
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
    const HostSpec& s = h->spec;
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
      location = "http://" + h->address + ":" + std::to_string(d.port) + d.path;
      tcp(d.port, [d](int c) {
        read_request(c);
        send_all(c, description_reply(d));
      });
    }
    if (location) {
      const std::string answer = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nST: upnp:rootdevice\r\nUSN: uuid:lab-" +
                                 std::to_string(s.octet) + "::upnp:rootdevice\r\nLOCATION: " + *location + "\r\n\r\n";
      const int fd = udp(kSsdpPort, [answer](const std::string& q) -> std::optional<std::string> {
        if (q.rfind("M-SEARCH", 0) != 0) return std::nullopt;
        return answer;
      });
      if (fd >= 0) {
        ip_mreq m{};
        inet_pton(AF_INET, "239.255.255.250", &m.imr_multiaddr);
        inet_pton(AF_INET, h->address.c_str(), &m.imr_interface);
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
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
    if (s.wol_receiver) {
      udp(kWolPort, [h](const std::string& d) -> std::optional<std::string> {
        std::lock_guard lock(h->mu);
        h->wol.push_back(d);
        return std::nullopt;
      });
    }
    std::vector<pollfd> fds;
    for (const auto& svc : services) fds.push_back({svc.fd, POLLIN, 0});
    ready.set_value(true);
    while (!stop_.load()) {
      if (poll(fds.data(), fds.size(), kPollSliceMs) <= 0) continue;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents & POLLIN) services[i].on_ready(fds[i].fd);
      }
    }
    for (const auto& svc : services) close(svc.fd);
  });
  hosts_.push_back(std::move(host));
  if (!started.get()) return make_error("cannot enter " + h->ns);
  return {};
}

Status ProbeLab::enter_computer() {
  if (saved_ns_fd_ < 0) saved_ns_fd_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  if (enter_namespace(computer_ns()) != 0) return make_error("cannot enter " + computer_ns() + ": " + std::strerror(errno));
  return {};
}

void ProbeLab::leave_computer() {
  if (saved_ns_fd_ >= 0) setns(saved_ns_fd_, CLONE_NEWNET);
}

std::vector<std::string> ProbeLab::wol_datagrams(int octet) const {
  for (const auto& h : hosts_) {
    if (h->spec.octet == octet) {
      std::lock_guard lock(h->mu);
      return h->wol;
    }
  }
  return {};
}

Result<std::string> ProbeLab::run_in_computer(const std::vector<std::string>& argv, int timeout_ms) const {
  std::vector<std::string> full = {"ip", "netns", "exec", computer_ns()};
  full.insert(full.end(), argv.begin(), argv.end());
  platform::ProcessOptions options;
  options.timeout = std::chrono::milliseconds(timeout_ms);
  auto r = platform::system_process_runner().run(full, options);
  if (!r) return r.error();
  return r->out;
}

ProbeLab::~ProbeLab() {
  stop_ = true;
  for (auto& h : hosts_) {
    if (h->thread.joinable()) h->thread.join();
  }
  leave_computer();
  if (saved_ns_fd_ >= 0) close(saved_ns_fd_);
  for (auto it = namespaces_.rbegin(); it != namespaces_.rend(); ++it) (void)ip({"netns", "del", *it});
}

}  // namespace cv::lab
