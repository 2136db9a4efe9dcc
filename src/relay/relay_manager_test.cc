#include "relay/relay_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "diag/diag_state.h"
#include "relay/testing/relay_harness.h"

namespace cv::relay {
namespace {

using testing::RelayHarness;

std::string last_relay_log() {
  auto diag = diag::lock_diag_state();
  for (std::size_t i = diag->logs.size(); i > 0; --i) {
    const auto& e = diag->logs.at(i - 1);
    if (e.msg.starts_with("start site=")) return e.msg;
  }
  return "";
}

bool logged(std::string_view line) {
  auto diag = diag::lock_diag_state();
  for (std::size_t i = 0; i < diag->logs.size(); ++i) {
    if (diag->logs.at(i).msg == line) return true;
  }
  return false;
}

// Which parts of the saved enrollment a start carries over. The server is
// unreachable (port 1): only the start's own effects are looked at.
TEST(RelayManagerStart, CarriesOverOnlyWhatBelongsToTheSameServer) {
  const std::string saved_url = "http://127.0.0.1:1";
  struct Case {
    const char* name;
    std::string url;
    const char* enroll;
    const char* site;
    const char* device_id;
    const char* log;
  };
  const Case cases[] = {
      {"enroll, same server and site", saved_url, "cv_enr_x", "lab", "dev-7",
       "start site=lab url=http://127.0.0.1:1 has_enroll=true has_saved_tok=false"},
      {"enroll, other site", saved_url, "cv_enr_x", "other", "",
       "start site=other url=http://127.0.0.1:1 has_enroll=true has_saved_tok=false"},
      {"no enroll, same server", saved_url + "///", "  ", "ignored", "dev-7",
       "start site=ignored url=http://127.0.0.1:1 has_enroll=false has_saved_tok=true"},
      {"no enroll, other server", "http://127.0.0.1:2", "", "lab", "",
       "start site=lab url=http://127.0.0.1:2 has_enroll=false has_saved_tok=false"},
  };
  for (const auto& c : cases) {
    RelayHarness h(RelayConfig{saved_url, "dev-7", "cv_dev_saved", "lab", "Saved name"});
    auto status = h.manager().start(c.url, c.enroll, c.site, "");
    ASSERT_TRUE(status.ok()) << c.name;
    EXPECT_EQ(status->device_id, c.device_id) << c.name;
    EXPECT_EQ(status->device_name, platform::local_device_name()) << c.name;
    // The run may already have ended (no token): the start's own event says running.
    ASSERT_FALSE(h.events().empty()) << c.name;
    EXPECT_EQ(h.events().front()["running"], true) << c.name;
    EXPECT_EQ(last_relay_log(), c.log) << c.name;
  }
}

TEST(RelayManagerStart, BlankSiteIsHomeAndRefusesOtherSchemes) {
  RelayHarness h;
  auto status = h.manager().start("http://127.0.0.1:1", "cv_enr_x", "  ", "Desk");
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->site_id, "home");
  EXPECT_EQ(status->device_name, "Desk");
  const auto generation = h.manager().generation();
  for (const char* url : {"ftp://x", "relay.example.com", "HTTPS://x", ""}) {
    auto refused = h.manager().start(url, "cv_enr_x", "", "");
    ASSERT_FALSE(refused.ok()) << url;
    EXPECT_EQ(refused.message(), kServerUrlRefused);
  }
  EXPECT_EQ(h.manager().generation(), generation) << "a refused start changes nothing";
}

TEST(RelayManager, StopForgetsAndShutdownKeepsTheEnrollment) {
  const RelayConfig saved{"http://127.0.0.1:1", "dev-7", "cv_dev_saved", "", "PC"};
  {
    RelayHarness h(saved);
    EXPECT_EQ(h.manager().status().site_id, "home");
    h.manager().spawn_run(*load_relay_config(), "");
    EXPECT_EQ(h.manager().status().site_id, "") << "an auto-start copies the enrollment unchanged";
    const auto stopped = h.manager().stop_site_relay();
    EXPECT_FALSE(stopped.running);
    EXPECT_EQ(stopped.last_error, "");
    EXPECT_EQ(stopped.server_url, saved.server_url);
    EXPECT_EQ(stopped.device_id, "dev-7");
    EXPECT_FALSE(std::filesystem::exists(h.config_file()));
    EXPECT_TRUE(logged("Zorerov Idovi stopped by user"));
    EXPECT_EQ(h.manager().generation(), 2u);
  }
  {
    RelayHarness h(saved);
    // A run without a token ends at once, so no run of its own emits later.
    RelayConfig no_token = saved;
    no_token.device_token.clear();
    h.manager().spawn_run(no_token, "");
    // Its start and its end: two events, then it is gone.
    for (int i = 0; i < 400 && h.events().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(h.events().size(), 2u);
    ASSERT_FALSE(h.manager().status().running);
    const auto events_before = h.events().size();
    (void)h.manager().shutdown_for_exit();
    EXPECT_TRUE(std::filesystem::exists(h.config_file()));
    EXPECT_FALSE(h.manager().status().running);
    EXPECT_TRUE(logged("Zorerov Idovi shut down for app exit (preserving saved enrollment)"));
    EXPECT_EQ(h.events().size(), events_before) << "shutdown for exit emits nothing";
  }
}

TEST(RelayManager, GenerationGrowsByOnePerOperation) {
  RelayHarness h;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(h.manager().start("http://127.0.0.1:1", "", "", "").ok());
    (void)h.manager().stop_site_relay();
  }
  (void)h.manager().shutdown_for_exit();
  EXPECT_EQ(h.manager().generation(), 41u);
  EXPECT_FALSE(h.manager().status().running);
}

}  // namespace
}  // namespace cv::relay
