// The tray icon (notification area) with its menu.
//
// Made by AppHandle::create_tray; the app keeps it alive until it ends, so
// callers need not hold the returned pointer. Methods may be called from any
// thread (run on the main thread, return when done).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "framework/context.h"

namespace cv::fw {

class AppCore;
class AppHandle;
class Menu;

enum class MouseButton { left, right, middle };
enum class ButtonState { up, down };

struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave };
  Kind kind = Kind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::up;  // click only: press (down) or release (up)
  std::string id;                       // the icon's id
};

class TrayIcon;
using TrayIconEventHandler = std::function<void(TrayIcon& tray, const TrayIconEvent& event)>;

struct TrayIconOptions {
  std::string id;  // empty: "{process id}-{counter}", made by the framework
  std::shared_ptr<const Menu> menu;
  std::optional<std::string> tooltip;
  std::optional<RgbaImage> icon;
  bool menu_on_left_click = true;
  TrayIconEventHandler on_event;  // this icon's events only
  // Registered as a listener for every menu click of the app, like
  // AppHandle::on_menu_event.
  std::function<void(const AppHandle& app, const struct MenuEvent& event)> on_menu_event;
};

class TrayIcon : public std::enable_shared_from_this<TrayIcon> {
 public:
  virtual ~TrayIcon() = default;
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  const std::string& id() const { return id_; }
  AppHandle app() const;

  Status set_menu(std::shared_ptr<const Menu> menu);
  Status set_tooltip(std::optional<std::string> tooltip);
  // Checks the image (width * height * 4 bytes, not empty) first.
  Status set_icon(std::optional<RgbaImage> icon);

 protected:
  TrayIcon(std::string id, std::weak_ptr<AppCore> core) : id_(std::move(id)), core_(std::move(core)) {}

  virtual Status set_menu_impl(std::shared_ptr<const Menu> menu) = 0;
  virtual Status set_tooltip_impl(const std::optional<std::string>& tooltip) = 0;
  virtual Status set_icon_impl(const std::optional<RgbaImage>& icon) = 0;

  std::weak_ptr<AppCore> core() const { return core_; }

 private:
  Status on_main(const std::function<Status()>& fn);

  const std::string id_;
  const std::weak_ptr<AppCore> core_;
};

// Checks an image's size against its pixel data.
Status check_rgba(const RgbaImage& image);

}  // namespace cv::fw
