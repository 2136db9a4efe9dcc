#include "relay/relay_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/owner_file.h"
#include "platform/paths.h"

namespace cv::relay {
namespace {

namespace fs = std::filesystem;

TEST(RelayConfigParse, AcceptsExactlyTheRecord) {
  const char* full = R"({"server_url":"https://s","device_id":"d","device_token":"t","site_id":"x","device_name":"n"})";
  ASSERT_TRUE(parse_relay_config(full));
  EXPECT_EQ(*parse_relay_config(full), (RelayConfig{"https://s", "d", "t", "x", "n"}));

  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {R"({"server_url":"a","device_id":"b","site_id":"c","device_name":"d"})", false},  // no token
      {R"({"server_url":"a","device_id":null,"device_token":"t","site_id":"c","device_name":"d"})", false},
      {R"({"server_url":"a","server_url":"b","device_id":"","device_token":"t","site_id":"c","device_name":"d"})",
       false},
      {R"({"server_url":"a","device_id":"","device_token":"t","site_id":"c","device_name":"d","extra":[1]})", true},
      {"  \n"
       R"(["a","b","t","c","d"])"
       "\t\r\n",
       true},
      {R"(["a","b","t","c"])", false},
      {R"(["a","b","t","c","d","e"])", false},
      {R"({"server_url":"a","device_id":"","device_token":"t","site_id":"c","device_name":"d"} x)", false},
      {"\"just text\"", false},
      {"\xff\xfe{}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_relay_config(c.text).has_value(), c.accepted) << c.text;
}

TEST(RelayConfigFormat, PrettyInFieldOrderWithoutTrailingNewline) {
  EXPECT_EQ(format_relay_config(RelayConfig{"https://s", "d", "t\"\n", "x", "\x01"}),
            "{\n  \"server_url\": \"https://s\",\n  \"device_id\": \"d\",\n  \"device_token\": \"t\\\"\\n\",\n"
            "  \"site_id\": \"x\",\n  \"device_name\": \"\\u0001\"\n}");
}

class RelayConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("cv-relay-config-" + std::to_string(rd()));
    fs::create_directories(root_);
    profile_.emplace(root_);
  }
  void TearDown() override {
    profile_.reset();
    fs::remove_all(root_);
  }
  fs::path file() const { return root_ / ".corvantis" / "durudadaz-relay.json"; }
  std::string read_file() const {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write_file(const std::string& text) {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }

  fs::path root_;
  std::optional<platform::ScopedProfileOverride> profile_;
};

TEST_F(RelayConfigFile, TokenIsStoredProtectedAndOwnerOnly) {
  const RelayConfig config{"https://s", "dev-1", "cv_dev_SECRETSECRET", "home", "PC"};
  ASSERT_TRUE(save_relay_config(config).ok());
  const std::string text = read_file();
  EXPECT_EQ(text.find("SECRETSECRET"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("\"device_token\": \"") + std::string(kProtectedTokenMark)), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(load_relay_config());
  EXPECT_EQ(*load_relay_config(), config);
}

TEST_F(RelayConfigFile, ClearTokenIsReadAndSavedProtectedNextTime) {
  write_file(
      R"({"server_url":"https://s","device_id":"d","device_token":"cv_dev_OLDCLEARTOKEN","site_id":"","device_name":"n"})");
  auto loaded = load_relay_config();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->device_token, "cv_dev_OLDCLEARTOKEN");
  ASSERT_TRUE(save_relay_config(*loaded).ok());
  EXPECT_EQ(read_file().find("OLDCLEARTOKEN"), std::string::npos);
  EXPECT_EQ(load_relay_config()->device_token, "cv_dev_OLDCLEARTOKEN");
}

TEST_F(RelayConfigFile, UnopenableTokenKeepsTheOtherFields) {
  ASSERT_TRUE(save_relay_config(RelayConfig{"https://s", "d", "tok", "x", "n"}).ok());
  // Another user's key in place of ours: the sealed token cannot be opened.
  ASSERT_TRUE(
      platform::write_owner_only_file(root_ / ".corvantis" / "user-data-protection.key", std::string(32, 'k')).ok());
  auto loaded = load_relay_config();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->server_url, "https://s");
  EXPECT_EQ(loaded->device_token, "");
}

TEST_F(RelayConfigFile, LinksAreNeitherFollowedNorWrittenThrough) {
  const fs::path outside = root_ / "outside.json";
  std::ofstream(outside) << R"(["a","b","cv_dev_LINKED","c","d"])";
  fs::create_directories(file().parent_path());
  fs::create_symlink(outside, file());
  EXPECT_FALSE(load_relay_config()) << "a planted link is not read";
  ASSERT_TRUE(save_relay_config(RelayConfig{"https://s", "d", "t", "x", "n"}).ok());
  EXPECT_FALSE(fs::is_symlink(file()));
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"(["a","b","cv_dev_LINKED","c","d"])");
}

TEST_F(RelayConfigFile, DeleteAndNoProfileAreQuiet) {
  delete_relay_config();  // missing: ignored
  ASSERT_TRUE(save_relay_config(RelayConfig{"https://s", "d", "t", "x", "n"}).ok());
  EXPECT_FALSE(delete_relay_config_if([] { return false; }));
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_FALSE(save_relay_config_if(RelayConfig{"https://t", "d", "t", "x", "n"}, [] { return false; }).ok());
  EXPECT_EQ(load_relay_config()->server_url, "https://s");
  delete_relay_config();
  EXPECT_FALSE(fs::exists(file()));

  platform::ScopedProfileOverride none(std::nullopt);
  EXPECT_FALSE(relay_config_path());
  EXPECT_FALSE(load_relay_config());
  EXPECT_FALSE(save_relay_config(RelayConfig{}).ok());
}

}  // namespace
}  // namespace cv::relay
