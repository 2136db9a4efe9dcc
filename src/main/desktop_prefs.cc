#include "main/desktop_prefs.h"

#include "main/main_window.h"

namespace cv::shell {

void apply_taskbar_visibility(const fw::AppHandle& app, bool hide) {
  auto window = main_window(app);
  if (!window) return;
  auto visible = window->is_visible();
  bool is_visible = visible.ok() ? *visible : true;
  (void)window->set_skip_taskbar(hide && !is_visible);
}

void emit_prefs_changed(const fw::AppHandle& app, const DurudadazPrefs& prefs) {
  (void)app.emit(kDesktopPrefsChangedEvent, DesktopPrefsPayload::from(prefs).to_json());
}

void set_slot_checked(TrayHandles::Slot& slot, bool checked) {
  std::lock_guard lock(slot.mutex);
  if (slot.item) (void)slot.item->set_checked(checked);
}

}  // namespace cv::shell
