#include "main/update_signature.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <vector>

#include "common/base64.h"

namespace cv::shell {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kVersionField = "version:";
constexpr std::size_t kSignatureLineBytes = 2 + 8 + crypto_sign_BYTES;
// A signature file is four short lines; anything longer is refused unread.
constexpr std::size_t kMaxSignatureFileBytes = 8192;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty() && out.size() < 5) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

Result<std::string> signature_file(std::string_view signature) {
  if (signature.size() > kMaxSignatureFileBytes) return Error("the update signature is too long");
  if (signature.substr(0, kUntrustedPrefix.size()) == kUntrustedPrefix) return std::string(signature);
  auto decoded = decode_base64(signature);
  if (!decoded) return Error("the update signature is neither a signature file nor base64 of one");
  return std::move(*decoded);
}

bool verify(const unsigned char* sig, const unsigned char* message, std::size_t length,
            const config::MinisignPublicKey& key) {
  return crypto_sign_verify_detached(sig, message, length, key.public_key.data()) == 0;
}

}  // namespace

std::optional<std::string> signed_version_of(std::string_view comment) {
  std::size_t i = 0;
  while (i < comment.size()) {
    auto end = comment.find_first_of(" \t", i);
    auto field = comment.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (field.substr(0, kVersionField.size()) == kVersionField && field.size() > kVersionField.size()) {
      return std::string(field.substr(kVersionField.size()));
    }
    if (end == std::string_view::npos) break;
    i = end + 1;
  }
  return std::nullopt;
}

Result<VerifiedPackage> verify_update_package(std::string_view package, std::string_view signature,
                                              const config::MinisignPublicKey& key, const Version& expected_version,
                                              const Version& running) {
  if (sodium_init() < 0) return Error("the signature library cannot start");
  auto file = signature_file(signature);
  if (!file) return file.error();
  const auto lines = lines_of(*file);
  if (lines.size() < 4 || lines[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix ||
      lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) {
    return Error("the update signature is malformed");
  }
  auto sig_line = decode_base64(lines[1]);
  if (!sig_line || sig_line->size() != kSignatureLineBytes) return Error("the update signature is malformed");
  const std::string_view algorithm = std::string_view(*sig_line).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return Error("the update signature uses an unknown algorithm");
  if (std::memcmp(sig_line->data() + 2, key.key_id.data(), key.key_id.size()) != 0) {
    return Error("the update is signed with another key than this program trusts");
  }
  const auto* sig = reinterpret_cast<const unsigned char*>(sig_line->data() + 10);
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  const unsigned char* message = reinterpret_cast<const unsigned char*>(package.data());
  std::size_t length = package.size();
  if (algorithm == "ED") {
    crypto_generichash(digest.data(), digest.size(), message, length, nullptr, 0);
    message = digest.data();
    length = digest.size();
  }
  if (!verify(sig, message, length, key)) return Error("the update package does not match its signature");

  const auto trusted = lines[2].substr(kTrustedPrefix.size());
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return Error("the update signature is malformed");
  std::string signed_comment(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
  signed_comment += trusted;
  if (!verify(reinterpret_cast<const unsigned char*>(global->data()),
              reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(), key)) {
    return Error("the update signature's trusted comment does not match its signature");
  }

  auto version_text = signed_version_of(trusted);
  if (!version_text) return Error("the update signature names no version");
  auto version = parse_version(*version_text);
  if (!version) return Error("the update signature names an invalid version: " + *version_text);
  if (compare_versions(*version, expected_version) != 0) {
    return Error("the update package is signed for version " + version->text + ", not " + expected_version.text);
  }
  if (compare_versions(*version, running) <= 0) {
    return Error("the update package is version " + version->text + ", which is not newer than the running " +
                 running.text);
  }
  return VerifiedPackage{version->text};
}

}  // namespace cv::shell
