// The saved enrollment (durudadaz-relay.json) as start-up reads it, its
// sealed token included, and as the relay writes it again.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "fuzz_input.h"
#include "platform/data_protection.h"
#include "platform/paths.h"
#include "relay/relay_config.h"

namespace {

namespace relay = cv::relay;

struct Profile {
  Profile() {
    char pattern[] = "/tmp/cv-fuzz-relay-config-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    override_.emplace(std::filesystem::path(pattern));
    std::filesystem::create_directories(*cv::platform::data_dir());
    // The user's sealing key, made once so that sealed texts can be opened.
    if (!cv::platform::protect_for_user("x")) std::abort();
  }
  std::optional<cv::platform::ScopedProfileOverride> override_;
};

void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Profile profile;
  const std::string_view text = cv::fuzz::as_text(data, size);
  const auto path = *relay::relay_config_path();

  auto stored = relay::parse_relay_config(text);
  write_file(path, text);
  auto loaded = relay::load_relay_config();
  CV_FUZZ_CHECK(loaded.has_value() == stored.has_value());
  if (!stored) return 0;

  // Written and read back, the record is the same.
  CV_FUZZ_CHECK(relay::parse_relay_config(relay::format_relay_config(*stored)) == stored);
  // Start-up opens a sealed token (or forgets one it cannot open); a token
  // in the clear is taken as it stands. The other fields are as stored.
  relay::RelayConfig others = *loaded;
  others.device_token = stored->device_token;
  CV_FUZZ_CHECK(others == *stored);
  const std::string_view mark = relay::kProtectedTokenMark;
  if (stored->device_token.starts_with(mark)) {
    auto opened = cv::platform::unprotect_for_user(std::string_view(stored->device_token).substr(mark.size()));
    CV_FUZZ_CHECK(loaded->device_token == (opened ? *opened : std::string()));
  } else {
    CV_FUZZ_CHECK(loaded->device_token == stored->device_token);
  }

  // Saved again, the token is sealed in the file and opens to the same text.
  CV_FUZZ_CHECK(relay::save_relay_config(*loaded).ok());
  auto on_disk = relay::parse_relay_config(read_file(path));
  CV_FUZZ_CHECK(on_disk && on_disk->device_token.starts_with(mark));
  CV_FUZZ_CHECK(on_disk->device_token != loaded->device_token);
  CV_FUZZ_CHECK(relay::load_relay_config() == loaded);
  return 0;
}
