// The native updater against a local update server on 127.0.0.1 with keys
// made by the test: manifest check, download with its signature check, and
// the install that replaces a program file.
#include "main/updater.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "common/base64.h"
#include "common/json.h"
#include "platform/program_install.h"
#include "tests/desktop/loopback_http.h"

namespace cv::shell {
namespace {

namespace fs = std::filesystem;

// A signing key of the minisign format, made for one test.
struct TestKey {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  std::string key_id;

  TestKey() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
    key_id.resize(8);
    randombytes_buf(key_id.data(), key_id.size());
  }

  std::string public_setting() const {
    std::string line = "Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    return encode_base64("untrusted comment: minisign public key test\n" + encode_base64(line) + "\n");
  }

  std::string sign_raw(std::string_view message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  }

  // The signature file of `package` signed for `version`; "ED" signs the
  // package's BLAKE2b-512 hash, "Ed" the package itself.
  std::string signature(std::string_view package, std::string_view version, std::string_view algorithm = "ED") const {
    std::string message(package);
    if (algorithm == "ED") {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                         nullptr, 0);
      message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    const std::string sig = sign_raw(message);
    const std::string trusted = "timestamp:1700000000\tfile:corvantis\tversion:" + std::string(version);
    return "untrusted comment: signature from test key\n" + encode_base64(std::string(algorithm) + key_id + sig) +
           "\ntrusted comment: " + trusted + "\n" + encode_base64(sign_raw(sig + trusted)) + "\n";
  }
};

// One canned answer of the fixture server.
struct Route {
  Route(int s = 200, std::string b = {}, std::optional<long> a = {}, std::string e = {}, std::string l = {})
      : status(s), body(std::move(b)), announced(a), extra(std::move(e)), location(std::move(l)) {}

  int status = 200;
  std::string body;
  // The Content-Length header: the body's size unless set; -1 sends none.
  std::optional<long> announced;
  // Bytes written after the body (beyond what was announced).
  std::string extra;
  // A Location header, for redirects.
  std::string location;
};

// The update server on 127.0.0.1, answering GETs from its route table.
class UpdateServer {
 public:
  std::string url(std::string_view path) const { return http_.loopback_ip() + std::string(path); }
  void route(const std::string& path, const Route& r) {
    test::HttpResponse res;
    res.status = r.status;
    res.content_type = "application/octet-stream";
    res.body = r.body;
    res.content_length = r.announced;
    res.trailing = r.extra;
    if (!r.location.empty()) res.headers.emplace_back("Location", r.location);
    http_.page(path, std::move(res));
  }

 private:
  test::LoopbackHttpServer http_;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("cv-updater-" + std::to_string(rd()));
    fs::create_directories(dir_);
    program_ = dir_ / "corvantis";
    std::ofstream(program_) << "old program";
    fs::permissions(program_, fs::perms(0750));
    package_ = std::string(200000, '\0');
    for (std::size_t i = 0; i < package_.size(); ++i) package_[i] = static_cast<char>(i * 7 + 3);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A manifest for `version` whose package is served at /pkg.
  Json manifest(std::string_view version, std::string_view signature) const {
    return Json{
        {"version", version},
        {"notes", "Faster scans"},
        {"pub_date", "2025-03-01T09:05:00Z"},
        {"platforms", {{"linux-x86_64", {{"url", server_.url("/pkg")}, {"signature", encode_base64(signature)}}}}}};
  }
  void offer(std::string_view version, const std::string& signature, Route package) {
    server_.route("/api/durudadaz/updater.json", Route{200, json_compact(manifest(version, signature)), {}, ""});
    server_.route("/pkg", std::move(package));
  }
  void offer_signed(std::string_view version) {
    offer(version, key_.signature(package_, version), Route{200, package_, {}, ""});
  }

  UpdaterSettings settings(const TestKey& key) const {
    UpdaterSettings s;
    s.endpoints = {server_.url("/api/durudadaz/updater.json")};
    s.public_key = key.public_setting();
    s.allow_loopback_http = true;
    s.running_version = "0.1.15";
    return s;
  }
  std::unique_ptr<Updater> updater() { return updater_with(key_); }
  std::unique_ptr<Updater> updater_with(const TestKey& key) {
    auto made = make_native_updater(settings(key),
                                    {[this] { return Result<fs::path>(program_); }, platform::replace_program_file});
    EXPECT_TRUE(made.ok()) << (made ? "" : made.message());
    return made ? std::move(*made) : nullptr;
  }

  // Check, download and install; the error text of the first step that fails.
  std::string update_all(std::uint64_t* received = nullptr) {
    auto u = updater();
    auto found = u->check();
    if (!found) return found.message();
    if (!*found) return "up to date";
    DownloadCallbacks callbacks;
    std::uint64_t sum = 0;
    callbacks.on_chunk = [&sum](std::size_t n, std::optional<std::uint64_t>) { sum += n; };
    auto bytes = u->download(**found, callbacks);
    if (received) *received = sum;
    if (!bytes) return bytes.message();
    auto installed = u->install(**found, *bytes);
    return installed ? "installed" : installed.message();
  }

  bool program_untouched() const {
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
      (void)e;
      ++entries;
    }
    return read_file(program_) == "old program" && entries == 1;
  }

  fs::path dir_;
  fs::path program_;
  std::string package_;
  TestKey key_;
  UpdateServer server_;
};

TEST_F(UpdaterTest, FindsAndInstallsANewerSignedPackage) {
  offer_signed("0.1.16");
  auto u = updater();
  auto found = u->check();
  ASSERT_TRUE(found.ok()) << found.message();
  ASSERT_TRUE(found->has_value());
  const Update& update = **found;
  EXPECT_EQ("0.1.16", update.version);
  EXPECT_EQ("0.1.15", update.current_version);
  EXPECT_EQ("Faster scans", update.notes);
  EXPECT_EQ("2025-03-01 9:05:00.0 +00:00:00", update.date);

  std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
  bool finished = false;
  DownloadCallbacks callbacks;
  callbacks.on_chunk = [&](std::size_t n, std::optional<std::uint64_t> total) {
    EXPECT_FALSE(finished);
    chunks.emplace_back(n, total);
  };
  callbacks.on_finish = [&] { finished = true; };
  auto bytes = u->download(update, callbacks);
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  EXPECT_TRUE(finished);
  EXPECT_EQ(package_, *bytes);
  std::uint64_t sum = 0;
  for (const auto& [n, total] : chunks) {
    sum += n;
    EXPECT_EQ(package_.size(), total);
  }
  EXPECT_EQ(package_.size(), sum);

  ASSERT_TRUE(u->install(update, *bytes).ok());
  EXPECT_EQ(package_, read_file(program_));
  EXPECT_EQ(fs::perms(0750), fs::status(program_).permissions() & fs::perms::mask);
  // The private staging folder is gone.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
}

TEST_F(UpdaterTest, ManifestWithoutNotesOrDate) {
  Json m = manifest("0.1.16", key_.signature(package_, "0.1.16"));
  m.erase("notes");
  m.erase("pub_date");
  server_.route("/api/durudadaz/updater.json", Route{200, json_compact(m), {}, ""});
  auto found = updater()->check();
  ASSERT_TRUE(found.ok() && found->has_value());
  EXPECT_EQ(std::nullopt, (*found)->notes);
  EXPECT_EQ(std::nullopt, (*found)->date);
}

TEST_F(UpdaterTest, NothingNewerIsNoUpdate) {
  for (const char* version : {"0.1.15", "0.1.14", "0.1.16-rc.1+ignored"}) {
    offer_signed(version);
    auto found = updater()->check();
    ASSERT_TRUE(found.ok()) << found.message();
    EXPECT_EQ(std::string_view(version) == "0.1.16-rc.1+ignored", found->has_value()) << version;
  }
  offer_signed("0.1.15-rc.9");
  EXPECT_FALSE(updater()->check()->has_value());
  // The feed of a server with nothing to offer names no package at all.
  server_.route("/api/durudadaz/updater.json", Route{200, R"({"version":"0.1.15"})", {}, ""});
  auto none = updater()->check();
  ASSERT_TRUE(none.ok()) << none.message();
  EXPECT_FALSE(none->has_value());
}

TEST_F(UpdaterTest, TamperedOrUnusableDownloadsInstallNothing) {
  const TestKey other;
  const std::string tampered = [this] {
    auto t = package_;
    t[1234] ^= 1;
    return t;
  }();
  struct Case {
    const char* name;
    std::string version;
    std::string signature;
    Route package;
    std::string error;
  };
  const Case cases[] = {
      {"bad signature", "0.1.16", key_.signature(package_, "0.1.16"), Route{200, tampered, {}, ""},
       "the update package does not match its signature"},
      {"raw-signed package altered", "0.1.16", key_.signature(package_, "0.1.16", "Ed"), Route{200, tampered, {}, ""},
       "the update package does not match its signature"},
      {"wrong key", "0.1.16", other.signature(package_, "0.1.16"), Route{200, package_, {}, ""},
       "the update is signed with another key than this program trusts"},
      {"older package passed off as newer", "0.1.16", key_.signature(package_, "0.1.14"), Route{200, package_, {}, ""},
       "the update package is signed for version 0.1.14, not 0.1.16"},
      {"truncated download", "0.1.16", key_.signature(package_, "0.1.16"),
       Route{200, package_.substr(0, 5000), static_cast<long>(package_.size()), ""}, "download failed"},
      {"HTTP error status", "0.1.16", key_.signature(package_, "0.1.16"), Route{500, "oops", {}, ""},
       "the update server answered the download with HTTP status 500"},
      {"redirect to plain http", "0.1.16", key_.signature(package_, "0.1.16"),
       Route{302, "", {}, "", server_.url("/elsewhere")}, "download failed"},
      {"garbage signature", "0.1.16", "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n",
       Route{200, package_, {}, ""}, "the update signature is malformed"},
  };
  for (const auto& c : cases) {
    offer(c.version, c.signature, c.package);
    const auto outcome = update_all();
    EXPECT_EQ(0u, outcome.find(c.error)) << c.name << ": " << outcome;
    EXPECT_TRUE(program_untouched()) << c.name;
  }
}

TEST_F(UpdaterTest, InstallRefusesBytesThatDoNotMatchTheSignature) {
  offer_signed("0.1.16");
  auto u = updater();
  auto found = u->check();
  ASSERT_TRUE(found.ok() && found->has_value());
  auto status = u->install(**found, package_ + "x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ("the update package does not match its signature", status.message());
  EXPECT_TRUE(program_untouched());
}

TEST_F(UpdaterTest, DowngradeIsRefusedEvenWhenSignedForItself) {
  // A manifest or a caller that names the running version: the signature is
  // valid, the version is not newer.
  auto u = updater();
  Update update;
  update.version = "0.1.15";
  update.url = server_.url("/pkg");
  update.signature = key_.signature(package_, "0.1.15");
  server_.route("/pkg", Route{200, package_, {}, ""});
  auto bytes = u->download(update, {});
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ("the update package is version 0.1.15, which is not newer than the running 0.1.15", bytes.message());
}

TEST_F(UpdaterTest, ServerSendingMoreThanAnnouncedGivesTheAnnouncedBytes) {
  offer("0.1.16", key_.signature(package_, "0.1.16"), Route{200, package_, {}, std::string(3000, 'x')});
  std::uint64_t received = 0;
  EXPECT_EQ("installed", update_all(&received));
  EXPECT_EQ(package_.size(), received);
  EXPECT_EQ(package_, read_file(program_));
}

TEST_F(UpdaterTest, PackageWithoutAnnouncedSize) {
  offer("0.1.16", key_.signature(package_, "0.1.16"), Route{200, package_, -1, ""});
  EXPECT_EQ("installed", update_all());
  EXPECT_EQ(package_, read_file(program_));
}

TEST_F(UpdaterTest, CheckFailuresAreErrorTexts) {
  struct Case {
    const char* name;
    Route manifest;
    std::string error;
  };
  const Case cases[] = {
      {"HTTP error status", Route{404, "no", {}, ""}, "HTTP status 404"},
      {"larger than a manifest can be", Route{200, std::string(kMaxManifestBytes + 1, ' ')},
       "the download is larger than 1048576 bytes"},
      {"not JSON", Route{200, "<html>", {}, ""}, "the update manifest is not JSON"},
      {"no version", Route{200, R"({"platforms":{}})", {}, ""}, "the update manifest has no version"},
      {"bad version", Route{200, R"({"version":"1.2","platforms":{}})", {}, ""},
       "the update manifest's version is invalid"},
      {"no package for this platform",
       Route{200, R"({"version":"0.1.16","platforms":{"windows-x86_64":{"url":"https://x","signature":"s"}}})", {}, ""},
       "the update manifest has no package for linux-x86_64"},
  };
  for (const auto& c : cases) {
    server_.route("/api/durudadaz/updater.json", c.manifest);
    auto found = updater()->check();
    ASSERT_FALSE(found.ok()) << c.name;
    EXPECT_NE(std::string::npos, found.message().find(c.error)) << c.name << ": " << found.message();
  }
}

TEST_F(UpdaterTest, PackageUrlMustBeFetchable) {
  Json m = manifest("0.1.16", "sig");
  m["platforms"]["linux-x86_64"]["url"] = "http://updates.example/pkg";
  server_.route("/api/durudadaz/updater.json", Route{200, json_compact(m), {}, ""});
  auto found = updater()->check();
  ASSERT_FALSE(found.ok());
  EXPECT_EQ("the update manifest's package URL is not https: http://updates.example/pkg", found.message());
}

TEST(MakeNativeUpdater, RefusesUnusableSettings) {
  const TestKey key;
  struct Case {
    const char* name;
    std::vector<std::string> endpoints;
    bool loopback;
    std::string pubkey;
    std::string error;
  };
  const Case cases[] = {
      {"no endpoints", {}, true, key.public_setting(), "the updater has no endpoints configured"},
      {"plain http elsewhere",
       {"http://updates.example/m.json"},
       true,
       key.public_setting(),
       "the updater endpoint http://updates.example/m.json is not an https URL"},
      {"loopback http not allowed",
       {"http://127.0.0.1:8787/m.json"},
       false,
       key.public_setting(),
       "the updater endpoint http://127.0.0.1:8787/m.json is not an https URL"},
      {"broken key", {"https://updates.example/m.json"}, false, "not base64!", "updater public key is not base64"},
  };
  for (const auto& c : cases) {
    UpdaterSettings s;
    s.endpoints = c.endpoints;
    s.allow_loopback_http = c.loopback;
    s.public_key = c.pubkey;
    s.running_version = "0.1.15";
    auto made = make_native_updater(s);
    ASSERT_FALSE(made.ok()) << c.name;
    EXPECT_EQ(0u, made.message().find(c.error)) << c.name << ": " << made.message();
  }
  UpdaterSettings ok;
  ok.endpoints = {"https://updates.example/m.json", "http://[::1]:1/m.json"};
  ok.allow_loopback_http = true;
  ok.public_key = key.public_setting();
  ok.running_version = "0.1.15";
  EXPECT_TRUE(make_native_updater(ok).ok());
}

}  // namespace
}  // namespace cv::shell
