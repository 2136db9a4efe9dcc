#include "framework/tray.h"

#include "framework/app.h"
#include "framework/app_core.h"

namespace cv::fw {

Status check_rgba(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return make_error("the icon has no pixels");
  constexpr std::uint64_t kMaxSide = 4096;  // pixels; larger icons are a mistake
  if (image.width > kMaxSide || image.height > kMaxSide) return make_error("the icon is larger than 4096 pixels");
  if (std::uint64_t{image.width} * image.height * 4 != image.rgba.size()) {
    return make_error("the icon's RGBA data does not match its size");
  }
  return {};
}

AppHandle TrayIcon::app() const { return AppHandle(core_.lock()); }

Status TrayIcon::on_main(const std::function<Status()>& fn) {
  auto c = core_.lock();
  if (!c) return make_error("the application has ended");
  Status out;
  Status ran = c->call_on_main([&] { out = fn(); });
  if (!ran) return ran;
  return out;
}

Status TrayIcon::set_menu(std::shared_ptr<const Menu> menu) {
  return on_main([this, &menu] { return set_menu_impl(menu); });
}

Status TrayIcon::set_tooltip(std::optional<std::string> tooltip) {
  return on_main([this, &tooltip] { return set_tooltip_impl(tooltip); });
}

Status TrayIcon::set_icon(std::optional<RgbaImage> icon) {
  if (icon) {
    if (Status s = check_rgba(*icon); !s) return s;
  }
  return on_main([this, &icon] { return set_icon_impl(icon); });
}

}  // namespace cv::fw
