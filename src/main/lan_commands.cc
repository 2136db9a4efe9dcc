#include "main/lan_commands.h"

#include <vector>

#include "lan/lan_commands.h"
#include "main/async_command.h"

namespace cv::shell {
namespace {

// Runs `reply` with the command's texts on the blocking pool, unless scans
// are disabled in this run.
template <std::size_t N, typename Reply>
CommandEntry lan_command(std::shared_ptr<const ShellServices> services, const std::array<std::string_view, N>& keys,
                         Reply reply) {
  return blocking_command(
      [services, keys, reply](const fw::AppHandle&, const fw::Invoke&, const CallArgs& args) -> Result<BlockingWork> {
        if (!services->network_scans_enabled) return Error(std::string(kScansDisabled));
        auto texts = required_texts(args, keys);
        if (!texts) return texts.error();
        return BlockingWork([reply, texts = std::move(*texts)]() -> Result<std::string> { return reply(texts); });
      });
}

}  // namespace

void register_lan_commands(CommandTable& table, std::shared_ptr<const ShellServices> services) {
  table.add("scan_local_lan", lan_command(services, lan::kScanLocalLanArgs,
                                          [](const std::vector<std::string>&) { return lan::scan_local_lan_reply(); }));
  table.add("fingerprint_local_host",
            lan_command(services, lan::kFingerprintLocalHostArgs, [](const std::vector<std::string>& t) {
              return Result<std::string>(lan::fingerprint_local_host_reply(t[0], t[1], t[2]));
            }));
  table.add("ping_local_host", lan_command(services, lan::kPingLocalHostArgs, [](const std::vector<std::string>& t) {
              return Result<std::string>(lan::ping_local_host_reply(t[0]));
            }));
  table.add("wol_local_host", lan_command(services, lan::kWolLocalHostArgs, [](const std::vector<std::string>& t) {
              return Result<std::string>(lan::wol_local_host_reply(t[0]));
            }));
}

}  // namespace cv::shell
