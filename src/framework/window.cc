#include "framework/window.h"

#include "framework/app_core.h"
#include "framework/ipc.h"

namespace cv::fw {

Status Window::on_main(const std::function<Status()>& fn) {
  auto c = core_.lock();
  if (!c) return make_error("the application has ended");
  Status out = make_error("window " + label_ + " is closed");
  Status ran = c->call_on_main([&] {
    if (!closed_.load()) out = fn();
  });
  if (!ran) return ran;
  return out;
}

Status Window::show() {
  return on_main([this] { return show_impl(); });
}

Status Window::hide() {
  return on_main([this] { return hide_impl(); });
}

Status Window::unminimize() {
  return on_main([this] { return unminimize_impl(); });
}

Status Window::set_focus() {
  return on_main([this] { return set_focus_impl(); });
}

Status Window::set_skip_taskbar(bool skip) {
  return on_main([this, skip] { return set_skip_taskbar_impl(skip); });
}

Result<bool> Window::is_visible() {
  bool visible = false;
  Status s = on_main([&] {
    visible = is_visible_impl();
    return Status{};
  });
  if (!s) return s.error();
  return visible;
}

Status Window::set_theme(std::optional<Theme> theme) {
  return on_main([this, theme] { return set_theme_impl(theme); });
}

Status Window::eval(std::string_view script) {
  std::string text(script);
  return on_main([this, &text] { return eval_impl(text); });
}

Result<std::string> Window::url() {
  std::string out;
  Status s = on_main([&] {
    out = url_impl();
    return Status{};
  });
  if (!s) return s.error();
  return out;
}

Status Window::navigate(std::string_view url) {
  if (origin_of(url).empty() && url.substr(0, 6) != "about:" && url.substr(0, 5) != "data:") {
    return make_error("not an absolute URL: " + std::string(url));
  }
  std::string text(url);
  auto c = core_.lock();
  if (c && !c->navigation_allowed(text)) return make_error("navigation to " + text + " is not allowed");
  return on_main([this, &text] { return navigate_impl(text); });
}

Status Window::set_menu(std::shared_ptr<const Menu> menu) {
  return on_main([this, &menu] {
    auto c = core_.lock();
    if (!c) return Status(make_error("the application has ended"));
    return c->set_window_menu(*this, menu);
  });
}

Status Window::close() {
  return on_main([this] {
    if (auto c = core_.lock()) c->close_requested(label_);
    return Status{};
  });
}

}  // namespace cv::fw
