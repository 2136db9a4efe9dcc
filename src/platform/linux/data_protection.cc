// Stand-in for the per-user data protection of the target platform: an
// XChaCha20-Poly1305 secretbox under a random key that lives in a file only
// the user can read, in the user's data folder.
#include "platform/data_protection.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/owner_file.h"
#include "platform/paths.h"

namespace cv::platform {
namespace {

constexpr const char* kKeyFileName = "user-data-protection.key";
constexpr std::size_t kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMacBytes = crypto_secretbox_MACBYTES;
constexpr int kBase64Variant = sodium_base64_VARIANT_ORIGINAL;

// The key in memory, wiped when the process ends normally.
struct Key {
  unsigned char bytes[kKeyBytes];
  ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

Status ensure_sodium() {
  static const int rc = sodium_init();
  if (rc < 0) return Error("data protection unavailable: libsodium could not start");
  return {};
}

// Reads the user's key, making it on first use. `create` false: a missing
// key is an error (nothing sealed with it can exist).
Result<Key> user_key(bool create) {
  if (auto ok = ensure_sodium(); !ok) return ok.error();
  auto dir = data_dir();
  if (!dir) return Error("data protection unavailable: no profile folder");
  const auto path = *dir / kKeyFileName;
  // One process makes the key at a time; a second writer would replace it
  // and orphan what the first sealed.
  static std::mutex make_mu;
  std::lock_guard lock(make_mu);
  auto stored = read_file_no_follow(path, kKeyBytes + 1);
  Key key{};
  if (stored) {
    if (stored->size() != kKeyBytes) return Error("data protection key is damaged: " + path.string());
    std::copy(stored->begin(), stored->end(), key.bytes);
    sodium_memzero(stored->data(), stored->size());
    return key;
  }
  if (!create) return Error("no data protection key for this user");
  if (!make_data_dir()) return Error("data protection key cannot be stored: the data folder cannot be used");
  crypto_secretbox_keygen(key.bytes);
  if (auto written = write_owner_only_file(path, std::string_view(reinterpret_cast<const char*>(key.bytes), kKeyBytes));
      !written) {
    return Error("data protection key cannot be stored: " + written.message());
  }
  return key;
}

}  // namespace

Result<std::string> protect_for_user(std::string_view secret) {
  auto key = user_key(true);
  if (!key) return key.error();
  std::vector<unsigned char> box(kNonceBytes + kMacBytes + secret.size());
  randombytes_buf(box.data(), kNonceBytes);
  crypto_secretbox_easy(box.data() + kNonceBytes, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                        box.data(), key->bytes);
  std::string text(sodium_base64_ENCODED_LEN(box.size(), kBase64Variant), '\0');
  sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), kBase64Variant);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

Result<std::string> unprotect_for_user(std::string_view sealed) {
  if (auto ok = ensure_sodium(); !ok) return ok.error();
  std::vector<unsigned char> box(sealed.size());
  std::size_t box_len = 0;
  if (sodium_base642bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &box_len, nullptr,
                        kBase64Variant) != 0 ||
      box_len < kNonceBytes + kMacBytes) {
    return Error("protected data is damaged");
  }
  auto key = user_key(false);
  if (!key) return key.error();
  std::string clear(box_len - kNonceBytes - kMacBytes, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), box.data() + kNonceBytes,
                                 box_len - kNonceBytes, box.data(), key->bytes) != 0) {
    return Error("protected data cannot be opened with this user's key");
  }
  return clear;
}

}  // namespace cv::platform
