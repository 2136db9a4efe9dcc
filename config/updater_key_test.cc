#include "config/updater_key.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "common/base64.h"
#include "config/build_settings.h"

namespace cv::config {
namespace {

struct KeyPair {
  std::string setting;
  std::array<std::uint8_t, 8> id;
  std::array<std::uint8_t, 32> pk;
};

// A fresh key pair written as the setting holds it; the secret half is dropped.
KeyPair make_key_pair(std::string_view tag = "Ed",
                      std::string_view comment = "untrusted comment: minisign public key 1") {
  EXPECT_GE(sodium_init(), 0);
  KeyPair k;
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(k.pk.data(), sk);
  sodium_memzero(sk, sizeof sk);
  randombytes_buf(k.id.data(), k.id.size());
  std::string line(tag);
  line.append(reinterpret_cast<const char*>(k.id.data()), k.id.size());
  line.append(reinterpret_cast<const char*>(k.pk.data()), k.pk.size());
  k.setting = encode_base64(std::string(comment) + "\n" + encode_base64(line) + "\n");
  return k;
}

TEST(UpdaterKey, DecodesFreshKeyPairs) {
  for (int i = 0; i < 4; ++i) {
    KeyPair k = make_key_pair();
    auto key = decode_minisign_public_key(k.setting);
    ASSERT_TRUE(key.ok()) << key.message();
    EXPECT_EQ(key->key_id, k.id);
    EXPECT_EQ(key->public_key, k.pk);
    EXPECT_EQ(key->comment, "minisign public key 1");
  }
}

TEST(UpdaterKey, TheConfiguredKeyIsAMinisignPublicKey) {
  auto key = decode_minisign_public_key(build::kUpdaterPublicKey);
  EXPECT_TRUE(key.ok()) << key.message();
}

TEST(UpdaterKey, RefusesWhatIsNotAPublicKey) {
  const std::string cases[] = {
      "",
      "not base64!",
      encode_base64("untrusted comment: x"),
      encode_base64("no comment line\n" + make_key_pair().setting),
      make_key_pair("Ex").setting,
      make_key_pair("Ed", "comment: missing the prefix").setting,
      encode_base64("untrusted comment: x\nRWQ=\n"),
      std::string(2000, 'A'),
  };
  for (const std::string& c : cases) EXPECT_FALSE(decode_minisign_public_key(c).ok()) << c;
}

}  // namespace
}  // namespace cv::config
