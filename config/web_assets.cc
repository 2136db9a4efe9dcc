#include "config/web_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace cv::config {
namespace {

// No embedded file comes near this; a stream that decodes to more is not one
// of ours.
constexpr std::size_t kMaxDecodedBytes = 64u * 1024 * 1024;
constexpr std::size_t kMinChunk = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

Result<std::string> brotli_decompress(std::span<const std::uint8_t> stream, std::size_t size_hint) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return make_error("brotli decoder could not be created");
  std::string out;
  out.reserve(size_hint);
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  for (;;) {
    std::size_t used = out.size();
    out.resize(used + std::max(kMinChunk, out.capacity() - used));
    std::uint8_t* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + used;
    std::size_t avail_out = out.size() - used;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.resize(out.size() - avail_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0) return make_error("brotli stream is followed by extra bytes");
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_ERROR) {
      return make_error(std::string("brotli stream is corrupt: ") +
                        BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return make_error("brotli stream is truncated");
    if (out.size() > kMaxDecodedBytes) return make_error("brotli stream decodes to more than the limit");
  }
}

const WebAsset* WebAssetTable::find(std::string_view key) const {
  for (const WebAsset& a : files) {
    if (a.path == key) return &a;
  }
  return nullptr;
}

Result<std::optional<std::string>> WebAssetTable::get(std::string_view key) const {
  const WebAsset* a = find(key);
  if (!a) return std::optional<std::string>();
  auto bytes = brotli_decompress(a->content, a->content.size());
  if (!bytes) return make_error(std::string(key) + ": " + bytes.message());
  return std::optional<std::string>(std::move(*bytes));
}

std::vector<std::string_view> WebAssetTable::digests(std::string_view page) const {
  std::vector<std::string_view> out(script_digests.begin(), script_digests.end());
  for (const PageDigests& p : page_digests) {
    if (p.page == page) out.insert(out.end(), p.digests.begin(), p.digests.end());
  }
  return out;
}

}  // namespace cv::config
