#include "lan/fingerprint.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/fake_network.h"

namespace cv::lan {
namespace {

using Ports = std::vector<std::uint16_t>;

TEST(Fingerprint, ReplyRules) {
  struct Case {
    const char* what;
    std::string addr, name, vendor;
    Ports open;
    std::string admin_url, out_vendor, suggestion_start;
    std::vector<std::string> services;
    std::string device_type;  // classified with the reply's vendor, not the given one
  } cases[] = {
      {"ssh before console",
       "10.0.0.5",
       "box",
       "",
       {22, 443},
       "https://10.0.0.5",
       "",
       "SSH is open",
       {"SSH", "HTTPS"},
       "linux-host"},
      {"randomized MAC and a HomePod name",
       "10.0.0.6",
       "Living Room HomePod",
       "Private / Randomized MAC",
       {},
       "",
       "Apple",
       "No common TCP",
       {},
       "apple-tv"},
      {"vendor differing from Unknown in case stands",
       "10.0.0.7",
       "sonos",
       "unknown",
       {},
       "",
       "unknown",
       "No common",
       {},
       "apple-tv"},
      {"Unknown is replaced", "10.0.0.7", "Sonos One", "Unknown", {}, "", "Sonos", "No common", {}, "apple-tv"},
      {"Apple-like with 5000 and 8080",
       "10.0.0.8",
       "",
       "Apple",
       {5000, 8080},
       "http://10.0.0.8:8080",
       "Apple",
       "Web admin",
       {"AirPlay", "HTTP-Alt"},
       "nas"},
      {"not Apple: 5001 before 5000",
       "10.0.0.9",
       "",
       "Synology",
       {5000, 5001},
       "https://10.0.0.9:5001",
       "Synology",
       "Web admin",
       {"DSM / API", "DSM HTTPS"},
       "nas"},
      {"7000 makes Apple and AirPlay twice",
       "10.0.0.10",
       "",
       "",
       {5000, 7000},
       "",
       "Apple",
       "Apple AirPlay",
       {"AirPlay", "AirPlay"},
       "apple-tv"},
      {"plex console path",
       "10.0.0.11",
       "",
       "",
       {32400},
       "http://10.0.0.11:32400/web",
       "",
       "Web admin",
       {"Plex"},
       "linux-host"},
      {"services only", "10.0.0.12", "", "", {53, 445}, "", "", "Detected active", {"DNS", "SMB"}, "nas"},
      {"nest name gives Google", "10.0.0.13", "Nest Hub", "", {}, "", "Google", "No common", {}, "network-device"},
      {"eero", "10.0.0.14", " EERO beacon ", "", {}, "", "eero", "No common", {}, "router"},
      // Given no vendor, the guessed "Apple" keeps SMB from making a NAS of it.
      {"guessed Apple with SMB",
       "10.0.0.15",
       "Office iMac",
       "",
       {445},
       "",
       "Apple",
       "Detected active",
       {"SMB"},
       "computer"},
  };
  for (const auto& c : cases) {
    const Json r = fingerprint_reply(c.addr, c.name, c.vendor, c.open);
    EXPECT_EQ(r["admin_url"], c.admin_url) << c.what;
    EXPECT_EQ(r["vendor"], c.out_vendor) << c.what;
    EXPECT_TRUE(r["suggestion"].get<std::string>().starts_with(c.suggestion_start)) << c.what << r["suggestion"];
    EXPECT_EQ(r["services"], Json(c.services)) << c.what;
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["ssh_open"], std::find(c.open.begin(), c.open.end(), 22) != c.open.end());
    EXPECT_EQ(r["device_type"], c.device_type) << c.what;
  }
}

TEST(Fingerprint, ProbesTheTrimmedLiteralAndKeepsTheTextsAsReceived) {
  platform::FakeNetwork net;
  const std::set<std::uint16_t> open = {443, 22};
  net.set_connect_handler(
      [&](const platform::FakeConnect& a) -> platform::NetResult<std::unique_ptr<platform::TcpStream>> {
        if (open.count(a.to.port)) return std::unique_ptr<platform::TcpStream>(new platform::FakeTcpStream());
        return platform::NetError{platform::NetErrorKind::kRefused, 111, "refused"};
      });
  const Json r = fingerprint_host(net, " 10.0.0.5 ", "", "");
  EXPECT_EQ(r["open_ports"], Json(Ports{22, 443}));
  EXPECT_EQ(r["addr"], " 10.0.0.5 ");
  EXPECT_EQ(r["label"], " 10.0.0.5 ");
  EXPECT_EQ(r["admin_url"], "https:// 10.0.0.5 ");
  EXPECT_EQ(net.connects().size(), kFingerprintPorts.size());
  for (const auto& c : net.connects()) EXPECT_EQ(c.timeout, kFingerprintConnectTimeout);

  platform::FakeNetwork untouched;
  const Json named = fingerprint_host(untouched, "printer.lan", "Office Printer", "");
  EXPECT_TRUE(untouched.connects().empty());
  EXPECT_EQ(named["open_ports"], Json::array());
  EXPECT_EQ(named["suggestion"],
            "No common TCP admin ports responded, which is normal for media streamers, smart plugs, and firewalled "
            "devices.");
  const std::string keys = json_compact(named);
  EXPECT_TRUE(keys.starts_with("{\"addr\":\"printer.lan\",\"admin_url\":\"\",\"device_type\":")) << keys;
}

}  // namespace
}  // namespace cv::lan
