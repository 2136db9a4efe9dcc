// assetgen: turns files of the build into constant tables compiled into the
// program.
//
//   assetgen web --out FILE.cc [--digest KEY]... KEY=PATH...
//     The embedded web client: each file brotli-compressed (quality 11,
//     22-bit window), in the order given, with the SHA-256 hash sources of
//     the files named by --digest. Keys begin with "/".
//
//   assetgen icon --out FILE.cc PATH.png...
//     The program's icon group: each PNG decoded to 32-bit BGRA rows, top
//     row first, with its AND mask (1 where the pixel is fully transparent),
//     the form the icon loader reads.
//
// The output is written to a temporary file and renamed, so a failed run
// never leaves a half-written table behind; a table that already holds the
// same text is left alone, time stamp and all, so that nothing compiled from
// it is rebuilt. Exit status 1 with a message on any error.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kBrotliQuality = 11;
constexpr int kBrotliWindowBits = 22;
constexpr std::size_t kBytesPerLine = 24;
// Icons larger than this are not program icons; refuse rather than embed.
constexpr std::uint32_t kMaxIconSide = 1024;

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "assetgen: " << message << "\n";
  std::exit(1);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  if (!in.good() && !in.eof()) fail("error reading " + path);
  return s.str();
}

void write_atomically(const std::string& path, const std::string& text) {
  if (std::ifstream current(path, std::ios::binary); current) {
    std::ostringstream s;
    s << current.rdbuf();
    if (current.good() && s.str() == text) return;
  }
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot write " + tmp);
    out << text;
    out.close();
    if (!out) fail("error writing " + tmp);
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) fail("cannot rename " + tmp + " to " + path + ": " + ec.message());
}

std::string cxx_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void emit_bytes(std::ostringstream& out, const std::string& name, std::string_view bytes) {
  out << "alignas(16) constexpr std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % kBytesPerLine == 0) out << "\n   ";
    char buf[8];
    std::snprintf(buf, sizeof buf, " 0x%02x,", static_cast<unsigned char>(bytes[i]));
    out << buf;
  }
  // A zero-length array is not C++; an empty file still gets one byte of
  // storage and its real size is kept beside it.
  if (bytes.empty()) out << " 0";
  out << "\n};\n";
}

std::string brotli_compress(const std::string& data, const std::string& what) {
  // The streaming encoder, not the one-shot call: for an empty file the
  // one-shot call writes a stream declaring a 16-bit window, and every
  // embedded stream is to declare the 22-bit window.
  BrotliEncoderState* s = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  if (!s || !BrotliEncoderSetParameter(s, BROTLI_PARAM_QUALITY, kBrotliQuality) ||
      !BrotliEncoderSetParameter(s, BROTLI_PARAM_LGWIN, kBrotliWindowBits) ||
      !BrotliEncoderSetParameter(s, BROTLI_PARAM_SIZE_HINT,
                                 static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), 1u << 30)))) {
    fail("brotli encoder set-up failed for " + what);
  }
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t avail_in = data.size();
  const std::uint8_t* next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t avail_out = out.size();
  std::uint8_t* next_out = reinterpret_cast<std::uint8_t*>(out.data());
  while (!BrotliEncoderIsFinished(s)) {
    if (avail_out == 0) fail("brotli output overflow for " + what);
    if (!BrotliEncoderCompressStream(s, BROTLI_OPERATION_FINISH, &avail_in, &next_in, &avail_out, &next_out, nullptr)) {
      fail("brotli compression failed for " + what);
    }
  }
  BrotliEncoderDestroyInstance(s);
  out.resize(out.size() - avail_out);
  // Read it back: what is embedded must decode to the very bytes of the file.
  std::string back(data.size(), '\0');
  std::size_t back_size = back.size();
  if (BrotliDecoderDecompress(out.size(), reinterpret_cast<const std::uint8_t*>(out.data()), &back_size,
                              reinterpret_cast<std::uint8_t*>(back.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      back_size != data.size() || back != data) {
    fail("compressed " + what + " does not decode to the original");
  }
  return out;
}

std::string csp_sha256(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr)) fail("SHA-256 failed");
  unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

struct Args {
  std::string out;
  std::vector<std::string> digests;
  std::vector<std::string> inputs;
};

Args parse_args(int argc, char** argv, int first) {
  Args a;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--out" || arg == "--digest") {
      if (i + 1 >= argc) fail(arg + " needs a value");
      (arg == "--out" ? a.out : a.digests.emplace_back()) = argv[++i];
    } else {
      a.inputs.push_back(arg);
    }
  }
  if (a.out.empty()) fail("--out is required");
  if (a.inputs.empty()) fail("no input files");
  return a;
}

int make_web_table(const Args& a) {
  std::ostringstream out;
  out << "// Generated by tools/assetgen from the web client's build. Do not edit.\n"
      << "#include \"config/web_assets.h\"\n\n#include <cstdint>\n\nnamespace cv::config {\nnamespace {\n\n";
  std::vector<std::pair<std::string, std::size_t>> entries;  // key, compressed size
  std::set<std::string> keys;
  std::map<std::string, std::string> digest_by_key;
  std::set<std::string> wanted_digests(a.digests.begin(), a.digests.end());
  for (const std::string& input : a.inputs) {
    auto eq = input.find('=');
    if (eq == std::string::npos) fail("input must be KEY=PATH: " + input);
    std::string key = input.substr(0, eq);
    std::string path = input.substr(eq + 1);
    if (!key.starts_with("/") || key.ends_with("/") || key.find('\\') != std::string::npos) {
      fail("key must begin with '/' and name a file: " + key);
    }
    if (!keys.insert(key).second) fail("duplicate key " + key);
    std::string data = read_file(path);
    std::string packed = brotli_compress(data, path);
    emit_bytes(out, "kFile" + std::to_string(entries.size()), packed);
    out << "constexpr std::size_t kFile" << entries.size() << "Size = " << packed.size() << ";\n\n";
    entries.emplace_back(key, packed.size());
    if (wanted_digests.erase(key)) digest_by_key[key] = csp_sha256(data);
  }
  if (!wanted_digests.empty()) fail("--digest names no input: " + *wanted_digests.begin());
  // In the order the --digest options name them.
  std::vector<std::string> digest_values;
  for (const std::string& key : a.digests) digest_values.push_back(digest_by_key.at(key));

  out << "constexpr WebAsset kFiles[] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out << "    {" << cxx_string(entries[i].first) << ", {kFile" << i << ", kFile" << i << "Size}},\n";
  }
  out << "};\n\n";
  if (digest_values.empty()) {
    out << "constexpr std::span<const std::string_view> kScriptDigests;\n";
  } else {
    out << "constexpr std::string_view kScriptDigestList[] = {\n";
    for (const std::string& d : digest_values) out << "    " << cxx_string(d) << ",\n";
    out << "};\nconstexpr std::span<const std::string_view> kScriptDigests = kScriptDigestList;\n";
  }
  out << "\n}  // namespace\n\n"
      << "const WebAssetTable& embedded_web_assets() {\n"
      << "  static const WebAssetTable table{kFiles, kScriptDigests, {}};\n"
      << "  return table;\n}\n\n}  // namespace cv::config\n";
  write_atomically(a.out, out.str());
  return 0;
}

struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string bgra;
  std::string mask;
};

Decoded decode_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) fail(path + ": " + image.message);
  image.format = PNG_FORMAT_BGRA;
  if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide || image.height > kMaxIconSide) {
    png_image_free(&image);
    fail(path + ": icon size out of range");
  }
  Decoded d;
  d.width = image.width;
  d.height = image.height;
  d.bgra.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.bgra.data(), 0, nullptr)) fail(path + ": " + image.message);
  d.mask.resize(static_cast<std::size_t>(d.width) * d.height);
  for (std::size_t i = 0; i < d.mask.size(); ++i) d.mask[i] = d.bgra[4 * i + 3] == 0 ? '\1' : '\0';
  return d;
}

int make_icon_table(const Args& a) {
  std::ostringstream out;
  out << "// Generated by tools/assetgen from the program's icons. Do not edit.\n"
      << "#include \"config/icon.h\"\n\n#include <cstdint>\n\nnamespace cv::config {\nnamespace {\n\n";
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  for (const std::string& path : a.inputs) {
    Decoded d = decode_png(path);
    std::size_t i = sizes.size();
    emit_bytes(out, "kColour" + std::to_string(i), d.bgra);
    emit_bytes(out, "kMask" + std::to_string(i), d.mask);
    sizes.emplace_back(d.width, d.height);
  }
  out << "constexpr IconImage kImages[] = {\n";
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    out << "    {" << sizes[i].first << ", " << sizes[i].second << ", kColour" << i << ", kMask" << i << "},\n";
  }
  out << "};\n\n}  // namespace\n\n"
      << "std::span<const IconImage> embedded_icon_group() { return kImages; }\n\n}  // namespace cv::config\n";
  write_atomically(a.out, out.str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: assetgen web|icon --out FILE.cc ...");
  std::string mode = argv[1];
  Args a = parse_args(argc, argv, 2);
  if (mode == "web") return make_web_table(a);
  if (mode == "icon") return make_icon_table(a);
  fail("unknown mode " + mode);
}
