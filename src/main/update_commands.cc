#include "main/update_commands.h"

#include "main/async_command.h"
#include "main/environment.h"
#include "main/update_progress.h"
#include "runtime/runtime.h"
#include "runtime/time.h"

namespace cv::shell {
namespace {

using UpdaterPtr = std::shared_ptr<Updater>;

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

rt::Task<Result<UpdaterPtr>> make_updater(fw::AppHandle app, std::shared_ptr<const ShellServices> services) {
  // Reading the window's URL waits for the main thread: off the workers.
  auto build = [app, services] { return build_updater_for_env(app, *services); };
  auto made = co_await rt::spawn_blocking(std::move(build));
  if (!made) co_return made.error();
  co_return UpdaterPtr(std::move(*made));
}

// One install's updater, update and counters. Shared with the blocking
// jobs, which may outlive a cancelled task.
struct InstallRun {
  fw::AppHandle app;
  std::shared_ptr<Updater> updater;
  Update update;
  UpdateProgress progress;
};

rt::Task<Result<std::optional<Update>>> run_check(std::shared_ptr<Updater> updater) {
  auto check = [updater] { return updater->check(); };
  co_return co_await rt::spawn_blocking(std::move(check));
}

void emit_progress(const fw::AppHandle& app, const Json& payload) { (void)app.emit(kUpdateProgressEvent, payload); }

void replace_pending(PendingUpdate& pending, std::optional<Update> update) {
  std::lock_guard lock(pending.mutex);
  pending.update = std::move(update);
}

std::optional<Update> take_pending(PendingUpdate& pending) {
  std::lock_guard lock(pending.mutex);
  return std::exchange(pending.update, std::nullopt);
}

rt::Task<void> restart_after_update(fw::AppHandle app, std::chrono::milliseconds delay) {
  co_await rt::sleep_for(delay);
  app.restart();
}

}  // namespace

rt::Task<Result<Json>> check_native_update(fw::AppHandle app, std::shared_ptr<const ShellServices> services) {
  auto pending = command_state<PendingUpdate>(app, "check_native_update", "pending");
  if (!pending) co_return pending.error();
  auto updater = co_await make_updater(app, services);
  if (!updater) co_return updater.error();
  auto found = co_await run_check(*updater);
  if (!found) co_return found.error();
  if (!*found) {
    replace_pending(**pending, std::nullopt);
    co_return Json{{"available", false}, {"current_version", services->running_version}};
  }
  const Update& update = **found;
  Json reply = {{"available", true},
                {"current_version", update.current_version},
                {"date", optional_text(update.date)},
                {"notes", optional_text(update.notes)},
                {"version", update.version}};
  replace_pending(**pending, std::move(*found));
  co_return reply;
}

rt::Task<Result<Json>> perform_native_update(fw::AppHandle app, std::shared_ptr<const ShellServices> services) {
  auto pending = command_state<PendingUpdate>(app, "install_native_update", "pending");
  if (!pending) co_return pending.error();
  auto update = take_pending(**pending);
  auto updater = co_await make_updater(app, services);
  if (!updater) co_return updater.error();
  if (!update) {
    auto found = co_await run_check(*updater);
    if (!found) co_return found.error();
    if (!*found) co_return Json{{"ok", false}, {"up_to_date", true}};
    update = std::move(*found);
  }
  const std::string version = update->version;
  auto run = std::make_shared<InstallRun>(InstallRun{app, *updater, std::move(*update), UpdateProgress(version)});
  emit_progress(app, run->progress.opening());

  auto download = [run]() -> Result<std::string> {
    DownloadCallbacks callbacks;
    // The callbacks run one after another on this job's thread.
    callbacks.on_chunk = [&run](std::size_t length, std::optional<std::uint64_t> total) {
      if (auto event = run->progress.on_chunk(length, total)) emit_progress(run->app, *event);
    };
    callbacks.on_finish = [&run] { emit_progress(run->app, run->progress.installing()); };
    return run->updater->download(run->update, callbacks);
  };
  auto package = co_await rt::spawn_blocking(std::move(download));
  if (!package) co_return package.error();

  auto bytes = std::make_shared<const std::string>(std::move(*package));
  auto install = [run, bytes] { return run->updater->install(run->update, *bytes); };
  auto installed = co_await rt::spawn_blocking(std::move(install));
  if (!installed) co_return installed.error();

  emit_progress(app, run->progress.restarting());
  if (services->shutdown_relay) services->shutdown_relay(app);
  (void)rt::spawn(restart_after_update(app, services->restart_delay));
  co_return Json{{"ok", true}, {"restarting", true}, {"version", version}};
}

void register_update_commands(CommandTable& table, std::shared_ptr<const ShellServices> services) {
  table.add("check_native_update", task_command([services](fw::AppHandle app, fw::Invoke) {
              return check_native_update(std::move(app), services);
            }));
  table.add("install_native_update", task_command([services](fw::AppHandle app, fw::Invoke) {
              return perform_native_update(std::move(app), services);
            }));
}

}  // namespace cv::shell
