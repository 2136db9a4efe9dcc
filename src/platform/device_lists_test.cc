#include "platform/linux/device_lists.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/json.h"

namespace cv::platform {
namespace {

namespace fs = std::filesystem;

class SysfsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("cv-sysfs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                     "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "bus/usb/devices");
    fs::create_directories(root_ / "class/tty");
  }
  void TearDown() override { fs::remove_all(root_); }

  void device(const std::string& name, std::map<std::string, std::string> attrs) {
    const fs::path dir = root_ / "bus/usb/devices" / name;
    fs::create_directories(dir);
    for (const auto& [k, v] : attrs) std::ofstream(dir / k) << v << "\n";
  }

  fs::path root_;
};

TEST_F(SysfsTree, NoDevicesIsNoOutput) { EXPECT_EQ(usb_pnp_json_from_sysfs(root_), ""); }

TEST_F(SysfsTree, OneDeviceIsOneObject) {
  device("1-1", {{"idVendor", "046d"},
                 {"idProduct", "c52b"},
                 {"product", "USB Receiver"},
                 {"manufacturer", "Logitech"},
                 {"serial", "ABC"}});
  device("1-1:1.0", {{"idVendor", "046d"}});
  EXPECT_EQ(usb_pnp_json_from_sysfs(root_),
            R"({"FriendlyName":"USB Receiver","InstanceId":"USB\\VID_046D&PID_C52B\\ABC","Manufacturer":"Logitech"})");
}

TEST_F(SysfsTree, SeveralDevicesAndSerialPortsAreAnArray) {
  device("usb1", {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"product", "xHCI Host Controller"}});
  device("1-2", {{"idVendor", "0403"}, {"idProduct", "6001"}});
  fs::create_directories(root_ / "class/tty/ttyUSB0");
  fs::create_directories(root_ / "class/tty/ttyS0");
  auto parsed = parse_lenient(usb_pnp_json_from_sysfs(root_));
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(parsed->is_array());
  ASSERT_EQ(parsed->size(), 3u);
  EXPECT_EQ((*parsed)[0]["FriendlyName"], "USB Device (VID_0403&PID_6001)");
  EXPECT_EQ((*parsed)[0]["Manufacturer"], nullptr);
  EXPECT_EQ((*parsed)[1]["FriendlyName"], "xHCI Host Controller");
  EXPECT_EQ((*parsed)[2]["FriendlyName"], "USB Serial Device (ttyUSB0)");
}

TEST(BluetoothListing, DevicesAreMarkedConnectedAndInfrastructureLeftOut) {
  const std::string all =
      "Device AA:BB:CC:DD:EE:01 Keyboard K380\n"
      "Device aa:bb:cc:dd:ee:02 Headphones\n"
      "Device AA:BB:CC:DD:EE:03 Generic Bluetooth Radio\n"
      "Waiting to connect to bluetoothd...\n"
      "Device AA:BB:CC:DD:EE:04 \n";
  const std::string connected = "Device AA:BB:CC:DD:EE:02 Headphones\n";
  auto parsed = parse_lenient(bluetooth_pnp_json(all, connected));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ(
      (*parsed)[0],
      (Json{{"FriendlyName", "Keyboard K380"}, {"InstanceId", "BTHENUM\\DEV_AABBCCDDEE01"}, {"Status", "Unknown"}}));
  EXPECT_EQ((*parsed)[1]["Status"], "OK");
  EXPECT_EQ(bluetooth_pnp_json("", ""), "");
}

TEST(BluetoothListing, LineShapes) {
  const struct {
    const char* what;
    std::string line;
    std::string name;  // empty: no device
  } cases[] = {
      {"tabs and trailing blanks", "\tDevice\tAA:BB:CC:DD:EE:01\t Mouse  \r", "Mouse"},
      {"no blank after the word", "DeviceAA:BB:CC:DD:EE:01 Mouse", ""},
      {"address too long", "Device AA:BB:CC:DD:EE:01:02 Mouse", ""},
      {"address not hexadecimal", "Device AA:BB:CC:DD:EE:0G Mouse", ""},
      {"address without a name", "Device AA:BB:CC:DD:EE:01", ""},
      {"a name of 60 kB", "Device AA:BB:CC:DD:EE:01 " + std::string(60000, 'x'), std::string(60000, 'x')},
      {"a line of 60 kB of separators", "Device " + std::string(60000, ' ') + "AA:BB:CC:DD:EE:01 Pen", "Pen"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_lenient(bluetooth_pnp_json(c.line + "\n", ""));
    if (c.name.empty()) {
      EXPECT_FALSE(parsed) << c.what;
      continue;
    }
    ASSERT_TRUE(parsed) << c.what;
    EXPECT_EQ((*parsed)["FriendlyName"], c.name) << c.what;
    EXPECT_EQ((*parsed)["InstanceId"], "BTHENUM\\DEV_AABBCCDDEE01") << c.what;
  }
  // Infrastructure names in any case.
  EXPECT_EQ(bluetooth_pnp_json("Device AA:BB:CC:DD:EE:01 usb rfcomm port\n", ""), "");
}

// The two bluetoothctl runs share the query's one limit.
TEST(BluetoothListing, TheQueryKeepsOneLimitForBothRuns) {
  using namespace std::chrono_literals;
  FakeProcessRunner runner;
  std::chrono::milliseconds first_takes = 150ms;
  runner.set_handler([&](const std::vector<std::string>& argv) -> Result<ProcessOutput> {
    if (argv.size() == 2) std::this_thread::sleep_for(first_takes);
    ProcessOutput out;
    out.out = "Device AA:BB:CC:DD:EE:01 Mouse\n";
    return out;
  });
  ProcessOptions options;
  options.timeout = 1000ms;
  auto listed = bluetooth_device_query(runner, options);
  ASSERT_TRUE(listed) << listed.message();
  EXPECT_TRUE(listed->success());
  ASSERT_EQ(runner.call_options().size(), 2u);
  EXPECT_EQ(runner.call_options()[0].timeout, 1000ms);
  ASSERT_TRUE(runner.call_options()[1].timeout);
  EXPECT_LE(*runner.call_options()[1].timeout, 1000ms - first_takes);
  EXPECT_GT(*runner.call_options()[1].timeout, 0ms);

  // The first run used the whole limit: the query has run out of time.
  FakeProcessRunner slow;
  first_takes = 300ms;
  slow.set_handler([&](const std::vector<std::string>&) -> Result<ProcessOutput> {
    std::this_thread::sleep_for(first_takes);
    return ProcessOutput{};
  });
  options.timeout = 200ms;
  auto expired = bluetooth_device_query(slow, options);
  ASSERT_TRUE(expired);
  EXPECT_TRUE(expired->timed_out);
  EXPECT_FALSE(expired->success());
  EXPECT_EQ(slow.calls().size(), 1u);
}

}  // namespace
}  // namespace cv::platform

namespace cv::platform {
namespace {

TEST(DeviceListStandIns, AnswerTheDeviceQueriesAndPassEverythingElseOn) {
  FakeProcessRunner fallback;
  fallback.set_handler([](const std::vector<std::string>&) -> Result<ProcessOutput> {
    ProcessOutput out;
    out.out = "from the fallback";
    return out;
  });
  StandInRunner runner(device_list_stand_ins(), fallback);
  const std::vector<std::string> usb = {"powershell", "-NoProfile", "-NonInteractive", "-Command",
                                        "Get-PnpDevice -Class USB,Ports -Status OK | ConvertTo-Json -Compress"};
  auto listed = runner.run(usb, {});
  ASSERT_TRUE(listed) << listed.message();
  EXPECT_EQ(listed->exit_code, 0u);
  EXPECT_NE(listed->out, "from the fallback");
  auto other = runner.run({"powershell", "-NoProfile", "-NonInteractive", "-Command", "Get-NetIPAddress"}, {});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->out, "from the fallback");
  auto tailscale = runner.run({"tailscale", "status", "--json"}, {});
  ASSERT_TRUE(tailscale);
  EXPECT_EQ(tailscale->out, "from the fallback");
  EXPECT_EQ(fallback.calls().size(), 2u);
}

}  // namespace
}  // namespace cv::platform
