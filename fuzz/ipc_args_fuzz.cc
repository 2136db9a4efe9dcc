// A page command's arguments: the payload as the bridge hands it on, read by
// the argument readers, and the texts the commands then read themselves.
#include <array>

#include "common/ipv4.h"
#include "fuzz_input.h"
#include "lan/mac_vendor.h"
#include "lan/wol_packet.h"
#include "main/ipc_args.h"
#include "main/open_url.h"
#include "main/origin.h"
#include "main/theme.h"

namespace {

constexpr std::array<std::string_view, 8> kKeys = {"addr",  "mac",    "url", "enabled", "serverUrl", "enrollmentToken",
                                                   "theme", "summary"};

void read_texts(std::string_view text) {
  (void)cv::parse_ipv4(text);
  (void)cv::is_ip_literal(text);
  (void)cv::lan::normalize_mac(text);
  (void)cv::lan::mac_vendor(text);
  if (auto mac = cv::lan::wol_mac_bytes(text)) (void)cv::lan::build_magic_packet(*mac);
  (void)cv::shell::is_openable_url(text);
  if (auto origin = cv::shell::http_origin(text)) (void)cv::shell::origin_host(*origin);
  (void)cv::shell::theme_mode_text(cv::shell::choose_theme_mode(text, std::nullopt));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = cv::fuzz::as_text(data, size);
  auto payload = cv::parse_lenient(input);
  const cv::Json* json = payload ? &*payload : nullptr;
  const cv::shell::CallArgs args{"fuzz_command", json};
  for (std::string_view key : kKeys) {
    if (auto text = cv::shell::required_text(args, key)) {
      // A text is handed on exactly as sent.
      CV_FUZZ_CHECK(json && json->is_object() && json->at(std::string(key)) == *text);
      read_texts(*text);
    } else {
      CV_FUZZ_CHECK(text.message().find("invalid args `" + std::string(key) + "` for command `fuzz_command`") == 0);
    }
    (void)cv::shell::optional_text(args, key);
    if (auto flag = cv::shell::required_bool(args, key)) CV_FUZZ_CHECK(json->at(std::string(key)) == *flag);
  }
  if (json) (void)cv::shell::describe_unexpected(*json);
  read_texts(input);
  return 0;
}
