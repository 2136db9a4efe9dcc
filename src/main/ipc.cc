#include "main/ipc.h"

namespace cv::shell {

bool CommandTable::add(std::string name, CommandEntry entry) {
  return entries_.emplace(std::move(name), std::move(entry)).second;
}

bool CommandTable::contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

bool CommandTable::dispatch(const fw::AppHandle& app, fw::Invoke& call) const {
  auto it = entries_.find(call.command);
  if (it == entries_.end()) return false;
  it->second(app, call);
  return true;
}

CallArgs call_args(const fw::Invoke& call) {
  return {call.command, call.payload.is_json() ? &call.payload.json() : nullptr};
}

void answer(const fw::Responder& responder, const Result<Json>& reply) {
  if (!reply) {
    responder.reject(reply.message());
    return;
  }
  responder.resolve(json_compact(*reply));
}

CommandEntry sync_command(SyncOp op) {
  return [op = std::move(op)](const fw::AppHandle& app, fw::Invoke& call) {
    auto args = call_args(call);
    answer(call.responder, op(app, call, args));
  };
}

CommandEntry sync_text_command(SyncTextOp op) {
  return [op = std::move(op)](const fw::AppHandle& app, fw::Invoke& call) {
    auto args = call_args(call);
    auto reply = op(app, call, args);
    if (!reply) {
      call.responder.reject(reply.message());
      return;
    }
    call.responder.resolve(std::move(*reply));
  };
}

}  // namespace cv::shell
