// The updater's public key setting: the base64 text of a minisign public-key
// file, a comment line followed by the key line ("Ed", 8-byte key id and
// 32-byte Ed25519 public key, base64).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace cv::config {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 32> public_key;
  std::string comment;  // the first line without "untrusted comment: "
};

// Decodes the setting; the error says what is wrong with it.
Result<MinisignPublicKey> decode_minisign_public_key(std::string_view setting);

}  // namespace cv::config
