#include "main/window_commands.h"

#include "main/async_command.h"
#include "main/theme.h"

namespace cv::shell {
namespace {

std::optional<fw::Theme> window_theme(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::system:
      return std::nullopt;
    case ThemeMode::dark:
      return fw::Theme::dark;
    case ThemeMode::light:
      break;
  }
  return fw::Theme::light;
}

rt::Task<Result<Json>> set_window_theme_task(fw::AppHandle app, fw::Invoke call) {
  auto window = app.window(call.window_label);
  if (!window) co_return Error(std::string(kNotAWindow));
  const auto args = call_args(call);
  auto theme = required_text(args, "theme");
  if (!theme) co_return theme.error();
  auto pref = optional_text(args, "pref");
  if (!pref) co_return pref.error();
  // The three colours are read like pref and then dropped.
  for (const char* key : {"bgHex", "lightBgHex", "darkBgHex"}) {
    auto colour = optional_text(args, key);
    if (!colour) co_return colour.error();
  }
  const auto mode = choose_theme_mode(*theme, *pref);
  // The change is made by the main thread; the wait for it is kept off the
  // worker threads. Its failure does not fail the command.
  auto apply = [window, mode] { (void)window->set_theme(window_theme(mode)); };
  co_await rt::spawn_blocking(std::move(apply));
  co_return theme_reply(mode);
}

}  // namespace

void register_window_commands(CommandTable& table) {
  table.add("set_window_theme", task_command(set_window_theme_task));
}

}  // namespace cv::shell
