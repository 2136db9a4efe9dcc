// The network probes against a scripted network: what they send, to whom,
// and what they make of answers from the right and the wrong peers.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "lan/dns_ptr.h"
#include "lan/fake_replies.h"
#include "lan/name_lookup.h"
#include "lan/netbios_messages.h"
#include "lan/ssdp_discovery.h"
#include "lan/web_probe.h"
#include "platform/fake_network.h"

namespace cv::lan {
namespace {

using platform::Datagram;
using platform::FakeConnect;
using platform::FakeNetwork;
using platform::FakeTcpStream;
using platform::FakeUdpSend;
using platform::NetError;
using platform::NetErrorKind;
using platform::NetResult;
using platform::SocketAddress;
using platform::TcpStream;

SocketAddress at(const char* ip, std::uint16_t port) { return {*parse_ipv4(ip), port}; }

NetResult<std::unique_ptr<TcpStream>> stream(std::string reply, std::shared_ptr<std::string> sent = nullptr) {
  return std::unique_ptr<TcpStream>(new FakeTcpStream(std::move(reply), std::move(sent)));
}

NetError refused() { return NetError{NetErrorKind::kRefused, 111, "Connection refused (os error 111)"}; }

TEST(SsdpDiscovery, FetchesDescriptionsOnlyFromTheAnsweringHost) {
  FakeNetwork net;
  net.set_udp_responder([](const FakeUdpSend& s) -> std::vector<Datagram> {
    if (s.to != at("239.255.255.250", 1900)) return {};
    return {
        {"HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n", at("10.0.0.2", 1900)},
        {"HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.2:49152/rootDesc.xml\r\n\r\n", at("10.0.0.2", 1900)},
        {"HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.2:49152/other.xml\r\n\r\n", at("10.0.0.2", 1900)},
        // Points at another host: not followed.
        {"HTTP/1.1 200 OK\r\nLocation: http://10.0.0.50/victim\r\n\r\n", at("10.0.0.3", 1900)},
        {"HTTP/1.1 200 OK\r\nLocation: http://printer.lan/desc\r\n\r\n", at("10.0.0.4", 1900)},
        {"HTTP/1.1 200 OK\r\nLocation: http://10.0.0.5/empty.xml\r\n\r\n", at("10.0.0.5", 1900)},
    };
  });
  auto sent = std::make_shared<std::string>();
  net.set_connect_handler([&](const FakeConnect& c) -> NetResult<std::unique_ptr<TcpStream>> {
    if (c.to == at("10.0.0.2", 49152)) {
      return stream(
          "HTTP/1.0 200 OK\r\n\r\n<root><friendlyName>NAS &amp; Media</friendlyName>"
          "<manufacturer>Synology</manufacturer></root>",
          sent);
    }
    if (c.to == at("10.0.0.5", 80)) return stream("HTTP/1.0 200 OK\r\n\r\n<root/>");
    return refused();
  });
  auto found = ssdp_discover(net);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->at("10.0.0.2"), (UpnpInfo{"NAS & Media", "Synology", ""}));
  EXPECT_EQ(*sent,
            "GET /rootDesc.xml HTTP/1.0\r\nHost: 10.0.0.2:49152\r\nUser-Agent: corvantis-companion\r\n"
            "Connection: close\r\n\r\n");
  std::set<SocketAddress> asked;
  for (const auto& c : net.connects()) asked.insert(c.to);
  EXPECT_EQ(asked, (std::set<SocketAddress>{at("10.0.0.2", 49152), at("10.0.0.5", 80)}));
  const auto sends = net.udp_sends();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].data, build_msearch_request());
}

TEST(SsdpDiscovery, NobodyAnswers) {
  FakeNetwork net;
  auto found = ssdp_discover(net);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty());
  EXPECT_TRUE(net.connects().empty());
}

TEST(SsdpDiscovery, DescriptionReadStopsAtItsLimit) {
  FakeNetwork net;
  net.set_connect_handler([](const FakeConnect&) -> NetResult<std::unique_ptr<TcpStream>> {
    return stream("<modelName>M</modelName>" + std::string(100000, 'x') + "<friendlyName>late</friendlyName>");
  });
  auto got = fetch_upnp_descriptions(net, {{"10.0.0.2", "http://10.0.0.2/d.xml"}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, (UpnpInfo{"", "", "M"}));
}

TEST(NameLookup, AnswersCountOnlyFromThePeerAsked) {
  FakeNetwork net;
  const auto reply_for = fake_netbios_status_reply;
  net.set_udp_responder([&](const FakeUdpSend& s) -> std::vector<Datagram> {
    if (s.to == at("10.0.0.2", 137)) return {{reply_for(kNetbiosTransactionId, "PC2"), at("10.0.0.2", 137)}};
    if (s.to == at("10.0.0.3", 137)) return {{reply_for(kNetbiosTransactionId, "SPOOF"), at("10.0.0.66", 137)}};
    if (s.to == at("10.0.0.4", 137)) return {{reply_for(kNetbiosTransactionId, "PORT"), at("10.0.0.4", 1137)}};
    if (s.to == at("10.0.0.5", 137)) return {{reply_for(0x1111, "TXID"), at("10.0.0.5", 137)}};
    return {};
  });
  auto names = netbios_names_parallel(net, {"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6", "bogus"});
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (NamesByHost{{"10.0.0.2", "PC2"}}));
  for (const auto& s : net.udp_sends()) EXPECT_EQ(s.data.size(), kNetbiosQuerySize);
}

TEST(NameLookup, ReverseDnsAsksOnlyTheGivenServer) {
  FakeNetwork quiet;
  auto none = reverse_dns_parallel(quiet, {"10.0.0.2"}, "  ");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(quiet.udp_opened(), 0);

  FakeNetwork net;
  net.set_udp_responder([](const FakeUdpSend& s) -> std::vector<Datagram> {
    if (s.to != at("10.0.0.1", 53)) return {};
    const std::string r = fake_ptr_reply(s.data, "pc2");
    if (s.data.find("\x01"
                    "3\x01"
                    "0") != std::string::npos)
      return {{r, at("10.0.0.9", 53)}};
    return {{r, at("10.0.0.1", 53)}};
  });
  auto names = reverse_dns_parallel(net, {"10.0.0.2", "10.0.0.3", "fe80::1"}, " 10.0.0.1 ");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (NamesByHost{{"10.0.0.2", "pc2"}}));
  for (const auto& s : net.udp_sends()) EXPECT_EQ(s.to, at("10.0.0.1", 53));
  EXPECT_EQ(net.udp_sends().size(), 2u);
}

TEST(WebProbe, ConsolePageTitleAndServer) {
  struct Case {
    const char* what;
    std::set<std::uint16_t> open;
    bool page_answers;
    std::string reply;
    WebProbe expected;
  } cases[] = {
      {"80 and 443",
       {80, 443},
       true,
       "HTTP/1.1 200 OK\r\nServer: lighttpd\r\n\r\n<title>Router</title>",
       {{80, 443}, "Router", "lighttpd", 7, "http://10.0.0.9"}},
      {"page connect fails", {8123}, false, "", {{8123}, "", "", 7, "http://10.0.0.9:8123"}},
      {"secure only: nothing fetched",
       {8443},
       true,
       "<title>never</title>",
       {{8443}, "", "", 7, "https://10.0.0.9:8443"}},
      {"nothing open", {}, true, "", {{}, "", "", 7, ""}},
      {"empty reply", {80}, true, "", {{80}, "", "", 7, "http://10.0.0.9"}},
  };
  for (const auto& c : cases) {
    FakeNetwork net;
    int page_connects = 0;
    auto sent = std::make_shared<std::string>();
    net.set_connect_handler([&](const FakeConnect& a) -> NetResult<std::unique_ptr<TcpStream>> {
      if (!c.open.count(a.to.port)) return refused();
      if (a.timeout == kPageConnectTimeout) {
        ++page_connects;
        if (!c.page_answers) return NetError::timed_out();
        return stream(c.reply, sent);
      }
      return stream("");
    });
    WebProbeInput input{std::vector<std::uint16_t>(kWebProbePorts.begin(), kWebProbePorts.end()), "10.0.0.9", 7};
    EXPECT_EQ(probe_web_ui(net, input), c.expected) << c.what;
    if (c.page_answers && c.expected.admin_url.starts_with("http://")) {
      EXPECT_EQ(*sent, build_page_request("10.0.0.9")) << c.what;
    }
    EXPECT_LE(page_connects, 1) << c.what;
  }
}

}  // namespace
}  // namespace cv::lan
