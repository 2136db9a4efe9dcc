#include "config/app_context.h"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "config/build_settings.h"
#include "config/grant.h"
#include "config/navigation_limits.h"
#include "config/own_origin.h"
#include "config/permission_manifests.h"

namespace cv::config {
namespace {

constexpr double kWindowWidth = 1240, kWindowHeight = 820;
constexpr double kWindowMinWidth = 900, kWindowMinHeight = 620;
constexpr std::string_view kAuthors = "Oskeld Labs";
constexpr std::string_view kDescription =
    "corvantis Desktop Durudadaz \xE2\x80\x94 Fleet Control Plane & Native Zorerov Idovi";
constexpr std::string_view kPackageName = "corvantis-companion";

// Runs after the framework's bridge and before its seal, so the module
// becomes part of the frozen bridge.
constexpr std::string_view kUpdaterScript = R"js((function () {
  'use strict';
  var bridge = window.__CORVANTIS__;
  if (!bridge || !bridge.core || typeof bridge.core.invoke !== 'function' || bridge.updater) return;
  function call(command, options) {
    return bridge.core.invoke('plugin:updater|' + command, options || {});
  }
  var updater = Object.freeze({
    check: function (options) { return call('check', options); },
    download: function (options) { return call('download', options); },
    install: function (options) { return call('install', options); },
    downloadAndInstall: function (options) { return call('download_and_install', options); }
  });
  try {
    Object.defineProperty(bridge, 'updater', { value: updater, enumerable: true });
  } catch (e) {
    // A bridge sealed already takes no further modules.
  }
})();
)js";

Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (part.empty()) return make_error("version " + std::string(what) + " is empty");
  if (part.size() > 1 && part[0] == '0') return make_error("version " + std::string(what) + " has a leading zero");
  std::uint64_t v = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return make_error("version " + std::string(what) + " is not a number");
    if (v > (UINT64_MAX - 9) / 10) return make_error("version " + std::string(what) + " is too large");
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// Pre-release identifiers that are all digits are numbers and so take no
// leading zero; build identifiers may.
bool valid_identifiers(std::string_view dotted, bool numbers_without_leading_zero) {
  if (dotted.empty()) return false;
  std::size_t start = 0;
  while (start <= dotted.size()) {
    std::size_t end = dotted.find('.', start);
    if (end == std::string_view::npos) end = dotted.size();
    std::string_view id = dotted.substr(start, end - start);
    if (id.empty()) return false;
    bool all_digits = true;
    for (char c : id) {
      const bool digit = c >= '0' && c <= '9';
      if (!(digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
      all_digits = all_digits && digit;
    }
    if (numbers_without_leading_zero && all_digits && id.size() > 1 && id[0] == '0') return false;
    start = end + 1;
  }
  return true;
}

Status check_start_url(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return make_error("start URL \"" + std::string(url) + "\" does not parse: " + parsed.error().message());
  if (parsed->scheme() != "https" && parsed->scheme() != "http") {
    return make_error("start URL \"" + std::string(url) + "\" is not http or https");
  }
  if (!parsed->has_authority() || parsed->encoded_host().empty()) {
    return make_error("start URL \"" + std::string(url) + "\" has no host");
  }
  return {};
}

fw::WindowConfig main_window_config(const AppSettings& s) {
  fw::WindowConfig w;
  w.label = std::string(kMainWindowLabel);
  w.create = true;
  w.title = s.product_name;
  w.url = s.start_url;
  w.width = kWindowWidth;
  w.height = kWindowHeight;
  w.min_width = kWindowMinWidth;
  w.min_height = kWindowMinHeight;
  w.center = false;
  w.resizable = w.maximizable = w.minimizable = w.closable = true;
  w.decorations = w.visible = w.focus = w.focusable = true;
  w.skip_taskbar = w.always_on_top = w.fullscreen = w.maximized = false;
  w.zoom_hotkeys_enabled = false;
  w.drag_drop_enabled = true;
  w.browser_accelerator_keys = true;
  return w;
}

}  // namespace

AppSettings build_settings() {
  AppSettings s;
  s.product_name = std::string(build::kProductName);
  s.version = std::string(build::kVersion);
  s.identifier = std::string(build::kIdentifier);
  s.start_url = std::string(build::kStartUrl);
  s.update_feeds.assign(build::kUpdateFeeds.begin(), build::kUpdateFeeds.end());
  s.updater_public_key = std::string(build::kUpdaterPublicKey);
  s.system_icon_side = kSystemIconSide;
  return s;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false))
      return make_error("version \"" + std::string(text) + "\" has a bad build part");
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre_release, true))
      return make_error("version \"" + std::string(text) + "\" has a bad pre-release part");
    core = core.substr(0, dash);
  }
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) {
      return make_error("version \"" + std::string(text) + "\" is not major.minor.patch");
    }
    parts[i] = core.substr(0, dot);
    core = dot == std::string_view::npos ? std::string_view() : core.substr(dot + 1);
  }
  const std::string_view names[3] = {"major", "minor", "patch"};
  std::uint64_t* fields[3] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto n = parse_number(parts[i], names[i]);
    if (!n) return make_error("version \"" + std::string(text) + "\": " + n.message());
    *fields[i] = *n;
  }
  return v;
}

namespace {

std::vector<std::string_view> dotted_parts(std::string_view dotted) {
  std::vector<std::string_view> out;
  if (dotted.empty()) return out;
  std::size_t start = 0;
  for (;;) {
    auto dot = dotted.find('.', start);
    out.push_back(dotted.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

bool is_numeric(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int compare_identifier(std::string_view a, std::string_view b) {
  const bool na = is_numeric(a), nb = is_numeric(b);
  if (na != nb) return na ? -1 : 1;  // numeric identifiers have lower precedence
  if (na && a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

template <typename T>
int three_way(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (int c = three_way(a.major, b.major); c != 0) return c;
  if (int c = three_way(a.minor, b.minor); c != 0) return c;
  if (int c = three_way(a.patch, b.patch); c != 0) return c;
  // A pre-release comes before its release.
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  const auto pa = dotted_parts(a.pre_release), pb = dotted_parts(b.pre_release);
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    if (int c = compare_identifier(pa[i], pb[i]); c != 0) return c;
  }
  return three_way(pa.size(), pb.size());
}

Result<fw::Context> assemble_app_context(const AppSettings& settings, const WebAssetTable& assets,
                                         std::span<const IconImage> icon_group) {
  if (auto st = check_start_url(settings.start_url); !st) return st.error();
  if (auto v = parse_semantic_version(settings.version); !v) return v.error();

  fw::Context c;
  c.identity = fw::Identity{settings.product_name, settings.version, settings.identifier};
  c.windows.push_back(main_window_config(settings));
  c.plugin_settings = nlohmann::json::object();
  c.plugin_settings[std::string(kUpdaterPluginName)] = {
      {"endpoints", settings.update_feeds},
      {"pubkey", settings.updater_public_key},
  };
  c.package_info = fw::PackageInfo{settings.product_name, settings.version, std::string(kAuthors),
                                   std::string(kDescription), std::string(kPackageName)};
  c.default_window_icon = load_default_window_icon(icon_group, settings.system_icon_side);

  const Capability capability = main_window_capability();
  auto manifests = std::make_shared<const PermissionManifests>(permission_manifests());
  auto grant = resolve_capability(capability, std::move(manifests));
  if (!grant) return make_error("the window's grant does not resolve: " + grant.message());
  c.grant = std::make_shared<const ResolvedGrant>(std::move(*grant));
  auto limits = NavigationLimits::for_capability(capability);
  if (!limits) return make_error("the window's navigation limits do not compile: " + limits.message());
  c.navigation_allowed = [limits = std::make_shared<const NavigationLimits>(std::move(*limits))](std::string_view url) {
    return limits->allows(url);
  };
  c.own_origin_handler = make_own_origin_handler(assets);
  c.global_scripts.emplace_back(kUpdaterScript);
  return c;
}

fw::Context context_or_exit(Result<fw::Context> context) {
  if (!context) {
    std::fprintf(stderr, "%s\n%s\n", std::string(kContextFailedMessage).c_str(), context.message().c_str());
    std::fflush(stderr);
    std::_Exit(kContextFailedStatus);
  }
  return std::move(*context);
}

fw::Context make_app_context(const WebAssetTable& assets) {
  return context_or_exit(assemble_app_context(build_settings(), assets, embedded_icon_group()));
}

std::string_view updater_page_script() { return kUpdaterScript; }

}  // namespace cv::config
