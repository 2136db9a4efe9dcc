#include "config/own_origin.h"

#include <array>
#include <vector>

namespace cv::config {
namespace {

constexpr std::string_view kShellKey = "/index.html";
constexpr std::string_view kShellFolder = "/app";
constexpr int kStatusOk = 200;
constexpr int kStatusNotFound = 404;
constexpr int kStatusServerError = 500;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Malformed escapes stay as they are. The decoded bytes are compared with
// table keys only, so bytes that are not UTF-8 simply name no file.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex_value(in[i + 1]);
      int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

std::string_view last_segment(std::string_view key) {
  auto slash = key.rfind('/');
  return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

// The text after the last "." of the last segment, lower-cased; empty when
// there is none.
std::string extension_of(std::string_view key) {
  std::string_view name = last_segment(key);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool names_script_or_style(std::string_view key) {
  std::string ext = extension_of(key);
  return ext == "js" || ext == "mjs" || ext == "css";
}

fw::AssetReply error_reply(int status, std::string body) {
  fw::AssetReply r;
  r.status = status;
  r.content_type = "text/plain";
  r.headers.emplace("Access-Control-Allow-Origin", std::string(fw::kOwnOrigin));
  r.body = std::move(body);
  return r;
}

}  // namespace

std::string asset_key_for_path(std::string_view path) {
  if (path.ends_with("/")) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  std::string_view rest = decoded;
  if (rest.empty()) {
    rest = "index.html";
  } else if (rest.starts_with("/")) {
    rest.remove_prefix(1);
  }
  std::string key;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view segment = rest.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  return key.empty() ? std::string(kShellKey) : key;
}

bool looks_like_html(std::string_view body) {
  std::size_t i = 0;
  while (i < body.size() &&
         (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r' || body[i] == '\f'))
    ++i;
  std::string_view rest = body.substr(i);
  auto starts_with_nocase = [&](std::string_view tag) {
    if (rest.size() < tag.size()) return false;
    for (std::size_t k = 0; k < tag.size(); ++k) {
      char c = rest[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != tag[k]) return false;
    }
    return true;
  };
  // Every signature, the comment opener included, ends in a tag-terminating
  // byte (space or ">").
  static constexpr std::array<std::string_view, 17> kTags = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--",
  };
  for (std::string_view tag : kTags) {
    if (starts_with_nocase(tag) && rest.size() > tag.size() && (rest[tag.size()] == ' ' || rest[tag.size()] == '>')) {
      return true;
    }
  }
  return false;
}

std::string content_type_for(std::string_view requested_key, std::string_view body) {
  std::string ext = extension_of(requested_key);
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "html") return "text/html";
  if (looks_like_html(body)) return "text/html";
  return ext.empty() ? "application/octet-stream" : "text/html";
}

fw::AssetReply serve_own_origin(const WebAssetTable& table, std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view path;
  if (url.starts_with(fw::kOwnOrigin)) {
    std::string_view rest = url.substr(fw::kOwnOrigin.size());
    if (rest.empty() || rest.starts_with("/")) path = rest;
  }
  const std::string key = asset_key_for_path(path);

  std::vector<std::string> candidates{key};
  if (key.starts_with(std::string(kShellFolder) + "/")) candidates.push_back(key.substr(kShellFolder.size()));
  const WebAsset* found = nullptr;
  for (const std::string& c : candidates) {
    if ((found = table.find(c))) break;
  }
  if (!found && names_script_or_style(key)) return error_reply(kStatusNotFound, "");
  if (!found) {
    for (const std::string& c : {key + ".html", key + "/index.html", std::string(kShellKey)}) {
      if ((found = table.find(c))) break;
    }
  }
  if (!found) return error_reply(kStatusServerError, "the embedded web client holds no page shell");

  auto bytes = table.get(found->path);
  if (!bytes || !*bytes) {
    return error_reply(kStatusServerError, "embedded file " + std::string(found->path) + " cannot be read");
  }
  fw::AssetReply reply;
  reply.status = kStatusOk;
  reply.body = std::move(**bytes);
  reply.content_type = content_type_for(key, reply.body);
  reply.headers.emplace("Access-Control-Allow-Origin", std::string(fw::kOwnOrigin));
  return reply;
}

fw::OwnOriginHandler make_own_origin_handler(const WebAssetTable& table) {
  return [&table](std::string_view url) { return serve_own_origin(table, url); };
}

}  // namespace cv::config
