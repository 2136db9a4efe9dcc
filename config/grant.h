// The window capability and the command grant resolved from it.
//
// The capability names the windows it covers, whether pages on the
// program's own origin are admitted, the remote URL patterns it admits and
// the permissions it grants. Resolving it against the permission manifests
// gives, per command name, one entry for each admitted context (the local
// one first, then the remote patterns in their order). The framework asks the
// resolved grant about every call a page makes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/permission_manifests.h"
#include "config/url_pattern.h"
#include "framework/context.h"

namespace cv::config {

struct Capability {
  std::vector<std::string> windows;   // exact-label globs
  std::vector<std::string> webviews;  // exact-label globs
  bool local = false;                 // pages on the program's own origin
  std::vector<std::string> remote_urls;
  // Permission references: "allow-x" (the program's own manifest),
  // "<manifest>:<identifier>" for any other manifest's permission or set.
  std::vector<std::string> permissions;
};

struct AllowedCommandEntry {
  std::optional<UrlPattern> remote;  // absent: the local context
  std::vector<LabelGlob> windows;
  std::vector<LabelGlob> webviews;
  std::optional<std::string> scope;

  // The context fits and a web-view glob matches the calling web view or,
  // failing that, a window glob matches the calling window.
  bool matches(const fw::CallSite& call) const;
};

class ResolvedGrant final : public fw::Grant {
 public:
  using CommandMap = std::map<std::string, std::vector<AllowedCommandEntry>, std::less<>>;

  ResolvedGrant(CommandMap allowed, CommandMap denied, bool has_app_manifest,
                std::shared_ptr<const PermissionManifests> manifests);

  // Denied entries are consulted first. Framework commands ("plugin:...")
  // always need a matching allowed entry; the program's own commands need
  // one when the program's manifest is present, and are let through
  // otherwise.
  bool allows(const fw::CallSite& call) const override;

  const CommandMap& allowed() const { return allowed_; }
  const CommandMap& denied() const { return denied_; }
  bool has_app_manifest() const { return has_app_manifest_; }
  const PermissionManifests& manifests() const { return *manifests_; }

  // The entries for `command`; empty for a name the grant does not hold.
  std::span<const AllowedCommandEntry> entries(std::string_view command) const;

 private:
  CommandMap allowed_;
  CommandMap denied_;
  bool has_app_manifest_;
  std::shared_ptr<const PermissionManifests> manifests_;
};

// Expands the capability's permissions (sets included, across manifests)
// into the command maps. Fails, saying which, on an unknown manifest or
// permission, a set that refers to itself, an unsupported URL pattern or
// label glob.
Result<ResolvedGrant> resolve_capability(const Capability& capability,
                                         std::shared_ptr<const PermissionManifests> manifests);

// The capability of the window "main" with this build's dashboard hosts.
Capability main_window_capability();

// The six remote page patterns of this build, in stored order.
std::span<const std::string_view> remote_origin_patterns();

}  // namespace cv::config
