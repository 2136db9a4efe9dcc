// The desktop backend: GTK 3 windows with a WebKitGTK 4.1 web view each, GTK
// menu bars, an Ayatana AppIndicator tray icon. Needs a display; the build
// fails with an error text when there is none.
//
// The page bridge lives in the top frame of the window "main" only; calls
// carry the sending frame's origin as the web engine reports it, so a frame
// of another origin can call nothing. The own origin corvantis://app is
// served through Context::own_origin_handler.
#pragma once

#include "framework/app.h"

namespace cv::fw::gtk {

BackendPtr make_backend();

}  // namespace cv::fw::gtk
