#include "main/async_command.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "framework/headless.h"

namespace cv::shell {
namespace {

using fw::headless::Call;
using fw::headless::Driver;

class AllowAll final : public fw::Grant {
 public:
  bool allows(const fw::CallSite&) const override { return true; }
};

fw::Context one_window() {
  fw::Context ctx;
  fw::WindowConfig main;
  main.label = "main";
  main.url = "http://localhost:8787/dashboard";
  ctx.windows.push_back(main);
  ctx.grant = std::make_shared<AllowAll>();
  return ctx;
}

// A job that waits until it is let go.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool started = false, open = false;

  void pass() {
    std::unique_lock lock(mu);
    started = true;
    cv.notify_all();
    cv.wait(lock, [this] { return open; });
  }
  void wait_started() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return started; });
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

// A command whose job waits at `gate`, then answers `reply`.
CommandEntry gated_command(Gate& gate, rt::Runtime& runtime, std::string reply) {
  return blocking_command(
      [&gate, reply](const fw::AppHandle&, const fw::Invoke&, const CallArgs&) -> Result<BlockingWork> {
        return BlockingWork([&gate, reply]() -> Result<std::string> {
          gate.pass();
          return reply;
        });
      },
      &runtime);
}

class AsyncCommand : public ::testing::Test {
 protected:
  void start(CommandTable table) {
    table_ = std::make_shared<CommandTable>(std::move(table));
    fw::Builder builder;
    driver_ = Driver::install(builder);
    builder.invoke_handler([t = table_](const fw::AppHandle& app, fw::Invoke& call) { return t->dispatch(app, call); });
    ASSERT_TRUE(driver_->start(builder.build(one_window())).ok());
  }
  void TearDown() override {
    if (driver_) {
      driver_->app().exit(0);
      driver_->wait_exit();
    }
  }
  Call call(std::string command, Json args = Json::object()) {
    Call c;
    c.command = std::move(command);
    c.payload = fw::InvokePayload(std::move(args));
    return c;
  }

  std::shared_ptr<CommandTable> table_;
  std::shared_ptr<Driver> driver_;
};

TEST_F(AsyncCommand, WorkRunsOffTheMainThreadAndItsValueOrErrorAnswers) {
  rt::Runtime runtime({2});
  std::thread::id loop_thread, job_thread;
  CommandTable table;
  table.add("echo", blocking_command(
                        [&](const fw::AppHandle& app, const fw::Invoke&, const CallArgs& args) -> Result<BlockingWork> {
                          auto text = required_text(args, "text");
                          if (!text) return text.error();
                          (void)app.call_on_main_thread([&] { loop_thread = std::this_thread::get_id(); });
                          return BlockingWork([&, t = *text]() -> Result<std::string> {
                            job_thread = std::this_thread::get_id();
                            if (t == "fail") return Error("the work failed");
                            return json_compact(Json{{"text", t}});
                          });
                        },
                        &runtime));
  start(std::move(table));
  auto ok = driver_->invoke(call("echo", {{"text", "hi"}}));
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(ok->ok);
  EXPECT_EQ(ok->body, R"({"text":"hi"})");
  EXPECT_NE(job_thread, loop_thread);
  auto failed = driver_->invoke(call("echo", {{"text", "fail"}}));
  ASSERT_TRUE(failed.has_value());
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->body, "the work failed");
  auto bad = driver_->invoke(call("echo", {{"text", 1}}));
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->body, "invalid args `text` for command `echo`: invalid type: integer `1`, expected a string");
  runtime.shutdown();
}

TEST_F(AsyncCommand, TheEntryStepReturnsBeforeTheWorkEnds) {
  rt::Runtime runtime({2});
  Gate gate;
  CommandTable table;
  table.add("slow", gated_command(gate, runtime, "1"));
  table.add("quick", sync_command([](const fw::AppHandle&, const fw::Invoke&, const CallArgs&) -> Result<Json> {
              return Json(2);
            }));
  start(std::move(table));
  auto slow = driver_->begin_invoke(call("slow"));
  gate.wait_started();
  // The main thread is free while the slow work runs.
  auto quick = driver_->invoke(call("quick"));
  ASSERT_TRUE(quick.has_value());
  EXPECT_EQ(quick->body, "2");
  gate.release();
  auto reply = slow.wait();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body, "1");
  runtime.shutdown();
}

TEST_F(AsyncCommand, AJobCutShortByShutdownRejectsWithTheCancellationText) {
  rt::Runtime runtime({2});
  Gate gate;
  CommandTable table;
  table.add("slow", gated_command(gate, runtime, "\"late\""));
  start(std::move(table));
  auto pending = driver_->begin_invoke(call("slow"));
  gate.wait_started();
  // Shutdown cancels the waiting task at once, then waits for the running job.
  std::thread stopper([&] { runtime.shutdown(); });
  auto reply = pending.wait();
  gate.release();
  stopper.join();
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->ok);
  EXPECT_TRUE(reply->body.rfind("task ", 0) == 0 && reply->body.size() > 19 &&
              reply->body.substr(reply->body.size() - 14) == " was cancelled")
      << reply->body;
}

TEST(CancelledText, NamesTheJob) {
  EXPECT_EQ(cancelled_text(7), "task 7 was cancelled");
  EXPECT_NE(next_job_number(), next_job_number());
}

}  // namespace
}  // namespace cv::shell
