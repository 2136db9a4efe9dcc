#include "framework/menu.h"

#include <array>
#include <cctype>

#include "framework/app_core.h"

namespace cv::fw {

namespace {

std::string upper(std::string_view s) {
  std::string out;
  for (unsigned char c : s) out += static_cast<char>(std::toupper(c));
  return out;
}

constexpr std::array<std::string_view, 20> kNamedKeys = {
    "Enter",    "Escape", "Tab",  "Space", "Backspace", "Delete", "Insert", "Home",  "End",    "PageUp",
    "PageDown", "Up",     "Down", "Left",  "Right",     "Plus",   "Minus",  "Comma", "Period", "Slash"};

std::optional<std::string> canonical_key(std::string_view token) {
  std::string u = upper(token);
  if (u.size() == 1 && std::isalnum(static_cast<unsigned char>(u[0]))) return u;
  if (u.size() >= 2 && u.size() <= 3 && u[0] == 'F') {
    int n = 0;
    for (std::size_t i = 1; i < u.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(u[i]))) return std::nullopt;
      n = n * 10 + (u[i] - '0');
    }
    constexpr int kMaxFunctionKey = 24;
    if (n >= 1 && n <= kMaxFunctionKey) return "F" + std::to_string(n);
    return std::nullopt;
  }
  for (auto name : kNamedKeys) {
    if (upper(name) == u) return std::string(name);
  }
  if (u == "RETURN") return std::string("Enter");
  if (u == "ESC") return std::string("Escape");
  return std::nullopt;
}

}  // namespace

Result<Accelerator> Accelerator::parse(std::string_view text) {
  Accelerator a;
  a.text = std::string(text);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  auto bad = [&](std::string why) { return make_error("invalid accelerator \"" + std::string(text) + "\": " + why); };
  if (parts.size() < 1) return bad("empty");
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = upper(parts[i]);
    if (m == "CMDORCTRL" || m == "COMMANDORCONTROL" || m == "CTRL" || m == "CONTROL") {
      a.ctrl = true;
    } else if (m == "CMD" || m == "COMMAND" || m == "SUPER" || m == "META") {
      a.super = true;
    } else if (m == "SHIFT") {
      a.shift = true;
    } else if (m == "ALT" || m == "OPTION") {
      a.alt = true;
    } else {
      return bad("unknown modifier \"" + std::string(parts[i]) + "\"");
    }
  }
  auto key = canonical_key(parts.back());
  if (!key) return bad("unknown key \"" + std::string(parts.back()) + "\"");
  a.key = *key;
  return a;
}

std::string_view predefined_text(PredefinedItem item) {
  switch (item) {
    case PredefinedItem::undo:
      return "Undo";
    case PredefinedItem::redo:
      return "Redo";
    case PredefinedItem::cut:
      return "Cut";
    case PredefinedItem::copy:
      return "Copy";
    case PredefinedItem::paste:
      return "Paste";
    case PredefinedItem::select_all:
      return "Select All";
  }
  return "";
}

std::string_view predefined_accelerator(PredefinedItem item) {
  switch (item) {
    case PredefinedItem::undo:
      return "Ctrl+Z";
    case PredefinedItem::redo:
      return "Ctrl+Shift+Z";
    case PredefinedItem::cut:
      return "Ctrl+X";
    case PredefinedItem::copy:
      return "Ctrl+C";
    case PredefinedItem::paste:
      return "Ctrl+V";
    case PredefinedItem::select_all:
      return "Ctrl+A";
  }
  return "";
}

MenuItem::MenuItem(Options fields, std::weak_ptr<AppCore> core)
    : kind_(fields.kind),
      id_(std::move(fields.id)),
      accelerator_(std::move(fields.accelerator)),
      predefined_(fields.predefined),
      children_(std::move(fields.children)),
      core_(std::move(core)),
      text_(std::move(fields.text)),
      enabled_(fields.enabled),
      checked_(fields.kind == MenuItemKind::check && fields.checked) {}

std::string MenuItem::text() const {
  std::lock_guard lock(mu_);
  return text_;
}

bool MenuItem::is_enabled() const {
  std::lock_guard lock(mu_);
  return enabled_;
}

bool MenuItem::is_checked() const {
  std::lock_guard lock(mu_);
  return checked_;
}

Status MenuItem::set_text(std::string text) {
  if (kind_ == MenuItemKind::separator || kind_ == MenuItemKind::predefined) {
    return make_error("this menu item has no text of its own");
  }
  {
    std::lock_guard lock(mu_);
    text_ = std::move(text);
  }
  return changed(Field::text);
}

Status MenuItem::set_enabled(bool enabled) {
  if (kind_ == MenuItemKind::separator) return make_error("a separator cannot be enabled or disabled");
  {
    std::lock_guard lock(mu_);
    enabled_ = enabled;
  }
  return changed(Field::enabled);
}

Status MenuItem::set_checked(bool checked) {
  if (kind_ != MenuItemKind::check) return make_error("only check items have a check mark");
  {
    std::lock_guard lock(mu_);
    checked_ = checked;
  }
  return changed(Field::checked);
}

void MenuItem::note_checked(bool checked) {
  std::lock_guard lock(mu_);
  if (kind_ == MenuItemKind::check) checked_ = checked;
}

Status MenuItem::changed(Field field) {
  (void)field;
  auto core = core_.lock();
  if (!core) return {};
  auto self = shared_from_this();
  return core->call_on_main([&] { core->backend->menu_item_changed(*self); });
}

std::shared_ptr<MenuItem> Menu::find(std::string_view id) const {
  for (auto& item : items_) {
    if (!item) continue;
    if (!id.empty() && item->id() == id) return item;
    if (item->kind() == MenuItemKind::submenu) {
      Menu sub(item->children());
      if (auto found = sub.find(id)) return found;
    }
  }
  return nullptr;
}

}  // namespace cv::fw
