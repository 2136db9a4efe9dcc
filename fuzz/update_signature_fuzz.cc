// The updater's minisign readers: the public-key setting, and the detached
// signature of a package checked against the build's key. Input: a package,
// a trusted comment, a signature text and a key setting (NUL-separated).
// The target holds a signing key of its own: what it signs for the version
// the check expects must pass, anything else must not.
#include <sodium.h>

#include <array>
#include <map>
#include <string>

#include "common/base64.h"
#include "config/updater_key.h"
#include "fuzz_input.h"
#include "main/update_signature.h"

namespace {

namespace shell = cv::shell;
using cv::encode_base64;

struct Signer {
  Signer() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk.data(), sk.data());
    randombytes_buf(key_id.data(), key_id.size());
    const std::string line = "Ed" + std::string(key_id.begin(), key_id.end()) + std::string(pk.begin(), pk.end());
    setting = encode_base64("untrusted comment: minisign public key fuzz\n" + encode_base64(line) + "\n");
    auto decoded = cv::config::decode_minisign_public_key(setting);
    if (!decoded) std::abort();
    key = *decoded;
  }
  std::string sign(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         sk.data());
    return std::string(sig.begin(), sig.end());
  }
  // The signature file of `package` with `comment` as its trusted comment.
  std::string file(std::string_view package, std::string_view comment, bool hashed) const {
    std::string message(package);
    if (hashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(package.data()),
                         package.size(), nullptr, 0);
      message.assign(digest.begin(), digest.end());
    }
    const std::string sig = sign(message);
    const std::string line = std::string(hashed ? "ED" : "Ed") + std::string(key_id.begin(), key_id.end()) + sig;
    return "untrusted comment: signature from minisign secret key\n" + encode_base64(line) +
           "\ntrusted comment: " + std::string(comment) + "\n" + encode_base64(sign(sig + std::string(comment))) + "\n";
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  std::array<std::uint8_t, 8> key_id{};
  std::string setting;
  cv::config::MinisignPublicKey key{};
};

const Signer& signer() {
  static const Signer* s = new Signer();
  return *s;
}

const shell::Version& version(const char* text) {
  static std::map<std::string, shell::Version>* known = new std::map<std::string, shell::Version>();
  auto it = known->find(text);
  if (it == known->end()) it = known->emplace(text, *shell::parse_version(text)).first;
  return it->second;
}

void check_key_setting(std::string_view setting) {
  auto key = cv::config::decode_minisign_public_key(setting);
  if (!key) {
    CV_FUZZ_CHECK(!key.message().empty());
    return;
  }
  // The key read, written as a key file again, reads the same.
  const std::string line = "Ed" + std::string(key->key_id.begin(), key->key_id.end()) +
                           std::string(key->public_key.begin(), key->public_key.end());
  auto again = cv::config::decode_minisign_public_key(
      encode_base64("untrusted comment: " + key->comment + "\n" + encode_base64(line)));
  if (again) {
    CV_FUZZ_CHECK(again->key_id == key->key_id && again->public_key == key->public_key);
    CV_FUZZ_CHECK(again->comment == key->comment);
  } else {
    // Only a comment too long for the setting's cap may not come back.
    CV_FUZZ_CHECK(again.message() == "updater public key is too long");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = cv::fuzz::split_parts(cv::fuzz::as_text(data, size), 4);
  const std::string_view package = parts[0];
  const Signer& s = signer();
  const shell::Version& expected = version("0.1.16");
  const shell::Version& running = version("0.1.15");
  check_key_setting(parts[3]);

  // A signature the target did not make never passes: nobody else holds its key.
  auto forged = shell::verify_update_package(package, parts[2], s.key, expected, running);
  CV_FUZZ_CHECK(!forged && !forged.message().empty());

  // The trusted comment is one line of the file.
  std::string comment;
  for (char c : parts[1]) {
    if (c != '\n' && c != '\r') comment += c;
  }
  const bool hashed = !package.empty() && (package[0] & 1);
  std::string file = s.file(package, comment, hashed);
  if (!package.empty() && (package[0] & 2)) file = encode_base64(file);
  auto checked = shell::verify_update_package(package, file, s.key, expected, running);
  auto named = shell::signed_version_of(comment);
  auto named_version = named ? shell::parse_version(*named) : cv::Result<shell::Version>(cv::Error("none"));
  const bool should_pass =
      file.size() <= 8192 && named_version && shell::compare_versions(*named_version, expected) == 0;
  CV_FUZZ_CHECK(checked.ok() == should_pass);
  if (checked) CV_FUZZ_CHECK(checked->signed_version == *named);

  // The same signature over other bytes fails.
  const std::string other = std::string(package) + "x";
  CV_FUZZ_CHECK(!shell::verify_update_package(other, file, s.key, expected, running));
  return 0;
}
