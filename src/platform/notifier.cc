#include "platform/notifier.h"

#include <charconv>

namespace cv::platform {
namespace {

void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

constexpr std::pair<std::string_view, char> kEntities[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
};
constexpr char32_t kMaxCodePoint = 0x10ffff;

}  // namespace

std::string markup_to_plain(std::string_view markup) {
  std::string out;
  out.reserve(markup.size());
  for (std::size_t i = 0; i < markup.size();) {
    if (markup[i] != '&') {
      out.push_back(markup[i++]);
      continue;
    }
    auto rest = markup.substr(i);
    bool matched = false;
    for (const auto& [entity, c] : kEntities) {
      if (rest.substr(0, entity.size()) == entity) {
        out.push_back(c);
        i += entity.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (rest.substr(0, 2) == "&#") {
      auto end = rest.find(';');
      std::uint32_t value = 0;
      if (end != std::string_view::npos && end > 2) {
        auto digits = rest.substr(2, end - 2);
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && p == digits.data() + digits.size() && value <= kMaxCodePoint &&
            (value < 0xd800 || value > 0xdfff)) {
          append_code_point(out, value);
          i += end + 1;
          continue;
        }
      }
    }
    out.push_back(markup[i++]);
  }
  return out;
}

Status FakeNotifier::show(const Notification& note) {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return Error(error_);
  shown_.push_back(note);
  return {};
}

std::vector<Notification> FakeNotifier::shown() const {
  std::lock_guard lock(mu_);
  return shown_;
}

void FakeNotifier::fail_with(std::string error) {
  std::lock_guard lock(mu_);
  error_ = std::move(error);
}

}  // namespace cv::platform
