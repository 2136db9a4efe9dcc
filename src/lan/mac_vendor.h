// MAC addresses: their one stored text form and their maker.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace cv::lan {

// Trimmed, lower-cased, "-" as ":"; six parts are re-joined with one-digit
// parts padded ("0:1b:63:a:b:c" -> "00:1b:63:0a:0b:0c"); any other text is
// returned in its lower-cased, colon form with its empty parts kept.
std::string normalize_mac(std::string_view text);

inline constexpr std::string_view kRandomizedMacVendor = "Private / Randomized MAC";

// The maker of the first three octets, "Private / Randomized MAC" for an
// unknown locally administered address, else empty.
std::string mac_vendor(std::string_view mac);

struct MacVendorPrefix {
  std::string_view prefix;  // "b8:27:eb"
  std::string_view vendor;
};

// The prefix table, in its order.
std::span<const MacVendorPrefix> mac_vendor_prefixes();

}  // namespace cv::lan
