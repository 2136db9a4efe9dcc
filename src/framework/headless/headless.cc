#include "framework/headless.h"

#include <condition_variable>
#include <mutex>

#include "framework/app_core.h"
#include "framework/backend.h"

namespace cv::fw::headless {

namespace {

class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(WindowSetup setup, std::weak_ptr<AppCore> core) : Window(setup.config.label, std::move(core)) {
    state.label = setup.config.label;
    state.visible = setup.config.visible;
    state.focused = setup.config.visible && setup.config.focus;
    state.skip_taskbar = setup.config.skip_taskbar;
    state.maximized = setup.config.maximized;
    state.url = setup.config.url;
    state.menu = setup.menu;
    injected = std::move(setup.page_scripts);
    has_relay = !setup.relay_script.empty();
  }

  // Loop thread only.
  WindowState state;
  std::vector<std::string> injected;
  bool has_relay = false;
  std::vector<std::string> scripts;
  std::vector<DeliveredEvent> delivered;

  void page_moved(const std::string& url) {
    state.url = url;
    if (auto c = core().lock()) c->page_committed(label());
  }

 protected:
  Status show_impl() override {
    state.visible = true;
    return {};
  }
  Status hide_impl() override {
    state.visible = false;
    state.focused = false;
    return {};
  }
  Status unminimize_impl() override {
    state.minimized = false;
    return {};
  }
  Status set_focus_impl() override {
    state.focused = true;
    state.focus_count++;
    return {};
  }
  Status set_skip_taskbar_impl(bool skip) override {
    state.skip_taskbar = skip;
    return {};
  }
  bool is_visible_impl() override { return state.visible; }
  Status set_theme_impl(std::optional<Theme> theme) override {
    state.theme = theme;
    return {};
  }
  Status eval_impl(const std::string& script) override {
    scripts.push_back(script);
    return {};
  }
  std::string url_impl() override { return state.url; }
  Status navigate_impl(const std::string& url) override {
    page_moved(url);
    return {};
  }
  Status set_menu_impl(std::shared_ptr<const Menu> menu) override {
    state.menu = std::move(menu);
    return {};
  }
  void deliver_event_impl(const PageEvent& event) override {
    delivered.push_back(DeliveredEvent{event.event, event.payload, event.listener_ids});
  }
  Status start_dragging_impl() override {
    state.drags++;
    return {};
  }
  Status toggle_maximize_impl() override {
    state.maximized = !state.maximized;
    return {};
  }
  void destroy_impl() override {
    state.closed = true;
    state.visible = false;
    state.focused = false;
  }
};

class HeadlessTray final : public TrayIcon {
 public:
  HeadlessTray(const TrayIconOptions& options, std::string id, std::weak_ptr<AppCore> core)
      : TrayIcon(id, std::move(core)) {
    state.id = std::move(id);
    state.menu = options.menu;
    state.tooltip = options.tooltip;
    state.icon = options.icon;
    state.menu_on_left_click = options.menu_on_left_click;
  }
  TrayState state;  // loop thread only

  void event(const TrayIconEvent& ev) {
    if (auto c = core().lock()) c->tray_event(*this, ev);
  }

 protected:
  Status set_menu_impl(std::shared_ptr<const Menu> menu) override {
    state.menu = std::move(menu);
    return {};
  }
  Status set_tooltip_impl(const std::optional<std::string>& tooltip) override {
    state.tooltip = tooltip;
    return {};
  }
  Status set_icon_impl(const std::optional<RgbaImage>& icon) override {
    state.icon = icon;
    return {};
  }
};

class HeadlessBackend final : public Backend {
 public:
  Status init(AppCore& core) override {
    core_ = &core;
    return {};
  }

  int run() override {
    core_->loop_started();
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return woken_ || quit_; });
      if (quit_) break;
      woken_ = false;
      lock.unlock();
      core_->drain_main_queue();
      lock.lock();
    }
    return code_;
  }

  void quit(int code) override {
    std::lock_guard lock(mu_);
    if (!quit_) code_ = code;
    quit_ = true;
    cv_.notify_all();
  }

  void wake() override {
    std::lock_guard lock(mu_);
    woken_ = true;
    cv_.notify_all();
  }

  Result<std::shared_ptr<Window>> create_window(WindowSetup setup) override {
    auto w = std::make_shared<HeadlessWindow>(std::move(setup), core_->weak_from_this());
    all_windows.push_back(w);
    return std::shared_ptr<Window>(w);
  }

  Result<std::shared_ptr<TrayIcon>> create_tray(const TrayIconOptions& options, std::string id) override {
    auto t = std::make_shared<HeadlessTray>(options, std::move(id), core_->weak_from_this());
    all_trays.push_back(t);
    return std::shared_ptr<TrayIcon>(t);
  }

  void menu_item_changed(const MenuItem& item) override { (void)item; }

  Status spawn_again(const std::string& program, const std::vector<std::string>& args) override {
    std::lock_guard lock(spawned_mu);
    spawned.emplace();
    spawned->push_back(program);
    spawned->insert(spawned->end(), args.begin(), args.end());
    return {};
  }

  std::mutex spawned_mu;
  std::optional<std::vector<std::string>> spawned;

  void on_emit(const std::string& event, const std::string& payload) override {
    std::lock_guard lock(emitted_mu);
    emitted.push_back(EmittedEvent{event, payload});
  }

  HeadlessWindow* find_window(std::string_view label) {
    // The newest window of that label: a label may be reused after a close.
    for (auto it = all_windows.rbegin(); it != all_windows.rend(); ++it) {
      if ((*it)->label() == label) return it->get();
    }
    return nullptr;
  }

  // Loop thread only.
  std::vector<std::shared_ptr<HeadlessWindow>> all_windows;
  std::vector<std::shared_ptr<HeadlessTray>> all_trays;

  std::mutex emitted_mu;
  std::vector<EmittedEvent> emitted;

 private:
  AppCore* core_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
  bool quit_ = false;
  int code_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- PendingCall

struct PendingCall::State {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Reply> reply;
  bool dropped = false;

  void finish(std::optional<Reply> r) {
    std::lock_guard lock(mu);
    if (reply || dropped) return;
    if (r) {
      reply = std::move(r);
    } else {
      dropped = true;
    }
    cv.notify_all();
  }
};

namespace {

// Lives inside the reply sink; a sink destroyed unused means no answer.
struct SinkGuard {
  std::shared_ptr<PendingCall::State> state;
  ~SinkGuard() {
    if (state) state->finish(std::nullopt);
  }
};

}  // namespace

std::optional<Reply> PendingCall::wait(std::chrono::milliseconds timeout) {
  if (!s_) return std::nullopt;
  std::unique_lock lock(s_->mu);
  s_->cv.wait_for(lock, timeout, [&] { return s_->reply || s_->dropped; });
  return s_->reply;
}

nlohmann::json Reply::json() const {
  if (!ok) return nullptr;
  auto j = nlohmann::json::parse(body, nullptr, false);
  return j.is_discarded() ? nlohmann::json() : j;
}

// ---------------------------------------------------------------- Driver

struct Driver::Impl {
  HeadlessBackend* backend = nullptr;
  std::shared_ptr<AppCore> core;
  AppHandle app;
  std::thread loop;

  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;
  bool ended = false;
  int exit_code = 0;
  std::vector<std::string> fatal;
  std::uint64_t next_listener = 1;

  ~Impl() {
    if (loop.joinable()) {
      if (core) core->exit(0);
      loop.join();
    }
  }
};

Driver::Driver(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Driver::~Driver() = default;

std::shared_ptr<Driver> Driver::install(Builder& builder) {
  auto impl = std::make_shared<Impl>();
  auto* backend = new HeadlessBackend();
  impl->backend = backend;
  builder.backend(BackendPtr(backend));
  std::weak_ptr<Impl> weak = impl;
  builder.fatal_handler([weak](std::string_view message) {
    if (auto i = weak.lock()) {
      std::lock_guard lock(i->mu);
      i->fatal.emplace_back(message);
    }
  });
  return std::make_shared<Driver>(impl);
}

Status Driver::start(Result<App> app, RunCallback callback) {
  if (!app) return app.error();
  if (impl_->loop.joinable()) return make_error("the driver has already started an app");
  impl_->app = app->handle();
  impl_->core = std::shared_ptr<AppCore>(impl_->app.core()->shared_from_this());
  Impl* impl = impl_.get();
  auto wrapped = [impl, callback](const AppHandle& h, RunEvent& ev) {
    if (callback) callback(h, ev);
    if (ev.kind == RunEvent::Kind::ready) {
      std::lock_guard lock(impl->mu);
      impl->ready = true;
      impl->cv.notify_all();
    }
  };
  impl_->loop = std::thread([impl, a = std::move(app.value()), wrapped]() mutable {
    int code = a.run(wrapped);
    std::lock_guard lock(impl->mu);
    impl->ended = true;
    impl->exit_code = code;
    impl->cv.notify_all();
  });
  std::unique_lock lock(impl_->mu);
  impl_->cv.wait(lock, [&] { return impl_->ready || impl_->ended; });
  if (impl_->ready) return {};
  if (!impl_->fatal.empty()) return make_error(impl_->fatal.back());
  return make_error("the event loop ended before it was ready");
}

AppHandle Driver::app() const { return impl_->app; }

std::optional<int> Driver::wait_exit(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mu);
  if (!impl_->cv.wait_for(lock, timeout, [&] { return impl_->ended; })) return std::nullopt;
  return impl_->exit_code;
}

bool Driver::restart_requested() const { return impl_->core && impl_->core->restart_requested(); }

std::optional<std::vector<std::string>> Driver::respawned() const {
  if (impl_->backend == nullptr) return std::nullopt;
  std::lock_guard lock(impl_->backend->spawned_mu);
  return impl_->backend->spawned;
}

std::vector<std::string> Driver::fatal() const {
  std::lock_guard lock(impl_->mu);
  return impl_->fatal;
}

Status Driver::on_loop(const std::function<void()>& task) {
  if (!impl_->core) return make_error("the driver has not started an app");
  return impl_->core->call_on_main(task);
}

namespace {

Status run_status(Status ran, Status result) {
  if (!ran) return ran;
  return result;
}

}  // namespace

Status Driver::click_menu(std::string_view id) {
  Status out;
  Status ran = on_loop([&] {
    auto& core = *impl_->core;
    std::shared_ptr<MenuItem> item;
    auto look = [&](const std::shared_ptr<const Menu>& m) {
      if (!item && m) item = m->find(id);
    };
    look(core.app_menu());
    for (auto& w : impl_->backend->all_windows) {
      if (!w->state.closed) look(w->state.menu);
    }
    for (auto& t : impl_->backend->all_trays) look(t->state.menu);
    if (!item) {
      out = make_error("no menu item " + std::string(id) + " is shown");
      return;
    }
    if (!item->is_enabled()) {
      out = make_error("menu item " + std::string(id) + " is disabled");
      return;
    }
    if (item->kind() == MenuItemKind::submenu) {
      out = make_error("menu item " + std::string(id) + " is a submenu");
      return;
    }
    if (item->kind() == MenuItemKind::check) item->note_checked(!item->is_checked());
    core.menu_clicked(item);
  });
  return run_status(ran, out);
}

Status Driver::tray_event(TrayIconEvent event) {
  Status out;
  Status ran = on_loop([&] {
    auto& trays = impl_->backend->all_trays;
    HeadlessTray* tray = nullptr;
    if (event.id.empty()) {
      if (trays.size() == 1) tray = trays.front().get();
    } else {
      for (auto& t : trays) {
        if (t->id() == event.id) tray = t.get();
      }
    }
    if (!tray) {
      out = make_error(event.id.empty() ? "there is not exactly one tray icon" : "no tray icon " + event.id);
      return;
    }
    event.id = tray->id();
    tray->event(event);
  });
  return run_status(ran, out);
}

Status Driver::tray_click(MouseButton button, std::string_view tray_id) {
  TrayIconEvent ev;
  ev.kind = TrayIconEvent::Kind::click;
  ev.button = button;
  ev.id = std::string(tray_id);
  ev.state = ButtonState::down;
  if (Status s = tray_event(ev); !s) return s;
  ev.state = ButtonState::up;
  return tray_event(ev);
}

Result<bool> Driver::request_close(std::string_view label) {
  bool closed = false;
  Status ran = on_loop([&] { closed = impl_->core->close_requested(std::string(label)); });
  if (!ran) return ran.error();
  return closed;
}

namespace {

// Runs `fn` on the loop with the open window of that label.
Status with_open_window(Driver& driver, Driver::Impl& impl, std::string_view label,
                        const std::function<void(HeadlessWindow&)>& fn) {
  Status out;
  Status ran = driver.on_loop([&] {
    auto* w = impl.backend->find_window(label);
    if (!w || w->state.closed) {
      out = make_error("no window " + std::string(label));
      return;
    }
    fn(*w);
  });
  return run_status(ran, out);
}

}  // namespace

Status Driver::minimize(std::string_view label) {
  return with_open_window(*this, *impl_, label, [](HeadlessWindow& w) {
    w.state.minimized = true;
    w.state.focused = false;
  });
}

Status Driver::focus_changed(std::string_view label, bool focused) {
  return with_open_window(*this, *impl_, label, [&](HeadlessWindow& w) {
    w.state.focused = focused;
    impl_->core->window_focus(std::string(label), focused);
  });
}

Status Driver::navigate(std::string_view label, std::string_view url) {
  if (impl_->core && !impl_->core->navigation_allowed(url)) {
    return make_error("navigation to " + std::string(url) + " is not allowed");
  }
  return with_open_window(*this, *impl_, label, [&](HeadlessWindow& w) { w.page_moved(std::string(url)); });
}

PendingCall Driver::begin_invoke(Call call) {
  auto state = std::make_shared<PendingCall::State>();
  Status ran = on_loop([&] {
    auto* w = impl_->backend->find_window(call.window);
    // Only the top frame of a window with the bridge can send anything.
    if (!w || w->state.closed || !w->has_relay || !call.top_frame) {
      state->finish(std::nullopt);
      return;
    }
    IncomingCall in;
    in.key = call.key.value_or(impl_->core->invoke_key);
    in.command = call.command;
    in.payload = std::move(call.payload);
    in.window_label = call.window;
    in.frame_origin = call.frame_origin.value_or(origin_of(call.frame_url.empty() ? w->state.url : call.frame_url));
    auto guard = std::make_shared<SinkGuard>();
    guard->state = state;
    impl_->core->handle_call(std::move(in), [guard](bool ok, const std::string& body) {
      guard->state->finish(Reply{ok, body});
    });
  });
  if (!ran) state->finish(std::nullopt);
  return PendingCall(state);
}

std::optional<Reply> Driver::invoke(Call call, std::chrono::milliseconds timeout) {
  return begin_invoke(std::move(call)).wait(timeout);
}

Result<std::uint64_t> Driver::listen(std::string_view label, std::string_view event) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(impl_->mu);
    id = impl_->next_listener++;
  }
  Call call;
  call.command = "plugin:event|listen";
  call.window = std::string(label);
  call.payload = InvokePayload(nlohmann::json{{"event", event}, {"handler", id}});
  auto reply = invoke(std::move(call));
  if (!reply) return make_error("the listen call got no answer");
  if (!reply->ok) return make_error(reply->body);
  return id;
}

Status Driver::unlisten(std::string_view label, std::string_view event, std::uint64_t id) {
  Call call;
  call.command = "plugin:event|unlisten";
  call.window = std::string(label);
  call.payload = InvokePayload(nlohmann::json{{"event", event}, {"eventId", id}});
  auto reply = invoke(std::move(call));
  if (!reply) return make_error("the unlisten call got no answer");
  if (!reply->ok) return make_error(reply->body);
  return {};
}

namespace {

template <typename T, typename F>
T read_window(Driver::Impl& impl, std::string_view label, F&& read) {
  T out{};
  (void)impl.core->call_on_main([&] {
    if (auto* w = impl.backend->find_window(label)) out = read(*w);
  });
  return out;
}

}  // namespace

std::vector<DeliveredEvent> Driver::delivered(std::string_view label) const {
  return read_window<std::vector<DeliveredEvent>>(*impl_, label, [](HeadlessWindow& w) { return w.delivered; });
}

std::vector<std::string> Driver::scripts(std::string_view label) const {
  return read_window<std::vector<std::string>>(*impl_, label, [](HeadlessWindow& w) { return w.scripts; });
}

void Driver::clear_scripts(std::string_view label) {
  (void)on_loop([&] {
    if (auto* w = impl_->backend->find_window(label)) w->scripts.clear();
  });
}

std::vector<std::string> Driver::injected(std::string_view label) const {
  return read_window<std::vector<std::string>>(*impl_, label, [](HeadlessWindow& w) { return w.injected; });
}

Result<AssetReply> Driver::fetch(std::string_view url) {
  if (!impl_->core) return make_error("the driver has not started an app");
  if (origin_of(url) != kOwnOrigin) return make_error("not a URL of the own origin: " + std::string(url));
  return impl_->core->serve_own_origin(url);
}

std::vector<EmittedEvent> Driver::emitted() const {
  std::lock_guard lock(impl_->backend->emitted_mu);
  return impl_->backend->emitted;
}

Result<WindowState> Driver::window_state(std::string_view label) {
  std::optional<WindowState> out;
  Status ran = on_loop([&] {
    if (auto* w = impl_->backend->find_window(label)) out = w->state;
  });
  if (!ran) return ran.error();
  if (!out) return make_error("no window " + std::string(label));
  return *out;
}

std::vector<TrayState> Driver::trays() {
  std::vector<TrayState> out;
  (void)on_loop([&] {
    for (auto& t : impl_->backend->all_trays) out.push_back(t->state);
  });
  return out;
}

std::shared_ptr<const Menu> Driver::app_menu() { return impl_->core ? impl_->core->app_menu() : nullptr; }

}  // namespace cv::fw::headless
