// Applying and announcing the desktop preferences: shared by the page
// commands and the tray toggles, which all run on the main thread.
#pragma once

#include "framework/app.h"
#include "main/prefs.h"
#include "main/shell_state.h"

namespace cv::shell {

// Takes the window off the taskbar when `hide` is set and the window is not
// visible (a visibility question that fails counts as visible); a visible
// window keeps its button. No window, or a failure: nothing.
void apply_taskbar_visibility(const fw::AppHandle& app, bool hide);

// "desktop-prefs-changed" to every page; a failure is ignored.
void emit_prefs_changed(const fw::AppHandle& app, const DurudadazPrefs& prefs);

// Sets the check mark of the slot's item when the slot holds one; a failure
// is ignored.
void set_slot_checked(TrayHandles::Slot& slot, bool checked);

// Stores `update` into the preferences and writes the file, under the lock;
// returns the new pair.
template <typename Update>
DurudadazPrefs change_prefs(PrefsState& state, Update update) {
  std::lock_guard lock(state.mutex);
  update(state.prefs);
  save_prefs(state.prefs);
  return state.prefs;
}

}  // namespace cv::shell
