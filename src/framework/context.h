// What the build-time configuration hands the framework at start-up: the
// identity, the window settings, the page scripts, the default icon, the
// permission grant and the handler of the program's own origin. Built once
// on the context thread, immutable afterwards, readable from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace cv::fw {

// The program's own origin, under which the embedded web client is served.
inline constexpr std::string_view kOwnScheme = "corvantis";
inline constexpr std::string_view kOwnOrigin = "corvantis://app";

struct Identity {
  std::string product_name;  // also the window title
  std::string version;
  std::string identifier;  // reverse-domain name
};

// Settings of one window; the names follow the configuration keys.
struct WindowConfig {
  std::string label;
  bool create = true;
  std::string title;
  std::string url;  // absolute start URL
  double width = 800, height = 600;
  double min_width = 0, min_height = 0;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, visible = true, focus = true, focusable = true;
  bool skip_taskbar = false, always_on_top = false, fullscreen = false, maximized = false;
  bool center = false;
  bool zoom_hotkeys_enabled = false;
  bool drag_drop_enabled = true;
  bool browser_accelerator_keys = true;
};

// Facts about the program's package, as the framework's app commands report
// them.
struct PackageInfo {
  std::string name;
  std::string version;  // semantic version, checked when the context is built
  std::string authors;
  std::string description;
  std::string package_name;
};

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows top to bottom
};

// One call from a page, as the grant sees it.
struct CallOrigin {
  bool local = false;  // the sending frame is on kOwnOrigin
  // The address the grant matches: the sending frame's security origin, as
  // the web engine reports it, followed by "/" ("https://host[:port]/").
  // Empty for an opaque origin (a sandboxed document, a data: URL), which
  // matches no pattern. The frame's URL is never used: a document can carry
  // a granted URL without having its origin.
  std::string url;
};
struct CallSite {
  std::string_view command;
  const CallOrigin& origin;
  std::string_view window_label;
  std::string_view webview_label;
};

// The resolved permission grant. `allows` answers whether at least one entry
// matches; refused calls reject with "Command {} not allowed by ACL".
class Grant {
 public:
  virtual ~Grant() = default;
  virtual bool allows(const CallSite& call) const = 0;
};

// A request to the program's own origin and its answer.
struct AssetReply {
  int status = 200;
  std::string content_type;
  std::map<std::string, std::string> headers;
  std::string body;
};
using OwnOriginHandler = std::function<AssetReply(std::string_view url)>;

struct Context {
  Identity identity;
  std::vector<WindowConfig> windows;
  nlohmann::json plugin_settings;  // plugin name -> settings (e.g. "updater")
  PackageInfo package_info;
  std::optional<RgbaImage> default_window_icon;
  std::shared_ptr<const Grant> grant;
  OwnOriginHandler own_origin_handler;
  // Extra page scripts the framework adds to the pages of its windows, after
  // its own bridge script.
  std::vector<std::string> global_scripts;
  // Where the top frame of a window may go (for example the own origin and
  // the grant's remote patterns); a refused navigation leaves the page as it
  // was. Empty: anywhere.
  std::function<bool(std::string_view url)> navigation_allowed;
};

}  // namespace cv::fw
