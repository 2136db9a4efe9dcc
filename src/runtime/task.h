// Coroutine vocabulary of the async runtime.
//
// Tasks are Boost.Asio coroutines: `Task<T>` is `boost::asio::awaitable<T>`,
// written as functions returning Task<T> that use co_await and co_return.
//
// Cancellation reaches a coroutine as boost::system::system_error with
// boost::asio::error::operation_aborted, thrown at the await point it is
// suspended in (or at its next one). Let it propagate; catch it only to
// clean up, then rethrow. Every awaitable operation of this layer (sleep,
// intervals, watch and queue waits, spawn_blocking, JoinHandle::join)
// honours it, so each can be raced against a deadline or another event with
// `||` from boost/asio/experimental/awaitable_operators.hpp.
//
// The presets build with clang++-14. g++ 12 (Debian 12) has two faults in
// its coroutines that silently corrupt memory or run code twice, so code
// must also stay clear of them:
// - A temporary made by aggregate initialisation inside a full-expression
//   that contains co_await is destroyed twice. That includes every lambda
//   with by-copy captures and every braced `Record{...}` of a plain struct:
//       co_await spawn_blocking([p] { ... });        // p released twice
//       co_await queue.send(Message{a, b});          // Message destroyed twice
//   Name it first: `auto job = [p] { ... }; co_await spawn_blocking(std::move(job));`
//   Temporaries made by a constructor (std::string("x"), make_thing()) and
//   lambdas that capture nothing or only by reference are not affected.
// - In a loop condition, `cond && co_await x` (or `||`) awaits x even when
//   cond already decided it. Test cond in the body instead:
//       while (n < limit) { if (!co_await rx.changed()) break; ... }
// scripts/check-coroutines.py flags both shapes; CI runs it.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

namespace cv::rt {

template <typename T = void>
using Task = boost::asio::awaitable<T>;

using Executor = boost::asio::any_io_executor;

// The exception by which a cancelled wait ends.
[[noreturn]] inline void throw_cancelled() { throw boost::system::system_error(boost::asio::error::operation_aborted); }

inline bool is_cancellation(const boost::system::system_error& e) {
  return e.code() == boost::asio::error::operation_aborted;
}

}  // namespace cv::rt
