#include "config/own_origin.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace cv::config {
namespace {

// A table of small pages, compressed the way the build compresses.
class FixtureTable {
 public:
  FixtureTable(std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
    for (const auto& [path, text] : files) add(path, text);
    table_.files = assets_;
  }
  void add_raw(std::string_view path, std::string stream) {
    streams_.push_back(std::move(stream));
    push(path);
    table_.files = assets_;
  }
  const WebAssetTable& table() const { return table_; }

 private:
  void add(std::string_view path, std::string_view text) {
    std::string packed(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    std::size_t size = packed.size();
    BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                          &size, reinterpret_cast<std::uint8_t*>(packed.data()));
    packed.resize(size);
    streams_.push_back(std::move(packed));
    push(path);
  }
  void push(std::string_view path) {
    paths_.emplace_back(path);
    const std::string& s = streams_.back();
    assets_.push_back({paths_.back(), {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}});
  }
  std::deque<std::string> streams_;
  std::deque<std::string> paths_;
  std::vector<WebAsset> assets_;
  WebAssetTable table_;
};

constexpr std::string_view kShell = "<!doctype html><title>corvantis</title>";
constexpr std::string_view kScript = "console.log(1);";
constexpr std::string_view kStyles = "body{margin:0}";
constexpr std::string_view kTerm = "window.Terminal=1;";
constexpr std::string_view kTermCss = ".xterm{}";
constexpr std::string_view kFit = "window.FitAddon=1;";
constexpr std::string_view kDocs = "<p>docs</p>";
constexpr std::string_view kGuide = "<html><body>guide</body></html>";
constexpr std::string_view kBlob = "\x01\x02 plain bytes";

const FixtureTable& fixture() {
  static const FixtureTable t({{"/vendor/xterm.js", kTerm},
                               {"/vendor/xterm.css", kTermCss},
                               {"/app.js", kScript},
                               {"/styles.css", kStyles},
                               {"/index.html", kShell},
                               {"/vendor/addon-fit.js", kFit},
                               {"/docs.html", kDocs},
                               {"/guide/index.html", kGuide},
                               {"/blob", kBlob},
                               {"/blob.bin", kBlob}});
  return t;
}

TEST(OwnOrigin, AnswersRequestsWithEntriesAndContentTypes) {
  struct Case {
    std::string_view url;
    int status;
    std::string_view body;
    std::string_view type;
  } cases[] = {
      {"corvantis://app", 200, kShell, "text/html"},
      {"corvantis://app/", 200, kShell, "text/html"},
      {"corvantis://app/index.html", 200, kShell, "text/html"},
      {"corvantis://app/dashboard", 200, kShell, "text/html"},
      {"corvantis://app/devices/42?tab=log", 200, kShell, "text/html"},
      {"corvantis://app/vendor/", 200, kShell, "text/html"},
      {"corvantis://app/app.js", 200, kScript, "text/javascript"},
      {"corvantis://app/app.js?x#y", 200, kScript, "text/javascript"},
      {"corvantis://app/app.js#y?x", 200, kScript, "text/javascript"},
      {"corvantis://app/styles.css", 200, kStyles, "text/css"},
      {"corvantis://app/app%2Ejs", 200, kScript, "text/javascript"},
      {"corvantis://app/app%2ejs", 200, kScript, "text/javascript"},
      {"corvantis://app/vendor%2Fxterm.css", 200, kTermCss, "text/css"},
      {"corvantis://app/vendor\\xterm.js", 200, kTerm, "text/javascript"},
      {"corvantis://app/vendor%5Caddon-fit.js", 200, kFit, "text/javascript"},
      {"corvantis://app//vendor//xterm.js", 200, kTerm, "text/javascript"},
      {"corvantis://app/./app.js", 200, kScript, "text/javascript"},
      {"corvantis://app/docs", 200, kDocs, "text/html"},
      {"corvantis://app/guide", 200, kGuide, "text/html"},
      {"corvantis://app/guide/", 200, kGuide, "text/html"},
      {"corvantis://app/blob", 200, kBlob, "application/octet-stream"},
      {"corvantis://app/blob.bin", 200, kBlob, "text/html"},
      // The page shell refers to its files under /app/.
      {"corvantis://app/app/app.js", 200, kScript, "text/javascript"},
      {"corvantis://app/app/styles.css", 200, kStyles, "text/css"},
      {"corvantis://app/app/vendor/xterm.css", 200, kTermCss, "text/css"},
      {"corvantis://app/app/vendor/addon-fit.js", 200, kFit, "text/javascript"},
      {"corvantis://app/app/", 200, kShell, "text/html"},
      // A missing script or style sheet is not answered with the page shell.
      {"corvantis://app/missing.js", 404, "", "text/plain"},
      {"corvantis://app/sw.js", 404, "", "text/plain"},
      {"corvantis://app/app/sw.js", 404, "", "text/plain"},
      {"corvantis://app/lib/module.mjs", 404, "", "text/plain"},
      {"corvantis://app/theme.css?v=2", 404, "", "text/plain"},
      {"corvantis://app/APP.JS", 404, "", "text/plain"},
      // Other missing files still get the shell, typed by extension or bytes.
      {"corvantis://app/icons/icon-192.png", 200, kShell, "text/html"},
      {"corvantis://app/manifest.webmanifest", 200, kShell, "text/html"},
      {"corvantis://app/../index.html", 200, kShell, "text/html"},
      {"corvantis://app/%", 200, kShell, "text/html"},
      {"corvantis://app/%ff%fe", 200, kShell, "text/html"},
      // Keys only ever name table entries: NUL bytes and parent segments
      // stay in the key and match nothing.
      {"corvantis://app/app.js%00", 200, kShell, "text/html"},
      {"corvantis://app/index.html%00.js", 404, "", "text/plain"},
      {"corvantis://app/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd", 200, kShell, "text/html"},
      {"corvantis://app/vendor/..%5C..%5Capp.js", 404, "", "text/plain"},
      // Anything not on the own origin has an empty path.
      {"corvantis://application/app.js", 200, kShell, "text/html"},
      {"corvantis://app\\app.js", 200, kShell, "text/html"},
      {"https://corvantis.example/app.js", 200, kShell, "text/html"},
      {"", 200, kShell, "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    fw::AssetReply r = serve_own_origin(fixture().table(), c.url);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.content_type, c.type);
    ASSERT_TRUE(r.headers.contains("Access-Control-Allow-Origin"));
    EXPECT_EQ(r.headers.at("Access-Control-Allow-Origin"), fw::kOwnOrigin);
  }
}

TEST(OwnOrigin, FailsWithAnErrorWhenNothingAnswers) {
  FixtureTable no_shell({{"/app.js", kScript}});
  fw::AssetReply r = serve_own_origin(no_shell.table(), "corvantis://app/dashboard");
  EXPECT_EQ(r.status, 500);
  EXPECT_FALSE(r.body.empty());

  FixtureTable damaged({{"/app.js", kScript}});
  damaged.add_raw("/index.html", "\xff\x00 not brotli");
  r = serve_own_origin(damaged.table(), "corvantis://app/");
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("/index.html"), std::string::npos);
}

TEST(OwnOrigin, HandlerServesTheTableItWasGiven) {
  fw::OwnOriginHandler h = make_own_origin_handler(fixture().table());
  EXPECT_EQ(h("corvantis://app/app.js").body, kScript);
  EXPECT_EQ(h("corvantis://app/app.js").body, kScript);
}

TEST(OwnOrigin, KeysForPaths) {
  struct Case {
    std::string_view path, key;
  } cases[] = {
      {"", "/index.html"},      {"/", "/index.html"}, {"/a/b/", "/a/b"},     {"/a\\b", "/a/b"}, {"/a%2Fb", "/a/b"},
      {"/a%20b.js", "/a b.js"}, {"a.js", "/a.js"},    {"//", "/index.html"}, {"/%2e/x", "/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(asset_key_for_path(c.path), c.key) << c.path;
}

TEST(OwnOrigin, SniffsHtmlSignatures) {
  struct Case {
    std::string_view body;
    bool html;
  } cases[] = {
      {"<!doctype html><p>", true},
      {"  \r\n\t<HTML>", true},
      {"<head>", true},
      {"<script src=x>", true},
      {"<!-- note", true},
      {"<p>text", true},
      {"<b>bold</b>", true},
      {"<pre>", false},
      {"<htmlx>", false},
      {"<html", false},
      {"hello <html>", false},
      {"", false},
      {"<!-->", true},
      {"<!--note-->", false},
      {"<!---->", false},
      {"\x89PNG\r\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_html(c.body), c.html) << c.body;
}

}  // namespace
}  // namespace cv::config
