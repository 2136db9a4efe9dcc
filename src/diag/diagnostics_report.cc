#include "diag/diagnostics_report.h"

#include "diag/activity_log.h"
#include "platform/program_path.h"

namespace cv::diag {
namespace {

Json entry_json(const DiagEntry& e) {
  return Json{
      {"ts_ms", e.ts_ms}, {"uptime_sec", e.uptime_sec}, {"category", e.category}, {"level", e.level}, {"msg", e.msg}};
}

Json trace_json(const RelayDiagnostics& t) {
  return Json{{"connect_attempts", t.connect_attempts},
              {"last_stage", t.last_stage},
              {"last_error", t.last_error},
              {"last_ws_url_redacted", t.last_ws_url_redacted},
              {"last_updated_ms", t.last_updated_ms}};
}

}  // namespace

DiagCopies copy_diag_state() {
  DiagCopies out;
  auto state = lock_diag_state();
  out.logs = state->logs.snapshot();
  out.uptime_sec = state->uptime_sec();
  out.last_scan = state->last_scan;
  out.relay_trace = state->relay_trace;
  return out;
}

bool is_translocated(std::string_view path) {
  return path.find("/AppTranslocation/") != std::string_view::npos || path.substr(0, 9) == "/Volumes/" ||
         path.find("/private/var/folders/") != std::string_view::npos;
}

Json diagnostics_report(const ReportInputs& inputs, const DiagCopies& copies) {
  Json logs = Json::array();
  for (const auto& e : copies.logs) logs.push_back(entry_json(e));
  Json report = Json::object();
  report["app"] = kReportApp;
  report["version"] = inputs.version;
  report["os"] = kReportOs;
  report["arch"] = kReportArch;
  report["uptime_sec"] = copies.uptime_sec;
  report["executable_path"] = inputs.executable_path;
  report["translocated"] = is_translocated(inputs.executable_path);
  report["log_file_path"] = inputs.log_file_path;
  report["network"] = inputs.network;
  report["permissions"] = inputs.permissions;
  report["last_scan"] = copies.last_scan.value_or(Json(nullptr));
  report["relay"] = inputs.relay;
  report["relay_trace"] = trace_json(copies.relay_trace);
  report["logs"] = std::move(logs);
  return report;
}

Json durudadaz_diagnostics(const ReportInputs& inputs) { return diagnostics_report(inputs, copy_diag_state()); }

Json clear_activity_log() {
  empty_activity_log();
  return Json{{"ok", true}};
}

std::string executable_path_text() {
  auto path = platform::current_program_path();
  return path ? path->string() : std::string();
}

std::string log_file_path_text() {
  auto path = log_file_path();
  return path ? path->string() : std::string();
}

}  // namespace cv::diag
