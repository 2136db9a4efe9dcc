#include "main/page_scripts.h"

namespace cv::shell {

std::string env_switch_snippet(std::string_view origin) {
  std::string out = "window.location.href = '";
  out += origin;
  out += "/dashboard';";
  return out;
}

std::string check_updates_snippet(std::string_view bridge_global) {
  std::string bridge = "window.";
  bridge += bridge_global;
  std::string out =
      "if(typeof window.__corvantisCheckForUpdates==='function'){window.__corvantisCheckForUpdates(true);}else if(";
  out += bridge;
  out += "&&";
  out += bridge;
  out += ".core){";
  out += bridge;
  out += ".core.invoke('open_external_url',{url:window.location.origin+'/download'});}";
  return out;
}

}  // namespace cv::shell
