// The embedded web client: a constant table of brotli-compressed files keyed
// by path ("/index.html", "/app.js", ...), generated at build time from the
// web client's build by tools/assetgen, plus the SHA-256 hash sources of the
// scripts the build covers. Read-only; safe to use from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace cv::config {

struct WebAsset {
  std::string_view path;                  // leading "/", relative to the client's build folder
  std::span<const std::uint8_t> content;  // one brotli stream
};

struct PageDigests {
  std::string_view page;
  std::span<const std::string_view> digests;
};

struct WebAssetTable {
  std::span<const WebAsset> files;                   // in stored order
  std::span<const std::string_view> script_digests;  // "'sha256-<base64>'"
  std::span<const PageDigests> page_digests;         // per page path; empty in this build

  // The entry whose path equals `key` exactly, or null.
  const WebAsset* find(std::string_view key) const;

  // The decompressed bytes of the entry at `key`, or nothing when no entry
  // has that path. A new buffer every call; nothing is cached. A stream that
  // does not decode is an error.
  Result<std::optional<std::string>> get(std::string_view key) const;

  // The script digests followed by those the per-page map holds for `page`.
  std::vector<std::string_view> digests(std::string_view page) const;
};

// Decodes one brotli stream; `size_hint` is the first capacity.
Result<std::string> brotli_decompress(std::span<const std::uint8_t> stream, std::size_t size_hint);

// The table compiled into this program.
const WebAssetTable& embedded_web_assets();

}  // namespace cv::config
