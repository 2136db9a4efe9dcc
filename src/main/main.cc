// corvantis: the desktop companion of the device-management dashboard.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "framework/gtk.h"
#include "main/prefs.h"
#include "main/relay_commands.h"
#include "main/startup.h"
#include "main/updater_plugin.h"
#include "platform/paths.h"
#include "platform/program_path.h"
#include "platform/signals.h"

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cv;
  // Resolved before anything else: an update replaces the file later, and
  // the restart must still find it by this name.
  const auto program = platform::current_program_path();
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = shell::parse_command_line(args);
  if (!options) fatal(options.message());
  auto services = shell::default_services(*options);

  auto relay = shell::make_relay_manager(*services);
  const auto prefs = shell::load_prefs();

  fw::Builder builder;
  builder.backend(fw::gtk::make_backend()).args(args).plugin(shell::make_updater_plugin(services));
  if (program) builder.program(program->string());
  // The dashboard's sign-in and storage are kept beside the program's own
  // files, as a browser keeps them; without a profile folder, for this run only.
  if (auto data = platform::data_dir()) builder.data_directory((*data / shell::kWebDataFolder).string());
  shell::assemble_shell(builder, relay, prefs, {services, shell::spawn_open_url_detached},
                        shell::shell_commands(services));

  auto context = shell::create_context_on_thread([] { return config::make_app_context(); });
  if (!context) fatal(context.message());

  auto app = builder.build(std::move(*context));
  if (!app) fatal("error while building corvantis companion: " + app.message());

  // Ctrl-C and the session's SIGTERM end the run as Quit does.
  auto handle = app->handle();
  if (auto watch = platform::on_termination_signal([handle] { handle.exit(0); }); !watch) fatal(watch.message());

  return app->run([](const fw::AppHandle&, fw::RunEvent&) {});
}
