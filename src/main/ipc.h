// The layer between the framework's IPC and the program's operations.
//
// The framework has checked the invoke key, the sender's origin and the
// grant before a call reaches invoke_handler. The table matches the exact
// command name (byte for byte) and hands the whole call to that command's
// entry step, which owns answering it exactly once. Synchronous commands
// answer before their entry step returns, on the main thread; asynchronous
// ones start a task on the shared runtime and return at once (async_command.h).
//
// Replies are compact JSON; generic objects go out with sorted keys. A
// command that fails as a whole rejects with one text.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "framework/app.h"
#include "main/ipc_args.h"

namespace cv::shell {

// One command's entry step; runs on the main thread.
using CommandEntry = std::function<void(const fw::AppHandle& app, fw::Invoke& call)>;

class CommandTable {
 public:
  // Each subsystem registers its own commands at start-up, before the loop
  // runs; a name registered twice keeps the first entry and returns false.
  bool add(std::string name, CommandEntry entry);
  bool contains(std::string_view name) const;
  std::vector<std::string> names() const;

  // The invoke handler: true when the name is a registered command (the
  // entry step then owns the call), false otherwise (the framework rejects
  // with "Command {} not found").
  bool dispatch(const fw::AppHandle& app, fw::Invoke& call) const;

 private:
  std::map<std::string, CommandEntry, std::less<>> entries_;
};

// The argument view of a call's payload.
CallArgs call_args(const fw::Invoke& call);

// Resolves with the value's compact JSON, or rejects with the error's text.
void answer(const fw::Responder& responder, const Result<Json>& reply);

// The managed object of type T, or the rejection for a state that was
// never registered ("state not managed for field `{param}` on command `{cmd}`...").
template <typename T>
Result<std::shared_ptr<T>> command_state(const fw::AppHandle& app, std::string_view command, std::string_view param) {
  if (auto state = app.template state<T>()) return state;
  return Error("state not managed for field `" + std::string(param) + "` on command `" + std::string(command) +
               "`. You must call `.manage()` before using this command");
}

// A command run to completion on the main thread: `op` takes the states,
// reads the arguments in order and returns the reply value or the
// rejection text.
using SyncOp = std::function<Result<Json>(const fw::AppHandle& app, const fw::Invoke& call, const CallArgs& args)>;
CommandEntry sync_command(SyncOp op);

// The same for a reply that is already JSON text, for records written in
// their own member order.
using SyncTextOp =
    std::function<Result<std::string>(const fw::AppHandle& app, const fw::Invoke& call, const CallArgs& args)>;
CommandEntry sync_text_command(SyncTextOp op);

}  // namespace cv::shell
