#include "main/update_manifest.h"

#include <charconv>
#include <cstdio>

#include "common/json.h"

namespace cv::shell {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Two decimal digits at `s[i]`.
std::optional<int> two_digits(std::string_view s, std::size_t i) {
  if (i + 2 > s.size() || !all_digits(s.substr(i, 2))) return std::nullopt;
  return (s[i] - '0') * 10 + (s[i + 1] - '0');
}

bool is_leap(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(long year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

std::optional<std::string> text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  auto parsed = config::parse_semantic_version(text);
  if (!parsed) return parsed.error();
  return Version{std::move(*parsed), std::string(text)};
}

int compare_versions(const Version& a, const Version& b) {
  return config::compare_semantic_versions(a.parsed, b.parsed);
}

std::optional<std::string> update_date_text(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
  if (s.size() < 20 || !all_digits(s.substr(0, 4)) || s[4] != '-' || s[7] != '-') return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (s[13] != ':' || s[16] != ':') return std::nullopt;
  const long year = std::stol(std::string(s.substr(0, 4)));
  auto month = two_digits(s, 5), day = two_digits(s, 8);
  auto hour = two_digits(s, 11), minute = two_digits(s, 14), second = two_digits(s, 17);
  if (!month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(year, *month)) return std::nullopt;
  // A leap second (60) is not kept by the date type: refused.
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  std::size_t i = 19;
  std::string nanos = "0";
  if (i < s.size() && s[i] == '.') {
    std::size_t start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    auto digits = s.substr(start, i - start);
    if (digits.empty()) return std::nullopt;
    std::string nine(digits.substr(0, 9));
    nine.resize(9, '0');
    while (nine.size() > 1 && nine.back() == '0') nine.pop_back();
    nanos = nine;
  }
  char sign = '+';
  int off_h = 0, off_m = 0;
  auto zone = s.substr(i);
  if (zone == "Z" || zone == "z") {
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    auto h = two_digits(zone, 1), m = two_digits(zone, 4);
    if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
    off_h = *h;
    off_m = *m;
    if (zone[0] == '-' && (off_h != 0 || off_m != 0)) sign = '-';
  } else {
    return std::nullopt;
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04ld-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:00", year, *month, *day, *hour, *minute,
                *second, nanos.c_str(), sign, off_h, off_m);
  return std::string(buf);
}

Result<UpdateManifest> parse_update_manifest(std::string_view text, std::string_view platform) {
  if (text.size() > kMaxManifestBytes) return Error("the update manifest is too large");
  auto json = parse_lenient(text);
  if (!json) return Error("the update manifest is not JSON: " + json.message());
  if (!json->is_object()) return Error("the update manifest is not a JSON object");
  auto version_text = text_member(*json, "version");
  if (!version_text) return Error("the update manifest has no version");
  auto version = parse_version(*version_text);
  if (!version) return Error("the update manifest's version is invalid: " + version.message());
  UpdateManifest m;
  m.version = std::move(*version);
  m.notes = text_member(*json, "notes");
  if (auto date = text_member(*json, "pub_date")) m.date = update_date_text(*date);
  auto platforms = json->find("platforms");
  const std::string name(platform);
  if (platforms == json->end() || !platforms->is_object()) {
    m.package_error = "the update manifest has no platforms";
    return m;
  }
  auto entry = platforms->find(name);
  if (entry == platforms->end() || !entry->is_object()) {
    m.package_error = "the update manifest has no package for " + name;
    return m;
  }
  auto url = text_member(*entry, "url");
  auto signature = text_member(*entry, "signature");
  if (!url || url->empty()) {
    m.package_error = "the update manifest has no package URL for " + name;
  } else if (!signature || signature->empty()) {
    m.package_error = "the update manifest has no signature for " + name;
  } else {
    m.url = std::move(*url);
    m.signature = std::move(*signature);
  }
  return m;
}

}  // namespace cv::shell
