// The native updater: manifest check, package download with its signature
// check, and install. One is made for each check or install, from the
// build's updater settings and the endpoint list the environment chooses.
//
// Updater is the seam the update commands use; NativeUpdater is the real
// one (HTTP through libcurl, the minisign check against the build's key,
// the program file replaced in place). Every method blocks: run them on the
// blocking pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "config/updater_key.h"
#include "main/update_manifest.h"

namespace cv::shell {

// The largest package the updater downloads.
inline constexpr std::size_t kMaxPackageBytes = std::size_t{512} * 1024 * 1024;
// The longest a package download may take (the largest package at about
// 150 kB/s); a manifest gets the HTTP client's own limit.
inline constexpr std::chrono::minutes kPackageTimeLimit{60};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // manifest URLs, asked in order
  std::string public_key;              // base64 of the minisign public-key file
  // Plain http to a loopback host (the local dashboard server of the
  // development preset). Never set in other builds.
  bool allow_loopback_http = false;
  std::string running_version;
  std::string platform = std::string(kUpdatePlatform);
};

// An update found by a check.
struct Update {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> date;  // the page's date text
  std::string url;
  std::string signature;
};

struct DownloadCallbacks {
  // Once per received piece: its length, and the size the server announced.
  std::function<void(std::size_t length, std::optional<std::uint64_t> total)> on_chunk;
  // Once after the last piece, before the signature check.
  std::function<void()> on_finish;
};

class Updater {
 public:
  virtual ~Updater() = default;
  // An update when the manifest's version is newer than the running one,
  // nothing when it is not; the error text otherwise.
  virtual Result<std::optional<Update>> check() = 0;
  // The package bytes, verified against the signature; an HTTP status
  // outside 200-299, a failed transfer and a refused signature are errors.
  virtual Result<std::string> download(const Update& update, const DownloadCallbacks& callbacks) = 0;
  // Installs the package bytes once they pass the signature check again.
  // Returns when the install is done and the program must restart to run it.
  virtual Status install(const Update& update, const std::string& package) = 0;
};

// Makes an updater from settings; the error is the updater's own text.
using UpdaterFactory = std::function<Result<std::unique_ptr<Updater>>(const UpdaterSettings& settings)>;

// Where an install puts the package: the program file's path and the way
// it is replaced (platform::replace_program_file in a real run).
struct InstallTarget {
  std::function<Result<std::filesystem::path>()> program;
  std::function<Status(const std::filesystem::path& program, std::string_view bytes)> replace;
};
InstallTarget system_install_target();

// The real updater. Errors: no endpoints, an endpoint that is neither https
// nor allowed loopback http, a public key that does not decode.
Result<std::unique_ptr<Updater>> make_native_updater(const UpdaterSettings& settings,
                                                     InstallTarget target = system_install_target());

}  // namespace cv::shell
