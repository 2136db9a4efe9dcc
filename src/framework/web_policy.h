// What the window lets its pages do beyond calling commands: start
// downloads and move the top frame to another origin. Pure rules over what
// the web engine reports of a request, so they are tested without it.
#pragma once

#include <string>
#include <string_view>

namespace cv::fw {

// The origin that started a request, as far as the request shows it: for a
// blob: URL the origin inside it (only its creator can make one); otherwise
// the origin of the Referer. Empty when neither tells (a data: URL, a page
// that sends no Referer).
std::string request_initiator(std::string_view url, std::string_view referer);

// A top-frame navigation may go on when the program started it, when it
// stays on the origin of the document the top frame shows, or when that
// document's origin started it. A frame of another origin cannot move the
// window to a page of its choice, granted ones included.
bool top_navigation_allowed(std::string_view top_origin, std::string_view target_url, std::string_view initiator,
                            bool started_natively);

// Only the top frame's own document may start a download: the request must
// come from the top document's origin (which the window shows only when it
// is the own origin or a granted one).
bool download_allowed(std::string_view top_origin, std::string_view initiator);

// A safe file name for a download from the name the page or server
// suggested: its last path part, control characters and characters the
// desktop treats specially dropped, leading dots and blanks removed, at
// most kMaxDownloadNameBytes; "download" when nothing is left.
inline constexpr std::size_t kMaxDownloadNameBytes = 200;
std::string download_file_name(std::string_view suggested);

// The n-th candidate for `name` in a folder that already holds it:
// "report.txt", "report (1).txt", "report (2).txt", ... (n = 0, 1, 2, ...).
std::string numbered_file_name(std::string_view name, int n);

}  // namespace cv::fw
