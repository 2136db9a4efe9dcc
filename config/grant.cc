#include "config/grant.h"

#include <set>
#include <utility>

#include "config/build_settings.h"

namespace cv::config {
namespace {

constexpr std::string_view kMainWindowLabel = "main";
// Sets refer to sets of other manifests; a chain deeper than this is a loop.
constexpr int kMaxSetDepth = 8;

constexpr bool all_patterns_supported() {
  for (std::string_view p : build::kRemoteOriginPatterns) {
    if (!parse_url_pattern(p).ok) return false;
  }
  return true;
}
static_assert(all_patterns_supported(),
              "a remote page pattern is outside the supported URL pattern subset; check "
              "CORVANTIS_PRODUCTION_HOST and CORVANTIS_STAGING_HOST");
static_assert(is_exact_label_glob(kMainWindowLabel));

// The capability's own permissions: the framework's core bundle, window
// dragging and maximise toggling, the updater's defaults; the program's own
// commands are added one by one.
constexpr std::array<std::string_view, 4> kFrameworkPermissions = {
    "core:default",
    "core:window:allow-start-dragging",
    "core:window:allow-toggle-maximize",
    "updater:default",
};

struct Resolver {
  const PermissionManifests& manifests;
  std::vector<std::pair<std::string, std::string>> allowed;  // (manifest key, command)
  std::vector<std::pair<std::string, std::string>> denied;

  Status add_reference(std::string_view reference, std::string_view current_manifest, int depth) {
    if (depth > kMaxSetDepth)
      return make_error("permission sets nest too deeply at \"" + std::string(reference) + "\"");
    std::string_view key = current_manifest;
    std::string_view id = reference;
    if (auto colon = reference.rfind(':'); colon != std::string_view::npos) {
      key = reference.substr(0, colon);
      id = reference.substr(colon + 1);
    }
    auto manifest = manifests.find(key);
    if (manifest == manifests.end()) return make_error("unknown permission manifest \"" + std::string(key) + "\"");
    const PermissionManifest& m = manifest->second;
    const PermissionSet* set = nullptr;
    if (id == "default" && m.default_set) {
      set = &*m.default_set;
    } else if (auto named = m.permission_sets.find(id); named != m.permission_sets.end()) {
      set = &named->second;
    }
    if (set) {
      for (const std::string& member : set->members) {
        if (auto st = add_reference(member, key, depth + 1); !st) return st;
      }
      return {};
    }
    auto permission = m.permissions.find(id);
    if (permission == m.permissions.end()) {
      return make_error("unknown permission \"" + std::string(id) + "\" in manifest \"" + std::string(key) + "\"");
    }
    for (const std::string& c : permission->second.commands_allowed) allowed.emplace_back(key, c);
    for (const std::string& c : permission->second.commands_denied) denied.emplace_back(key, c);
    return {};
  }
};

Result<std::vector<AllowedCommandEntry>> entries_for(const Capability& capability) {
  std::vector<LabelGlob> windows;
  for (const std::string& w : capability.windows) {
    auto g = LabelGlob::compile(w);
    if (!g) return g.error();
    windows.push_back(std::move(*g));
  }
  std::vector<LabelGlob> webviews;
  for (const std::string& w : capability.webviews) {
    auto g = LabelGlob::compile(w);
    if (!g) return g.error();
    webviews.push_back(std::move(*g));
  }
  std::vector<AllowedCommandEntry> entries;
  if (capability.local) entries.push_back(AllowedCommandEntry{std::nullopt, windows, webviews, std::nullopt});
  for (const std::string& url : capability.remote_urls) {
    auto p = UrlPattern::compile(url);
    if (!p) return p.error();
    entries.push_back(AllowedCommandEntry{std::move(*p), windows, webviews, std::nullopt});
  }
  return entries;
}

void insert_once(ResolvedGrant::CommandMap& map, std::set<std::string>& seen, std::string name,
                 const std::vector<AllowedCommandEntry>& entries) {
  if (!seen.insert(name).second) return;
  auto& list = map[std::move(name)];
  list.insert(list.end(), entries.begin(), entries.end());
}

}  // namespace

bool AllowedCommandEntry::matches(const fw::CallSite& call) const {
  if (remote) {
    if (call.origin.local || !remote->matches(call.origin.url)) return false;
  } else if (!call.origin.local) {
    return false;
  }
  for (const LabelGlob& g : webviews) {
    if (g.matches(call.webview_label)) return true;
  }
  for (const LabelGlob& g : windows) {
    if (g.matches(call.window_label)) return true;
  }
  return false;
}

ResolvedGrant::ResolvedGrant(CommandMap allowed, CommandMap denied, bool has_app_manifest,
                             std::shared_ptr<const PermissionManifests> manifests)
    : allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      has_app_manifest_(has_app_manifest),
      manifests_(std::move(manifests)) {}

bool ResolvedGrant::allows(const fw::CallSite& call) const {
  if (auto d = denied_.find(call.command); d != denied_.end()) {
    for (const AllowedCommandEntry& e : d->second) {
      if (e.matches(call)) return false;
    }
  }
  if (!has_app_manifest_ && !call.command.starts_with("plugin:")) return true;
  for (const AllowedCommandEntry& e : entries(call.command)) {
    if (e.matches(call)) return true;
  }
  return false;
}

std::span<const AllowedCommandEntry> ResolvedGrant::entries(std::string_view command) const {
  auto it = allowed_.find(command);
  if (it == allowed_.end()) return {};
  return it->second;
}

Result<ResolvedGrant> resolve_capability(const Capability& capability,
                                         std::shared_ptr<const PermissionManifests> manifests) {
  Resolver resolver{*manifests, {}, {}};
  for (const std::string& reference : capability.permissions) {
    if (auto st = resolver.add_reference(reference, kAppManifestKey, 0); !st) return st.error();
  }
  auto entries = entries_for(capability);
  if (!entries) return entries.error();

  ResolvedGrant::CommandMap allowed;
  ResolvedGrant::CommandMap denied;
  std::set<std::string> seen_allowed;
  std::set<std::string> seen_denied;
  for (const auto& [key, command] : resolver.allowed)
    insert_once(allowed, seen_allowed, invoke_name(key, command), *entries);
  for (const auto& [key, command] : resolver.denied)
    insert_once(denied, seen_denied, invoke_name(key, command), *entries);
  bool has_app_manifest = manifests->contains(kAppManifestKey);
  return ResolvedGrant(std::move(allowed), std::move(denied), has_app_manifest, std::move(manifests));
}

std::span<const std::string_view> remote_origin_patterns() { return build::kRemoteOriginPatterns; }

Capability main_window_capability() {
  Capability c;
  c.windows.emplace_back(kMainWindowLabel);
  c.local = true;
  c.remote_urls.assign(build::kRemoteOriginPatterns.begin(), build::kRemoteOriginPatterns.end());
  c.permissions.assign(kFrameworkPermissions.begin(), kFrameworkPermissions.end());
  for (std::string_view command : kAppCommands) c.permissions.push_back(allow_permission_id(command));
  return c;
}

}  // namespace cv::config
