// The diagnostics report: one JSON object with what the program knows about
// its own state (identity, program and log file, network, permissions, the
// last scan, the relay's status and trace, the activity log), and the
// clearing of the activity log.
//
// The report is a generic object (keys come out sorted) built afresh on
// every request from copies: the diagnostics lock is held once, for the
// in-memory copies only. Building it logs nothing and changes nothing.
#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "diag/diag_state.h"

namespace cv::diag {

inline constexpr std::string_view kReportApp = "corvantis-companion";
inline constexpr std::string_view kReportOs = "windows";
inline constexpr std::string_view kReportArch = "x86_64";

// What the caller gathers before the report is built: the layers above this
// one own the network summary, the permission record and the relay.
struct ReportInputs {
  std::string version;          // the program's version text
  Json network;                 // the local network summary object
  Json permissions;             // the permission record
  Json relay = Json::object();  // placed unchanged
  std::string executable_path;  // "" when it cannot be found
  std::string log_file_path;    // "" without a profile folder
};

// The parts of DiagState the report shows, copied under one hold of its lock.
struct DiagCopies {
  std::vector<DiagEntry> logs;
  std::uint64_t uptime_sec = 0;
  std::optional<Json> last_scan;
  RelayDiagnostics relay_trace;
};
DiagCopies copy_diag_state();

// True for a path under macOS's translocation or disk-image folders; a
// Windows or Linux program path never is.
bool is_translocated(std::string_view executable_path);

// The report from `inputs` and `copies` (pure).
Json diagnostics_report(const ReportInputs& inputs, const DiagCopies& copies);

// The report from `inputs` and the process-wide DiagState. Blocks briefly;
// any thread but must not hold lock_diag_state().
Json durudadaz_diagnostics(const ReportInputs& inputs);

// Empties the activity log and its file (the trace, the last scan and the
// start instant stay); gives {"ok":true}. Blocks on file work.
Json clear_activity_log();

// The executable's path as report text ("" when unknown), and the same for
// the log file.
std::string executable_path_text();
std::string log_file_path_text();

}  // namespace cv::diag
