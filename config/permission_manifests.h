// The command permission manifests: for every command provider (the program
// itself, the framework's core command groups, the updater plugin) one
// allow/deny permission pair per command and an optional default set. The
// grant is resolved from these tables; they are built once and never change.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace cv::config {

// Key of the manifest that holds the program's own commands.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";

// The program's own commands, as its command dispatcher registers them, in
// ascending byte order.
extern const std::span<const std::string_view> kAppCommands;

struct PermissionSet {
  std::string identifier;
  std::string description;
  // A member "allow-x" names a permission of the same manifest; "core:event:default"
  // names an entry of another manifest (manifest key, colon, identifier).
  std::vector<std::string> members;
};

struct CommandPermission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::vector<Json>> scope_allow;
  std::optional<std::vector<Json>> scope_deny;
  std::optional<std::vector<std::string>> platforms;  // absent: every platform
  std::optional<std::uint32_t> version;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, CommandPermission, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> permission_sets;
  std::optional<Json> global_scope_schema;
};

using PermissionManifests = std::map<std::string, PermissionManifest, std::less<>>;

// "allow-" / "deny-" followed by the command with "_" replaced by "-".
std::string allow_permission_id(std::string_view command);
std::string deny_permission_id(std::string_view command);

// A manifest holding the allow/deny pair of each command and, when
// `default_commands` is given, a default set of their allow permissions in
// that order.
PermissionManifest manifest_for_commands(std::span<const std::string_view> commands,
                                         std::optional<std::span<const std::string_view>> default_commands);

// The twelve manifests of this build. Built on first use; safe to call from
// any thread.
const PermissionManifests& permission_manifests();

// The name under which pages invoke `command` of manifest `manifest_key`:
// the bare name for the program's own manifest, otherwise "plugin:", the key
// without its "core:" prefix, "|" and the command.
std::string invoke_name(std::string_view manifest_key, std::string_view command);

}  // namespace cv::config
