// The places where the toolkit's versions differ, in one spot. Everything
// else of the gtk backend uses these helpers instead of testing versions.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "common/result.h"
#include "framework/context.h"
#include "framework/window.h"

namespace cv::fw::gtk::compat {

// Web processes run in the engine's sandbox. Must be called before the
// first web view of the context exists.
void enable_sandbox(WebKitWebContext* context);

// Registers a message handler in `world` whose posts return a promise that
// the native side settles. Error when the engine cannot.
Status register_reply_handler(WebKitUserContentManager* manager, const char* name, const char* world);

// The JS value a "script-message-with-reply-received" handler receives as its
// first argument.
JSCValue* message_value(gpointer signal_argument);

// Runs `script` in the top frame's world `world` (nullptr: the page's own).
void evaluate(WebKitWebView* view, const std::string& script, const char* world);

// True when the response is the top frame's document (not a frame's, not a
// sub-resource).
bool is_top_frame_document(WebKitResponsePolicyDecision* decision);

// True when the engine's default for the response is a download (the server
// sent it as an attachment).
bool would_download(WebKitResponsePolicyDecision* decision);

// Where a download is written: a local file path.
void set_download_destination(WebKitDownload* download, const std::string& path);

// The app-wide light/dark preference; nullopt hands it back to the
// toolkit's own sources (its settings daemon, settings.ini), which then
// count again at every later change.
void set_prefer_dark(std::optional<bool> dark);

// Puts `dir` on the default icon theme's search path unless it is there
// already. Call before `dir` is handed to a tray indicator as its icon path.
void add_icon_search_path(const char* dir);

// A pixbuf copy of an RGBA image (already checked), or nullptr.
GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image);

}  // namespace cv::fw::gtk::compat
