#include "framework/app.h"

#include <cxxabi.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"
#include "framework/app_core.h"
#include "framework/bridge.h"

namespace cv::fw {

namespace {

constexpr std::size_t kInvokeKeyBytes = 16;

std::string random_key() {
  unsigned char bytes[kInvokeKeyBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    // Without a working CSPRNG a page could guess the key; there is no safe
    // way on.
    std::fputs("unable to draw the invoke key from the system's random source\n", stderr);
    std::_Exit(1);
  }
  return hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

void default_fatal(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

// One call-and-wait: the waiter learns whether the task ran; a task dropped
// unrun (the loop ended) wakes it too.
struct Rendezvous {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool ran = false;
  void finish(bool r) {
    std::lock_guard lock(mu);
    done = true;
    ran = r;
    cv.notify_all();
  }
};

struct RendezvousGuard {
  std::shared_ptr<Rendezvous> r;
  bool ran = false;
  explicit RendezvousGuard(std::shared_ptr<Rendezvous> rv) : r(std::move(rv)) {}
  RendezvousGuard(RendezvousGuard&& o) noexcept : r(std::move(o.r)), ran(o.ran) {}
  RendezvousGuard(const RendezvousGuard&) = delete;
  ~RendezvousGuard() {
    if (r) r->finish(ran);
  }
};

// What the grant matches for a sending frame's origin: the origin and "/"
// when it is a tuple origin in its serialized form, else nothing (an opaque
// origin reads "null" and must match no pattern).
std::string grant_address(std::string_view origin) {
  std::string address = std::string(origin) + "/";
  if (origin.empty() || origin_of(address) != origin) return {};
  return address;
}

}  // namespace

std::string type_name(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = (status == 0 && name) ? name : type.name();
  std::free(name);
  return out;
}

// ---------------------------------------------------------------- Responder

struct Responder::State {
  std::weak_ptr<AppCore> core;
  std::string command;
  std::string label;
  std::uint64_t generation = 0;
  ReplySink sink;
  std::atomic<bool> answered{false};

  void send(bool ok, std::string body) {
    if (auto c = core.lock()) c->deliver_reply(label, generation, std::move(sink), ok, std::move(body));
  }
  ~State() {
    if (!answered.exchange(true)) send(false, "Command " + command + " was dropped without an answer");
  }
};

// ---------------------------------------------------------------- AppCore

AppCore::AppCore() : invoke_key(random_key()), fatal_handler(default_fatal), main_thread_(std::this_thread::get_id()) {}

void AppCore::fatal(std::string_view message) {
  (fatal_handler ? fatal_handler : FatalHandler(default_fatal))(message);
}

void AppCore::notice(std::string_view message) {
  std::string line = "corvantis: ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool AppCore::post(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(queue_mu_);
    if (queue_closed_) return false;
    wake = queue_.empty();
    queue_.push_back(std::move(task));
  }
  if (wake && backend) backend->wake();
  return true;
}

Status AppCore::call_on_main(const std::function<void()>& task) {
  if (is_main_thread()) {
    task();
    return {};
  }
  auto rv = std::make_shared<Rendezvous>();
  RendezvousGuard guard(rv);
  bool posted = post([g = std::make_shared<RendezvousGuard>(std::move(guard)), &task]() mutable {
    task();
    g->ran = true;
  });
  if (!posted) return make_error("the event loop is not running");
  std::unique_lock lock(rv->mu);
  rv->cv.wait(lock, [&] { return rv->done; });
  if (!rv->ran) return make_error("the event loop ended before the task ran");
  return {};
}

bool AppCore::is_main_thread() const { return std::this_thread::get_id() == main_thread_.load(); }
void AppCore::set_main_thread() { main_thread_.store(std::this_thread::get_id()); }

void AppCore::drain_main_queue() {
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(queue_mu_);
      if (queue_.empty() || queue_closed_) return;
      batch.swap(queue_);
    }
    for (auto& task : batch) task();
  }
}

void AppCore::close_main_queue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_mu_);
    queue_closed_ = true;
    dropped.swap(queue_);
  }
  // Destroying the tasks outside the lock wakes their waiters.
}

int AppCore::run(RunCallback callback) {
  run_callback = std::move(callback);
  set_main_thread();
  int code = backend->run();
  loop_running_.store(false);
  RunEvent ev;
  ev.kind = RunEvent::Kind::exit;
  ev.code = code;
  run_event(ev);
  close_main_queue();
  release_after_loop();
  if (restart_requested_.load()) {
    if (Status s = backend->spawn_again(restart_program, restart_args); !s) {
      std::fprintf(stderr, "restart failed: %s\n", s.message().c_str());
    }
  }
  return code;
}

void AppCore::release_after_loop() {
  // Nothing runs handlers once the loop is gone; dropping them (and the
  // windows and icons) breaks the cycles of handlers that hold app handles.
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows;
  std::vector<std::shared_ptr<TrayIcon>> trays;
  std::vector<MenuEventHandler> menu_handlers;
  std::map<std::string, TrayIconEventHandler, std::less<>> tray_handlers;
  std::shared_ptr<const Menu> menu;
  {
    std::lock_guard lock(mu_);
    windows.swap(windows_);
    trays.swap(trays_);
    menu_handlers.swap(menu_handlers_);
    tray_handlers.swap(tray_handlers_);
    menu.swap(app_menu_);
    pages_.clear();
  }
  for (auto& [label, w] : windows) w->closed_.store(true);
  invoke_handler = nullptr;
  window_handler = nullptr;
  setup_hook = nullptr;
  run_callback = nullptr;
  plugins.clear();
}

void AppCore::run_event(RunEvent& event) {
  if (run_callback) run_callback(AppHandle(shared_from_this()), event);
}

std::shared_ptr<Window> AppCore::window(std::string_view label) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> AppCore::windows() const {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<Window>> out;
  for (auto& [label, w] : windows_) out.push_back(w);
  return out;
}

void AppCore::loop_started() {
  loop_running_.store(true);
  for (const WindowConfig& config : context.windows) {
    if (!config.create) continue;
    WindowSetup setup;
    setup.config = config;
    if (config.label == "main") {
      setup.page_scripts.push_back(bridge_script(invoke_key));
      setup.relay_script = relay_script();
    }
    for (const auto& s : context.global_scripts) setup.page_scripts.push_back(s);
    if (config.label == "main") setup.page_scripts.push_back(seal_script());
    setup.menu = app_menu();
    setup.icon = context.default_window_icon;
    {
      std::lock_guard lock(mu_);
      pages_[config.label] = PageState{};
    }
    auto made = backend->create_window(std::move(setup));
    if (!made) {
      fatal("Failed to setup app: " + made.message());
      backend->quit(1);
      return;
    }
    std::lock_guard lock(mu_);
    windows_[config.label] = made.value();
  }
  if (setup_hook) {
    if (Status s = setup_hook(AppHandle(shared_from_this())); !s) {
      fatal("Failed to setup app: " + s.message());
      backend->quit(1);
      return;
    }
  }
  RunEvent ev;
  ev.kind = RunEvent::Kind::ready;
  run_event(ev);
}

// ---------------------------------------------------------------- calls

void AppCore::handle_call(IncomingCall in, ReplySink sink) {
  if (in.key != invoke_key) return;  // dropped: no answer at all

  auto state = std::make_shared<Responder::State>();
  state->core = weak_from_this();
  state->command = in.command;
  state->label = in.window_label;
  state->generation = page_generation(in.window_label);
  state->sink = std::move(sink);
  Responder responder(state);

  Invoke call;
  call.command = in.command;
  call.payload = std::move(in.payload);
  call.window_label = in.window_label;
  call.webview_label = in.window_label;
  call.origin.local = in.frame_origin == kOwnOrigin;
  call.origin.url = grant_address(in.frame_origin);
  call.responder = responder;

  CallSite site{call.command, call.origin, call.window_label, call.webview_label};
  if (!context.grant || !context.grant->allows(site)) {
    responder.reject("Command " + in.command + " not allowed by ACL");
    return;
  }

  constexpr std::string_view kPluginPrefix = "plugin:";
  std::string_view name = in.command;
  if (name.substr(0, kPluginPrefix.size()) == kPluginPrefix) {
    std::string_view rest = name.substr(kPluginPrefix.size());
    auto bar = rest.find('|');
    std::string_view plugin = rest.substr(0, bar);
    std::string_view command = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    dispatch_plugin(call, plugin, command);
    return;
  }

  bool handled = invoke_handler && invoke_handler(AppHandle(shared_from_this()), call);
  if (!handled) responder.reject("Command " + in.command + " not found");
}

void AppCore::dispatch_plugin(Invoke& call, std::string_view plugin, std::string_view command) {
  Responder responder = call.responder;
  call.command = std::string(command);
  if (plugin == kEventPlugin) {
    event_plugin(call, command);
    return;
  }
  if (plugin == kWindowPlugin) {
    window_plugin(call, command);
    return;
  }
  auto it = plugins.find(plugin);
  if (it == plugins.end()) {
    responder.reject("plugin " + std::string(plugin) + " not found");
    return;
  }
  if (!it->second->handle(AppHandle(shared_from_this()), call)) {
    responder.reject("Command " + std::string(command) + " not found");
  }
}

namespace {

// The page's listener ids are integers it picks (1, 2, ...), below 2^53 so
// that they survive as JS numbers.
constexpr std::uint64_t kMaxListenerId = (std::uint64_t{1} << 53) - 1;

Result<std::string> read_event_name(const InvokePayload& payload) {
  if (!payload.is_json() || !payload.json().is_object()) return make_error("invalid args: expected an object");
  auto it = payload.json().find("event");
  if (it == payload.json().end() || !it->is_string()) return make_error("invalid args: `event` must be a string");
  std::string name = it->get<std::string>();
  if (!is_valid_event_name(name)) {
    return make_error("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  return name;
}

Result<std::uint64_t> read_id(const InvokePayload& payload, const char* key) {
  auto it = payload.json().find(key);
  if (it == payload.json().end() || !it->is_number_unsigned()) {
    return make_error(std::string("invalid args: `") + key + "` must be a positive integer");
  }
  auto id = it->get<std::uint64_t>();
  if (id == 0 || id > kMaxListenerId) return make_error(std::string("invalid args: `") + key + "` is out of range");
  return id;
}

}  // namespace

void AppCore::event_plugin(Invoke& call, std::string_view command) {
  const Responder& r = call.responder;
  auto name = read_event_name(call.payload);
  if (command != "listen" && command != "unlisten") {
    r.reject("Command " + std::string(command) + " not found");
    return;
  }
  if (!name) {
    r.reject(name.message());
    return;
  }
  auto id = read_id(call.payload, command == "listen" ? "handler" : "eventId");
  if (!id) {
    r.reject(id.message());
    return;
  }
  bool found = false;
  {
    std::lock_guard lock(mu_);
    auto page = pages_.find(call.window_label);
    if (page != pages_.end()) {
      found = true;
      if (command == "listen") {
        page->second.listeners[*id] = *name;
      } else {
        auto it = page->second.listeners.find(*id);
        if (it != page->second.listeners.end() && it->second == *name) page->second.listeners.erase(it);
      }
    }
  }
  if (!found) {
    r.reject("window " + call.window_label + " not found");
    return;
  }
  r.resolve(nlohmann::json(*id).dump());
}

void AppCore::window_plugin(Invoke& call, std::string_view command) {
  const Responder& r = call.responder;
  auto w = window(call.window_label);
  if (!w || w->is_closed()) {
    r.reject("window " + call.window_label + " not found");
    return;
  }
  Status s;
  if (command == "start_dragging") {
    s = w->start_dragging_impl();
  } else if (command == "internal_toggle_maximize" || command == "toggle_maximize") {
    s = w->toggle_maximize_impl();
  } else {
    r.reject("Command " + std::string(command) + " not found");
    return;
  }
  if (s) {
    r.resolve(std::string("null"));
  } else {
    r.reject(s.message());
  }
}

std::uint64_t AppCore::page_generation(const std::string& label) const {
  std::lock_guard lock(mu_);
  auto it = pages_.find(label);
  return it == pages_.end() ? 0 : it->second.generation;
}

void AppCore::deliver_reply(const std::string& label, std::uint64_t generation, ReplySink sink, bool ok,
                            std::string body) {
  auto self = shared_from_this();
  auto task = [self, label, generation, sink = std::move(sink), ok, body = std::move(body)] {
    if (self->page_generation(label) != generation) return;  // the page that asked is gone
    if (sink) sink(ok, body);
  };
  if (is_main_thread()) {
    task();
  } else {
    post(std::move(task));
  }
}

void AppCore::page_committed(const std::string& label) {
  std::lock_guard lock(mu_);
  auto& page = pages_[label];
  page.generation++;
  page.listeners.clear();
}

// ---------------------------------------------------------------- events

Status AppCore::emit(std::string_view name, std::string payload) {
  if (!is_valid_event_name(name)) {
    return make_error("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  // The payload becomes part of a script: only JSON may pass.
  if (!nlohmann::json::accept(payload)) return make_error("event payload is not JSON");
  auto self = shared_from_this();
  auto task = [self, name = std::string(name), payload = std::move(payload)] {
    self->backend->on_emit(name, payload);
    std::vector<std::pair<std::shared_ptr<Window>, PageEvent>> deliveries;
    {
      std::lock_guard lock(self->mu_);
      for (auto& [label, page] : self->pages_) {
        PageEvent ev;
        for (auto& [id, event] : page.listeners) {
          if (event == name) ev.listener_ids.push_back(id);
        }
        auto w = self->windows_.find(label);
        if (ev.listener_ids.empty() || w == self->windows_.end() || w->second->is_closed()) continue;
        ev.event = name;
        ev.payload = payload;
        ev.script = event_script(ev);
        deliveries.emplace_back(w->second, std::move(ev));
      }
    }
    for (auto& [w, ev] : deliveries) w->deliver_event_impl(ev);
  };
  if (is_main_thread()) {
    task();
    return {};
  }
  if (!post(std::move(task))) return make_error("the event loop is not running");
  return {};
}

// ---------------------------------------------------------------- windows

bool AppCore::close_requested(const std::string& label) {
  auto w = window(label);
  if (!w || w->is_closed()) return false;
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::close_requested;
  if (window_handler) window_handler(w, ev);
  if (ev.close_prevented()) return false;
  destroy_window(w);
  return true;
}

void AppCore::destroy_window(const std::shared_ptr<Window>& w) {
  w->closed_.store(true);
  w->destroy_impl();
  bool none_left = false;
  {
    std::lock_guard lock(mu_);
    windows_.erase(w->label());
    pages_.erase(w->label());
    none_left = windows_.empty();
  }
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::destroyed;
  if (window_handler) window_handler(w, ev);
  if (none_left) request_exit(std::nullopt);
}

void AppCore::window_focus(const std::string& label, bool focused) {
  auto w = window(label);
  if (!w) return;
  WindowEvent ev;
  ev.kind = focused ? WindowEvent::Kind::focused : WindowEvent::Kind::unfocused;
  if (window_handler) window_handler(w, ev);
}

void AppCore::request_exit(std::optional<int> code) {
  if (exiting_) return;
  RunEvent ev;
  ev.kind = RunEvent::Kind::exit_requested;
  ev.code = code;
  run_event(ev);
  if (!code && ev.exit_prevented()) return;
  exiting_ = true;
  backend->quit(code.value_or(0));
}

void AppCore::exit(int code) {
  auto self = shared_from_this();
  auto task = [self, code] { self->request_exit(code); };
  if (is_main_thread()) {
    task();
  } else {
    post(task);
  }
}

void AppCore::restart() {
  restart_requested_.store(true);
  exit(0);
}

// ---------------------------------------------------------------- menus

void AppCore::add_menu_handler(MenuEventHandler handler) {
  if (!handler) return;
  std::lock_guard lock(mu_);
  menu_handlers_.push_back(std::move(handler));
}

void AppCore::menu_clicked(const std::shared_ptr<MenuItem>& item) {
  if (!item || item->id().empty()) return;
  std::vector<MenuEventHandler> handlers;
  {
    std::lock_guard lock(mu_);
    handlers = menu_handlers_;
  }
  MenuEvent ev{item->id()};
  AppHandle app(shared_from_this());
  for (auto& h : handlers) h(app, ev);
}

Result<std::shared_ptr<MenuItem>> AppCore::make_item(MenuItem::Options fields) {
  return std::make_shared<MenuItem>(std::move(fields), weak_from_this());
}

Status AppCore::set_app_menu(std::shared_ptr<const Menu> menu) {
  Status out;
  Status posted = call_on_main([&] {
    {
      std::lock_guard lock(mu_);
      app_menu_ = menu;
    }
    for (auto& w : windows()) {
      if (w->has_own_menu_ || w->is_closed()) continue;
      if (Status s = w->set_menu_impl(menu); !s && out) out = s;
    }
  });
  if (!posted) return posted;
  return out;
}

std::shared_ptr<const Menu> AppCore::app_menu() const {
  std::lock_guard lock(mu_);
  return app_menu_;
}

Status AppCore::set_window_menu(Window& w, std::shared_ptr<const Menu> menu) {
  w.has_own_menu_ = menu != nullptr;
  w.own_menu_ = menu;
  return w.set_menu_impl(menu ? menu : app_menu());
}

// ---------------------------------------------------------------- tray

Result<std::shared_ptr<TrayIcon>> AppCore::create_tray(TrayIconOptions options) {
  if (options.icon) {
    if (Status s = check_rgba(*options.icon); !s) return s.error();
  }
  std::string id = options.id;
  {
    std::lock_guard lock(mu_);
    if (id.empty()) id = std::to_string(::getpid()) + "-" + std::to_string(++tray_counter_);
    for (auto& t : trays_) {
      if (t->id() == id) return make_error("a tray icon with id " + id + " already exists");
    }
  }
  Result<std::shared_ptr<TrayIcon>> made = make_error("the event loop is not running");
  Status posted = call_on_main([&] { made = backend->create_tray(options, id); });
  if (!posted) return posted.error();
  if (!made) return made;
  std::lock_guard lock(mu_);
  trays_.push_back(made.value());
  if (options.on_event) tray_handlers_[id] = options.on_event;
  if (options.on_menu_event) menu_handlers_.push_back(options.on_menu_event);
  return made;
}

std::shared_ptr<TrayIcon> AppCore::tray(std::string_view id) const {
  std::lock_guard lock(mu_);
  for (auto& t : trays_) {
    if (t->id() == id) return t;
  }
  return nullptr;
}

std::vector<std::shared_ptr<TrayIcon>> AppCore::trays() const {
  std::lock_guard lock(mu_);
  return trays_;
}

void AppCore::tray_event(TrayIcon& tray, const TrayIconEvent& event) {
  TrayIconEventHandler handler;
  {
    std::lock_guard lock(mu_);
    auto it = tray_handlers_.find(tray.id());
    if (it != tray_handlers_.end()) handler = it->second;
  }
  if (handler) handler(tray, event);
}

bool AppCore::navigation_allowed(std::string_view url) const {
  return !context.navigation_allowed || context.navigation_allowed(url);
}

AssetReply AppCore::serve_own_origin(std::string_view url) const {
  if (context.own_origin_handler) return context.own_origin_handler(url);
  AssetReply r;
  r.status = 404;
  r.content_type = "text/plain";
  r.body = "not found";
  return r;
}

bool Responder::resolve(std::string json_text) const {
  if (!state_) return false;
  if (!nlohmann::json::accept(json_text)) return reject("JSON error: the reply is not valid JSON");
  if (state_->answered.exchange(true)) return false;
  state_->send(true, std::move(json_text));
  return true;
}

bool Responder::resolve(const nlohmann::json& value) const {
  return resolve(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool Responder::reject(std::string text) const {
  if (!state_ || state_->answered.exchange(true)) return false;
  state_->send(false, std::move(text));
  return true;
}

bool Responder::answered() const { return state_ && state_->answered.load(); }

// ---------------------------------------------------------------- AppHandle

std::shared_ptr<void> AppHandle::state_erased(const std::type_info& type) const {
  if (!core_) return nullptr;
  auto it = core_->states.find(std::type_index(type));
  return it == core_->states.end() ? nullptr : it->second.object;
}

const Context& AppHandle::context() const {
  static const Context kEmpty;
  return core_ ? core_->context : kEmpty;
}

std::shared_ptr<Window> AppHandle::window(std::string_view label) const {
  return core_ ? core_->window(label) : nullptr;
}

std::vector<std::shared_ptr<Window>> AppHandle::windows() const {
  return core_ ? core_->windows() : std::vector<std::shared_ptr<Window>>{};
}

Status AppHandle::emit(std::string_view name, std::string json_payload) const {
  if (!core_) return make_error("no application");
  return core_->emit(name, std::move(json_payload));
}

Status AppHandle::emit(std::string_view name, const nlohmann::json& payload) const {
  return emit(name, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Status AppHandle::run_on_main_thread(std::function<void()> task) const {
  if (!core_) return make_error("no application");
  if (!core_->post(std::move(task))) return make_error("the event loop is not running");
  return {};
}

Status AppHandle::call_on_main_thread(const std::function<void()>& task) const {
  if (!core_) return make_error("no application");
  return core_->call_on_main(task);
}

bool AppHandle::is_main_thread() const { return core_ && core_->is_main_thread(); }

void AppHandle::exit(int code) const {
  if (core_) core_->exit(code);
}

void AppHandle::restart() const {
  if (core_) core_->restart();
}

namespace {

Result<std::optional<Accelerator>> parse_accel(std::string_view text) {
  if (text.empty()) return std::optional<Accelerator>{};
  auto a = Accelerator::parse(text);
  if (!a) return a.error();
  return std::optional<Accelerator>(std::move(a.value()));
}

}  // namespace

namespace {

Result<std::shared_ptr<MenuItem>> text_item(AppCore* core, MenuItemKind kind, std::string id, std::string text,
                                            bool enabled, bool checked, std::string_view accelerator) {
  if (!core) return make_error("no application");
  auto accel = parse_accel(accelerator);
  if (!accel) return accel.error();
  MenuItem::Options fields;
  fields.kind = kind;
  fields.id = std::move(id);
  fields.text = std::move(text);
  fields.enabled = enabled;
  fields.checked = checked;
  fields.accelerator = std::move(*accel);
  return core->make_item(std::move(fields));
}

}  // namespace

Result<std::shared_ptr<MenuItem>> AppHandle::menu_item(std::string id, std::string text, bool enabled,
                                                       std::string_view accelerator) const {
  return text_item(core_.get(), MenuItemKind::normal, std::move(id), std::move(text), enabled, false, accelerator);
}

Result<std::shared_ptr<MenuItem>> AppHandle::check_item(std::string id, std::string text, bool enabled, bool checked,
                                                        std::string_view accelerator) const {
  return text_item(core_.get(), MenuItemKind::check, std::move(id), std::move(text), enabled, checked, accelerator);
}

Result<std::shared_ptr<MenuItem>> AppHandle::separator() const {
  if (!core_) return make_error("no application");
  MenuItem::Options fields;
  fields.kind = MenuItemKind::separator;
  return core_->make_item(std::move(fields));
}

Result<std::shared_ptr<MenuItem>> AppHandle::predefined(PredefinedItem item) const {
  if (!core_) return make_error("no application");
  MenuItem::Options fields;
  fields.kind = MenuItemKind::predefined;
  fields.predefined = item;
  fields.text = std::string(predefined_text(item));
  auto accel = Accelerator::parse(predefined_accelerator(item));
  if (accel) fields.accelerator = std::move(accel.value());
  return core_->make_item(std::move(fields));
}

Result<std::shared_ptr<MenuItem>> AppHandle::submenu(std::string text, std::vector<std::shared_ptr<MenuItem>> items,
                                                     bool enabled) const {
  if (!core_) return make_error("no application");
  for (auto& i : items) {
    if (!i) return make_error("a submenu item is missing");
  }
  MenuItem::Options fields;
  fields.kind = MenuItemKind::submenu;
  fields.text = std::move(text);
  fields.enabled = enabled;
  fields.children = std::move(items);
  return core_->make_item(std::move(fields));
}

Status AppHandle::set_menu(std::shared_ptr<const Menu> menu) const {
  if (!core_) return make_error("no application");
  return core_->set_app_menu(std::move(menu));
}

std::shared_ptr<const Menu> AppHandle::menu() const { return core_ ? core_->app_menu() : nullptr; }

void AppHandle::on_menu_event(MenuEventHandler handler) const {
  if (core_) core_->add_menu_handler(std::move(handler));
}

Result<std::shared_ptr<TrayIcon>> AppHandle::create_tray(TrayIconOptions options) const {
  if (!core_) return make_error("no application");
  return core_->create_tray(std::move(options));
}

std::shared_ptr<TrayIcon> AppHandle::tray(std::string_view id) const { return core_ ? core_->tray(id) : nullptr; }

// ---------------------------------------------------------------- App, Builder

void BackendDeleter::operator()(Backend* backend) const { delete backend; }

int App::run(RunCallback callback) { return core_->run(std::move(callback)); }

Builder::Builder() : core_(std::make_shared<AppCore>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::manage_erased(const std::type_info& type, std::shared_ptr<void> state) {
  std::type_index key(type);
  if (core_->states.count(key)) {
    core_->fatal("state for type '" + type_name(type) + "' is already being managed");
    return *this;
  }
  core_->states.emplace(key, AppCore::StateEntry{type_name(type), std::move(state)});
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  core_->window_handler = std::move(handler);
  return *this;
}

Builder& Builder::on_menu_event(MenuEventHandler handler) {
  core_->add_menu_handler(std::move(handler));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  core_->invoke_handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  core_->setup_hook = std::move(hook);
  return *this;
}

Builder& Builder::plugin(std::shared_ptr<Plugin> plugin) {
  if (plugin) pending_plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::backend(BackendPtr backend) {
  core_->backend = std::move(backend);
  return *this;
}

Builder& Builder::fatal_handler(FatalHandler handler) {
  core_->fatal_handler = std::move(handler);
  return *this;
}

Builder& Builder::program(std::string path) {
  core_->restart_program = std::move(path);
  return *this;
}

Builder& Builder::args(std::vector<std::string> args) {
  core_->restart_args = std::move(args);
  return *this;
}

Builder& Builder::data_directory(std::string folder) {
  core_->data_directory = std::move(folder);
  return *this;
}

const std::string& Builder::invoke_key() const { return core_->invoke_key; }

Result<App> Builder::build(Context context) {
  if (!core_->backend) return make_error("no backend");
  core_->context = std::move(context);
  core_->set_main_thread();
  for (auto& p : pending_plugins_) {
    std::string name = p->name();
    if (name == kEventPlugin || name == kWindowPlugin || core_->plugins.count(name))
      return make_error("plugin " + name + " is registered twice");
    core_->plugins.emplace(name, p);
  }
  if (Status s = core_->backend->init(*core_); !s) return s.error();
  AppHandle handle(core_);
  for (auto& [name, p] : core_->plugins) {
    const nlohmann::json& all = core_->context.plugin_settings;
    nlohmann::json settings;
    if (all.is_object() && all.contains(name)) settings = all.at(name);
    if (Status s = p->initialize(handle, settings); !s) return make_error("plugin " + name + ": " + s.message());
  }
  return App(core_);
}

// ---------------------------------------------------------------- Plugin

Status Plugin::initialize(const AppHandle& app, const nlohmann::json& settings) {
  (void)app;
  (void)settings;
  return {};
}

bool Plugin::handle(const AppHandle& app, Invoke& call) {
  (void)app;
  (void)call;
  return false;
}

}  // namespace cv::fw
