// The build-time context: what the program hands the framework at start-up.
//
// Start-up calls make_app_context() once, on the short-lived context thread,
// and moves the result into the application builder. The record is complete
// (identity, the window "main", the updater's settings, package facts, the
// default window icon, the grant, the own-origin handler over the embedded
// web client, the page scripts, the window's navigation limits) and
// immutable afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "config/icon.h"
#include "config/web_assets.h"
#include "framework/context.h"

namespace cv::config {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kUpdaterPluginName = "updater";
// The standard icon size the program asks for; the system stand-in reports
// the conventional 32 pixels.
inline constexpr int kSystemIconSide = 32;

// The settings the context is made from; build_settings() gives this build's.
struct AppSettings {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string start_url;
  std::vector<std::string> update_feeds;
  std::string updater_public_key;
  int system_icon_side = kSystemIconSide;
};

AppSettings build_settings();

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;  // after "-", empty when none
  std::string build;        // after "+", empty when none
};

// Semantic Versioning 2.0.0 text; the error says what is wrong.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Semantic Versioning precedence (build metadata ignored): <0, 0 or >0.
int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b);

// Assembles the context from `settings`. Fails when the start URL is not an
// absolute http(s) URL with a host or the version is not a semantic version.
// A missing or unreadable icon is no failure: the context then has no
// default window icon.
Result<fw::Context> assemble_app_context(const AppSettings& settings, const WebAssetTable& assets,
                                         std::span<const IconImage> icon_group);

// A failed assembly ends the process at once (no at-exit clean-up) with this
// status, after this fixed line and the failure's text on standard error.
inline constexpr int kContextFailedStatus = 101;
inline constexpr std::string_view kContextFailedMessage = "the generated context failed during creation";

// The assembled context, or the end of the process as above.
fw::Context context_or_exit(Result<fw::Context> context);

// This build's context over the embedded web client and icon. It has no
// error result: a build whose fixed settings do not parse ends the process
// as context_or_exit says.
fw::Context make_app_context(const WebAssetTable& assets = embedded_web_assets());

// The updater plugin's page script: adds the module `updater` (check,
// download, install, downloadAndInstall) to the page bridge when the bridge
// exists.
std::string_view updater_page_script();

}  // namespace cv::config
