#include "main/updater.h"

#include "main/update_signature.h"
#include "platform/http_client.h"
#include "platform/program_install.h"
#include "platform/program_path.h"

namespace cv::shell {
namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

class NativeUpdater final : public Updater {
 public:
  NativeUpdater(UpdaterSettings settings, config::MinisignPublicKey key, Version running, InstallTarget target)
      : settings_(std::move(settings)),
        key_(std::move(key)),
        running_(std::move(running)),
        target_(std::move(target)) {}

  Result<std::optional<Update>> check() override {
    // Each endpoint in turn; the first that answers with a manifest decides.
    std::string last_error;
    for (const auto& endpoint : settings_.endpoints) {
      platform::HttpGetOptions options;
      options.max_bytes = kMaxManifestBytes;
      options.allow_loopback_http = settings_.allow_loopback_http;
      auto reply = platform::http_get(endpoint, options);
      if (!reply) {
        last_error = reply.message();
        continue;
      }
      if (!is_success(reply->status)) {
        last_error = "the update server answered " + endpoint + " with HTTP status " + std::to_string(reply->status);
        continue;
      }
      auto manifest = parse_update_manifest(reply->body, settings_.platform);
      if (!manifest) return manifest.error();
      if (compare_versions(manifest->version, running_) <= 0) return std::optional<Update>{};
      if (!manifest->package_error.empty()) return Error(manifest->package_error);
      if (!platform::is_fetchable_url(manifest->url, settings_.allow_loopback_http)) {
        return Error("the update manifest's package URL is not https: " + manifest->url);
      }
      Update update;
      update.version = manifest->version.text;
      update.current_version = running_.text;
      update.notes = std::move(manifest->notes);
      update.date = std::move(manifest->date);
      update.url = std::move(manifest->url);
      update.signature = std::move(manifest->signature);
      return std::optional<Update>(std::move(update));
    }
    return Error("could not fetch a valid update manifest from any endpoint: " + last_error);
  }

  Result<std::string> download(const Update& update, const DownloadCallbacks& callbacks) override {
    auto expected = parse_version(update.version);
    if (!expected) return expected.error();
    platform::HttpGetOptions options;
    options.max_bytes = kMaxPackageBytes;
    options.time_limit = kPackageTimeLimit;
    options.allow_loopback_http = settings_.allow_loopback_http;
    options.on_chunk = callbacks.on_chunk;
    auto reply = platform::http_get(update.url, options);
    if (!reply) return reply.error();
    if (!is_success(reply->status)) {
      return Error("the update server answered the download with HTTP status " + std::to_string(reply->status));
    }
    if (callbacks.on_finish) callbacks.on_finish();
    auto verified = verify_update_package(reply->body, update.signature, key_, *expected, running_);
    if (!verified) return verified.error();
    return std::move(reply->body);
  }

  Status install(const Update& update, const std::string& package) override {
    // Checked again here, so that no path installs bytes that were not
    // verified, whoever hands them in.
    auto expected = parse_version(update.version);
    if (!expected) return expected.error();
    if (auto verified = verify_update_package(package, update.signature, key_, *expected, running_); !verified) {
      return verified.error();
    }
    auto program = target_.program();
    if (!program) return Error("cannot find the program to update: " + program.message());
    return target_.replace(*program, package);
  }

 private:
  UpdaterSettings settings_;
  config::MinisignPublicKey key_;
  Version running_;
  InstallTarget target_;
};

}  // namespace

InstallTarget system_install_target() {
  return {[] { return platform::current_program_path(); }, platform::replace_program_file};
}

Result<std::unique_ptr<Updater>> make_native_updater(const UpdaterSettings& settings, InstallTarget target) {
  if (settings.endpoints.empty()) return Error("the updater has no endpoints configured");
  for (const auto& endpoint : settings.endpoints) {
    if (!platform::is_fetchable_url(endpoint, settings.allow_loopback_http)) {
      return Error("the updater endpoint " + endpoint + " is not an https URL");
    }
  }
  auto key = config::decode_minisign_public_key(settings.public_key);
  if (!key) return key.error();
  auto running = parse_version(settings.running_version);
  if (!running) return running.error();
  return std::unique_ptr<Updater>(
      std::make_unique<NativeUpdater>(settings, std::move(*key), std::move(*running), std::move(target)));
}

}  // namespace cv::shell
