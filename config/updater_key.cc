#include "config/updater_key.h"

#include <algorithm>

#include "common/base64.h"

namespace cv::config {
namespace {

constexpr std::string_view kCommentPrefix = "untrusted comment: ";
constexpr std::string_view kEd25519Tag = "Ed";
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;
// A key file is two short lines; anything much longer is not one.
constexpr std::size_t kMaxSettingChars = 1024;

}  // namespace

Result<MinisignPublicKey> decode_minisign_public_key(std::string_view setting) {
  if (setting.empty()) return make_error("updater public key is empty");
  if (setting.size() > kMaxSettingChars) return make_error("updater public key is too long");
  auto file = decode_base64(setting);
  if (!file) return make_error("updater public key is not base64: " + file.message());
  std::string_view text = *file;
  auto newline = text.find('\n');
  if (newline == std::string_view::npos) return make_error("updater public key has no key line");
  std::string_view comment = text.substr(0, newline);
  std::string_view key_line = text.substr(newline + 1);
  if (!comment.starts_with(kCommentPrefix))
    return make_error("updater public key does not begin with its comment line");
  if (key_line.ends_with("\n")) key_line.remove_suffix(1);
  if (key_line.ends_with("\r")) key_line.remove_suffix(1);
  auto key = decode_base64(key_line);
  if (!key) return make_error("updater public key line is not base64: " + key.message());
  if (key->size() != kKeyLineBytes || !std::string_view(*key).starts_with(kEd25519Tag)) {
    return make_error("updater public key line is not an Ed25519 minisign key");
  }
  MinisignPublicKey out;
  out.comment = std::string(comment.substr(kCommentPrefix.size()));
  std::copy_n(key->begin() + 2, 8, out.key_id.begin());
  std::copy_n(key->begin() + 10, 32, out.public_key.begin());
  return out;
}

}  // namespace cv::config
