// Menus: the window's menu bar and the tray icon's menu.
//
// A MenuItem is the framework's model of one entry, shared by reference
// (std::shared_ptr) and safe to use from any thread: getters read the model,
// setters change it and then update every native widget that shows the item
// on the main thread, returning when that is done. Items are made through an
// AppHandle (AppHandle::menu_item and friends) and shown by putting them in a
// Menu that is set as the app's menu, a window's menu or a tray icon's menu.
//
// Clicks on an item with an id reach every menu-event listener of the app
// (Builder::on_menu_event, AppHandle::on_menu_event) on the main thread. A
// click on a check item flips its check mark before the listeners run. The
// standard Edit items act on the focused part of the window by themselves and
// send no event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace cv::fw {

class AppCore;

// A keyboard shortcut such as "CmdOrCtrl+Q" or "Ctrl+Shift+R": modifiers
// (CmdOrCtrl, CommandOrControl, Ctrl, Control, Cmd, Super, Shift, Alt,
// Option) and one key (a letter, a digit, F1-F24 or a named key: Enter,
// Escape, Tab, Space, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
// Up, Down, Left, Right, Plus, Minus, Comma, Period), joined by "+", case
// insensitive. On this platform CmdOrCtrl is Ctrl.
struct Accelerator {
  bool ctrl = false, shift = false, alt = false, super = false;
  std::string key;   // canonical: "A".."Z", "0".."9", "F1".., or the named key as written above
  std::string text;  // as given

  static Result<Accelerator> parse(std::string_view text);
  bool operator==(const Accelerator& o) const {
    return ctrl == o.ctrl && shift == o.shift && alt == o.alt && super == o.super && key == o.key;
  }
};

enum class MenuItemKind { normal, check, separator, submenu, predefined };

// The standard items the menu library offers.
enum class PredefinedItem { undo, redo, cut, copy, paste, select_all };

// The text and shortcut of a standard item ("Undo" Ctrl+Z, "Redo"
// Ctrl+Shift+Z, "Cut" Ctrl+X, "Copy" Ctrl+C, "Paste" Ctrl+V, "Select All"
// Ctrl+A).
std::string_view predefined_text(PredefinedItem item);
std::string_view predefined_accelerator(PredefinedItem item);

struct MenuEvent {
  std::string id;
};

class MenuItem : public std::enable_shared_from_this<MenuItem> {
 public:
  // The fields an item is made from. `id` may be empty (the item sends no
  // useful event); separators and predefined items have no id.
  struct Options {
    MenuItemKind kind = MenuItemKind::normal;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;  // check items only
    std::optional<Accelerator> accelerator;
    PredefinedItem predefined = PredefinedItem::undo;  // predefined items only
    std::vector<std::shared_ptr<MenuItem>> children;   // submenus only
  };

  MenuItem(Options fields, std::weak_ptr<AppCore> core);
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  MenuItemKind kind() const { return kind_; }
  const std::string& id() const { return id_; }
  const std::optional<Accelerator>& accelerator() const { return accelerator_; }
  PredefinedItem predefined() const { return predefined_; }
  const std::vector<std::shared_ptr<MenuItem>>& children() const { return children_; }

  std::string text() const;
  bool is_enabled() const;
  bool is_checked() const;  // false for anything but a check item

  // Any thread. Errors: the item's kind has no such property, or the event
  // loop is not running while native widgets show the item.
  Status set_text(std::string text);
  Status set_enabled(bool enabled);
  Status set_checked(bool checked);  // check items only

  // Backends: the check mark changed through a click on a native widget.
  void note_checked(bool checked);

 private:
  enum class Field { text, enabled, checked };
  Status changed(Field field);

  const MenuItemKind kind_;
  const std::string id_;
  const std::optional<Accelerator> accelerator_;
  const PredefinedItem predefined_;
  const std::vector<std::shared_ptr<MenuItem>> children_;
  const std::weak_ptr<AppCore> core_;

  mutable std::mutex mu_;
  std::string text_;
  bool enabled_;
  bool checked_;
};

// An ordered list of items: a menu bar (whose items are submenus) or a tray
// menu. Immutable once made; the items themselves change through their
// setters.
class Menu {
 public:
  explicit Menu(std::vector<std::shared_ptr<MenuItem>> items) : items_(std::move(items)) {}
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }

  // The item with this id anywhere in the menu (submenus included).
  std::shared_ptr<MenuItem> find(std::string_view id) const;

 private:
  std::vector<std::shared_ptr<MenuItem>> items_;
};

using MenuEventHandler = std::function<void(const class AppHandle& app, const MenuEvent& event)>;

}  // namespace cv::fw
