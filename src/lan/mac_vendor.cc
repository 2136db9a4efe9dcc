#include "lan/mac_vendor.h"

#include <array>
#include <vector>

#include "common/text.h"

namespace cv::lan {

namespace {

// Grouped by vendor; no prefix appears twice, so the first match is the only one.
constexpr std::array<MacVendorPrefix, 253> kPrefixes = {{
    {"b8:27:eb", "Raspberry Pi Foundation"},
    {"dc:a6:32", "Raspberry Pi Foundation"},
    {"e4:5f:01", "Raspberry Pi Foundation"},
    {"28:cd:c1", "Raspberry Pi Foundation"},
    {"d8:3a:dd", "Raspberry Pi Foundation"},
    {"2c:cf:67", "Raspberry Pi Foundation"},
    {"00:11:32", "Synology"},
    {"90:09:d0", "Synology"},
    {"24:5e:be", "QNAP"},
    {"00:08:9b", "QNAP"},
    {"9c:b6:d0", "UGREEN"},
    {"94:83:c4", "GL.iNet"},
    {"e4:95:6e", "GL.iNet"},
    {"00:15:6d", "Ubiquiti"},
    {"00:27:22", "Ubiquiti"},
    {"04:18:d6", "Ubiquiti"},
    {"18:e8:29", "Ubiquiti"},
    {"24:5a:4c", "Ubiquiti"},
    {"24:a4:3c", "Ubiquiti"},
    {"44:d9:e7", "Ubiquiti"},
    {"68:72:51", "Ubiquiti"},
    {"68:d7:9a", "Ubiquiti"},
    {"70:a7:41", "Ubiquiti"},
    {"74:83:c2", "Ubiquiti"},
    {"74:ac:b9", "Ubiquiti"},
    {"78:45:58", "Ubiquiti"},
    {"78:8a:20", "Ubiquiti"},
    {"80:2a:a8", "Ubiquiti"},
    {"ac:8b:a9", "Ubiquiti"},
    {"b4:fb:e4", "Ubiquiti"},
    {"dc:9f:db", "Ubiquiti"},
    {"e0:63:da", "Ubiquiti"},
    {"f0:9f:c2", "Ubiquiti"},
    {"fc:ec:da", "Ubiquiti"},
    {"4c:5e:0c", "MikroTik"},
    {"cc:2d:e0", "MikroTik"},
    {"00:03:93", "Apple"},
    {"00:1b:63", "Apple"},
    {"00:1c:b3", "Apple"},
    {"00:1f:5b", "Apple"},
    {"00:25:00", "Apple"},
    {"00:26:bb", "Apple"},
    {"04:0c:ce", "Apple"},
    {"0c:4d:e9", "Apple"},
    {"14:10:9f", "Apple"},
    {"14:98:77", "Apple"},
    {"18:ee:69", "Apple"},
    {"1c:b3:c9", "Apple"},
    {"20:c9:d0", "Apple"},
    {"24:a0:74", "Apple"},
    {"28:cf:e9", "Apple"},
    {"2c:be:08", "Apple"},
    {"34:15:9e", "Apple"},
    {"38:c9:86", "Apple"},
    {"3c:07:54", "Apple"},
    {"3c:22:fb", "Apple"},
    {"40:6c:8f", "Apple"},
    {"48:d7:05", "Apple"},
    {"50:ea:d6", "Apple"},
    {"54:26:96", "Apple"},
    {"58:55:ca", "Apple"},
    {"60:03:08", "Apple"},
    {"60:f8:1d", "Apple"},
    {"64:b9:e8", "Apple"},
    {"68:5b:35", "Apple"},
    {"6c:40:08", "Apple"},
    {"70:56:81", "Apple"},
    {"78:31:c1", "Apple"},
    {"7c:d1:c3", "Apple"},
    {"80:e6:50", "Apple"},
    {"84:38:35", "Apple"},
    {"88:66:a5", "Apple"},
    {"8c:85:90", "Apple"},
    {"90:72:40", "Apple"},
    {"98:01:a7", "Apple"},
    {"9c:20:7b", "Apple"},
    {"a0:9a:8e", "Apple"},
    {"a4:83:e7", "Apple"},
    {"a8:20:66", "Apple"},
    {"ac:bc:32", "Apple"},
    {"b0:34:95", "Apple"},
    {"b8:e8:56", "Apple"},
    {"bc:52:b7", "Apple"},
    {"c0:ce:cd", "Apple"},
    {"c4:2c:03", "Apple"},
    {"c8:2a:14", "Apple"},
    {"cc:29:f5", "Apple"},
    {"d0:03:4b", "Apple"},
    {"d4:9a:20", "Apple"},
    {"d8:30:62", "Apple"},
    {"dc:2b:2a", "Apple"},
    {"dc:a9:04", "Apple"},
    {"e0:ac:cb", "Apple"},
    {"e4:ce:8f", "Apple"},
    {"e8:8d:28", "Apple"},
    {"ec:35:86", "Apple"},
    {"f0:18:98", "Apple"},
    {"f0:db:e2", "Apple"},
    {"f4:34:f0", "Apple"},
    {"f4:5c:89", "Apple"},
    {"f8:1e:df", "Apple"},
    {"fc:fc:48", "Apple"},
    {"00:1b:21", "Intel"},
    {"00:1e:67", "Intel"},
    {"00:21:6a", "Intel"},
    {"00:24:d7", "Intel"},
    {"18:3d:a2", "Intel"},
    {"34:13:e8", "Intel"},
    {"3c:a9:f4", "Intel"},
    {"48:51:b7", "Intel"},
    {"54:ee:75", "Intel"},
    {"68:05:ca", "Intel"},
    {"7c:b2:7d", "Intel"},
    {"80:86:f2", "Intel"},
    {"8c:c6:81", "Intel"},
    {"a0:36:9f", "Intel"},
    {"a4:c4:94", "Intel"},
    {"b4:2e:99", "Intel"},
    {"c8:5b:76", "Intel"},
    {"d4:3d:7e", "Intel"},
    {"e4:b3:18", "Intel"},
    {"f4:8c:50", "Intel"},
    {"00:1f:c6", "ASUS"},
    {"04:92:26", "ASUS"},
    {"04:d4:c4", "ASUS"},
    {"08:60:6e", "ASUS"},
    {"10:c3:7b", "ASUS"},
    {"1c:87:2c", "ASUS"},
    {"2c:56:dc", "ASUS"},
    {"30:85:a9", "ASUS"},
    {"38:d5:47", "ASUS"},
    {"40:b0:76", "ASUS"},
    {"50:46:5d", "ASUS"},
    {"60:45:cb", "ASUS"},
    {"74:d0:2b", "ASUS"},
    {"88:d7:f6", "ASUS"},
    {"9c:5c:8e", "ASUS"},
    {"ac:9e:17", "ASUS"},
    {"bc:ee:7b", "ASUS"},
    {"d8:50:e6", "ASUS"},
    {"e0:3f:49", "ASUS"},
    {"f0:2f:74", "ASUS"},
    {"fc:34:97", "ASUS"},
    {"08:3a:f2", "Espressif"},
    {"10:52:1c", "Espressif"},
    {"24:0a:c4", "Espressif"},
    {"24:62:ab", "Espressif"},
    {"24:6f:28", "Espressif"},
    {"24:dc:c3", "Espressif"},
    {"30:ae:a4", "Espressif"},
    {"3c:61:05", "Espressif"},
    {"3c:71:bf", "Espressif"},
    {"40:22:d8", "Espressif"},
    {"48:3f:da", "Espressif"},
    {"4c:11:ae", "Espressif"},
    {"58:bf:25", "Espressif"},
    {"60:01:94", "Espressif"},
    {"7c:9e:bd", "Espressif"},
    {"84:0d:8e", "Espressif"},
    {"84:cc:a8", "Espressif"},
    {"8c:aa:b5", "Espressif"},
    {"94:b9:7e", "Espressif"},
    {"a4:cf:12", "Espressif"},
    {"ac:67:b2", "Espressif"},
    {"b4:e6:2d", "Espressif"},
    {"bc:dd:c2", "Espressif"},
    {"c4:4f:33", "Espressif"},
    {"cc:50:e3", "Espressif"},
    {"d8:a0:1d", "Espressif"},
    {"dc:4f:22", "Espressif"},
    {"ec:fa:bc", "Espressif"},
    {"f4:cf:a2", "Espressif"},
    {"00:0e:58", "Sonos"},
    {"34:7e:5c", "Sonos"},
    {"38:42:0b", "Sonos"},
    {"48:a6:b8", "Sonos"},
    {"54:2a:1b", "Sonos"},
    {"5c:aa:fd", "Sonos"},
    {"78:28:ca", "Sonos"},
    {"94:9f:3e", "Sonos"},
    {"b8:e9:37", "Sonos"},
    {"c4:38:75", "Sonos"},
    {"f0:f6:c1", "Sonos"},
    {"00:1a:11", "Google"},
    {"1c:f2:9a", "Google"},
    {"30:fd:38", "Google"},
    {"3c:5a:b4", "Google"},
    {"44:07:0b", "Google"},
    {"48:d6:d5", "Google"},
    {"54:60:09", "Google"},
    {"6c:ad:f8", "Google"},
    {"94:eb:2c", "Google"},
    {"a4:77:33", "Google"},
    {"cc:f4:11", "Google"},
    {"d4:f5:47", "Google"},
    {"e4:f0:42", "Google"},
    {"f4:f5:d8", "Google"},
    {"f4:f5:e8", "Google"},
    {"f8:0f:f9", "Google"},
    {"00:fc:8b", "Amazon"},
    {"0c:47:c9", "Amazon"},
    {"18:74:2e", "Amazon"},
    {"34:d2:70", "Amazon"},
    {"38:f7:3d", "Amazon"},
    {"40:b4:cd", "Amazon"},
    {"44:65:0d", "Amazon"},
    {"50:dc:e7", "Amazon"},
    {"68:37:e9", "Amazon"},
    {"68:54:fd", "Amazon"},
    {"74:c2:46", "Amazon"},
    {"84:d6:d0", "Amazon"},
    {"a0:02:dc", "Amazon"},
    {"ec:30:dd", "eero"},
    {"70:3a:cb", "eero"},
    {"c0:3f:d5", "eero"},
    {"00:17:88", "Philips Hue"},
    {"ec:b5:fa", "Philips Hue"},
    {"00:0f:e5", "Lutron"},
    {"24:46:c8", "Lutron"},
    {"50:c7:bf", "TP-Link"},
    {"b0:be:76", "TP-Link"},
    {"60:32:b1", "TP-Link"},
    {"98:da:c4", "TP-Link"},
    {"c0:06:c3", "TP-Link"},
    {"1c:3b:f3", "TP-Link"},
    {"44:61:32", "ecobee"},
    {"d8:31:34", "Roku"},
    {"b0:a7:37", "Roku"},
    {"cc:6d:a0", "Roku"},
    {"ac:3a:7a", "Roku"},
    {"34:3e:a4", "Ring"},
    {"54:e0:19", "Ring"},
    {"9c:76:13", "Ring"},
    {"2c:aa:8e", "Wyze"},
    {"7c:78:b2", "Wyze"},
    {"d0:3f:27", "Wyze"},
    {"e8:db:84", "Shelly"},
    {"a8:03:2a", "Shelly"},
    {"a8:23:fe", "LG"},
    {"cc:2d:8c", "LG"},
    {"34:4d:f7", "LG"},
    {"cc:07:ab", "Samsung"},
    {"78:bd:bc", "Samsung"},
    {"d0:66:7b", "Samsung"},
    {"00:1d:ba", "Sony"},
    {"fc:f1:52", "Sony"},
    {"ac:9b:0a", "Sony"},
    {"00:1b:a9", "Brother"},
    {"30:05:5c", "Brother"},
    {"3c:d9:2b", "HP"},
    {"10:60:4b", "HP"},
    {"00:26:ab", "Epson"},
    {"a4:ee:57", "Epson"},
}};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::span<const MacVendorPrefix> mac_vendor_prefixes() { return kPrefixes; }

std::string normalize_mac(std::string_view text) {
  std::string lowered = to_lower_full(trim_ws(text));
  for (char& c : lowered) {
    if (c == '-') c = ':';
  }
  std::vector<std::string_view> parts;
  std::string_view rest = lowered;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view part = rest.substr(0, colon);
    if (!part.empty()) parts.push_back(part);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (parts.size() != 6) return lowered;
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ':';
    if (parts[i].size() == 1) out += '0';
    out += parts[i];
  }
  return out;
}

std::string mac_vendor(std::string_view mac) {
  const std::string normalized = normalize_mac(mac);
  if (normalized.size() < 8) return {};
  const std::string_view head = std::string_view(normalized).substr(0, 8);
  for (const MacVendorPrefix& row : kPrefixes) {
    if (row.prefix == head) return std::string(row.vendor);
  }
  const int high = hex_digit(normalized[0]);
  const int low = hex_digit(normalized[1]);
  if (high < 0 || low < 0) return {};
  const int first_octet = high * 16 + low;
  return (first_octet & 0x02) != 0 ? std::string(kRandomizedMacVendor) : std::string();
}

}  // namespace cv::lan
