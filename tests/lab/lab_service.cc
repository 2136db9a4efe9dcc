#include "tests/lab/lab_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>

namespace cv::lab {

namespace {

std::map<std::string, LabServiceMain>& registry() {
  static std::map<std::string, LabServiceMain> services;
  return services;
}

volatile std::sig_atomic_t g_stop = 0;
std::chrono::steady_clock::time_point g_started;

void on_term(int) { g_stop = 1; }

constexpr int kPollSliceMs = 100;

// Accepts connections on every given TCP port and closes them at once.
int tcp_listen_main(const std::vector<std::string>& args) {
  std::vector<int> fds;
  for (const std::string& a : args) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(std::stoi(a)));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
      std::perror("tcp-listen");
      return 1;
    }
    fds.push_back(fd);
  }
  lab_service_ready();
  std::vector<pollfd> polls;
  for (int fd : fds) polls.push_back(pollfd{fd, POLLIN, 0});
  while (!lab_service_should_stop()) {
    if (::poll(polls.data(), polls.size(), kPollSliceMs) <= 0) continue;
    for (const pollfd& p : polls) {
      if ((p.revents & POLLIN) == 0) continue;
      const int c = ::accept(p.fd, nullptr, nullptr);
      if (c < 0) continue;
      ::close(c);
      std::printf("tcp-listen: accepted a connection\n");
      std::fflush(stdout);
    }
  }
  for (int fd : fds) ::close(fd);
  return 0;
}

const LabServiceRegistrar kTcpListen("tcp-listen", tcp_listen_main);

}  // namespace

LabServiceRegistrar::LabServiceRegistrar(std::string name, LabServiceMain main) {
  registry()[std::move(name)] = std::move(main);
}

LabService lab_service(const std::string& name, const std::vector<std::string>& args) {
  LabService s;
  s.argv = {self_executable(), "--lab-service", name};
  s.argv.insert(s.argv.end(), args.begin(), args.end());
  return s;
}

bool lab_service_should_stop() {
  return g_stop != 0 || std::chrono::steady_clock::now() - g_started > kLabServiceLifetime;
}

void lab_service_ready() {
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  // The lab stops reading once it saw "ready"; what the service prints later
  // goes to the test's standard error instead of a pipe nobody reads
  // (whose writes would end the service with SIGPIPE).
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

int lab_main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--lab-service") {
    const auto it = registry().find(argv[2]);
    if (it == registry().end()) {
      std::fprintf(stderr, "no lab service %s\n", argv[2]);
      return 2;
    }
    g_started = std::chrono::steady_clock::now();
    std::signal(SIGTERM, on_term);
    return it->second(std::vector<std::string>(argv + 3, argv + argc));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace cv::lab
