#include "config/web_assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <sstream>

namespace cv::config {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string csp_sha256(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

// The window size a brotli stream declares in its first bits (RFC 7932, 9.1).
int declared_window_bits(std::span<const std::uint8_t> s) {
  if (s.empty()) return -1;
  const unsigned b = s[0];
  if ((b & 1) == 0) return 16;
  const unsigned n = (b >> 1) & 7;
  if (n != 0) return 17 + static_cast<int>(n);
  const unsigned m = (b >> 4) & 7;
  return m == 0 ? 17 : 8 + static_cast<int>(m);
}

TEST(EmbeddedWebAssets, HoldsTheSixFilesOfTheBuildInStoredOrder) {
  const WebAssetTable& t = embedded_web_assets();
  const std::string_view expected[] = {"/vendor/xterm.js", "/vendor/xterm.css", "/app.js",
                                       "/styles.css",      "/index.html",       "/vendor/addon-fit.js"};
  ASSERT_EQ(t.files.size(), std::size(expected));
  for (std::size_t i = 0; i < t.files.size(); ++i) {
    const WebAsset& a = t.files[i];
    SCOPED_TRACE(a.path);
    EXPECT_EQ(a.path, expected[i]);
    EXPECT_EQ(declared_window_bits(a.content), 22);
    auto bytes = t.get(a.path);
    ASSERT_TRUE(bytes.ok()) << bytes.message();
    ASSERT_TRUE(bytes->has_value());
    EXPECT_EQ(**bytes, read_file(std::string(CV_EMBEDDED_WEB_DIR) + std::string(a.path)));
  }
}

TEST(EmbeddedWebAssets, DigestsAreHashSourcesOfTheBuildsScripts) {
  const WebAssetTable& t = embedded_web_assets();
  ASSERT_EQ(t.script_digests.size(), 3u);
  const std::string_view scripts[] = {"/app.js", "/vendor/xterm.js", "/vendor/addon-fit.js"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.script_digests[i].size(), 53u);
    EXPECT_EQ(t.script_digests[i], csp_sha256(read_file(std::string(CV_EMBEDDED_WEB_DIR) + std::string(scripts[i]))));
  }
  EXPECT_TRUE(t.page_digests.empty());
  EXPECT_EQ(t.digests("/index.html").size(), 3u);
}

TEST(WebAssetTable, LooksUpExactPathsOnly) {
  const WebAssetTable& t = embedded_web_assets();
  EXPECT_NE(t.find("/app.js"), nullptr);
  for (std::string_view key : {"app.js", "/app.js/", "/APP.JS", "/app", "", "/vendor"}) {
    EXPECT_EQ(t.find(key), nullptr) << key;
    auto r = t.get(key);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->has_value()) << key;
  }
}

TEST(BrotliDecompress, RefusesDamagedStreams) {
  const std::string text(10000, 'x');
  std::string packed(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  std::size_t size = packed.size();
  ASSERT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(packed.data())));
  packed.resize(size);
  auto bytes = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  auto ok = brotli_decompress(bytes(packed), 1);
  ASSERT_TRUE(ok.ok()) << ok.message();
  EXPECT_EQ(*ok, text);

  EXPECT_FALSE(brotli_decompress(bytes(packed.substr(0, packed.size() / 2)), 0).ok());
  EXPECT_FALSE(brotli_decompress(bytes(packed + "junk"), 0).ok());
  EXPECT_FALSE(brotli_decompress(bytes(std::string("\xff\xff\xff\xff", 4)), 0).ok());
  EXPECT_FALSE(brotli_decompress({}, 0).ok());
}

}  // namespace
}  // namespace cv::config
