// Replies of scripted peers for the LAN tests: a NetBIOS node-status answer
// and a DNS PTR answer, built as the peers on a network send them.
#pragma once

#include <cstdint>
#include <string>

namespace cv::lan {

// A node-status answer with transaction id `txid` and one unique name.
inline std::string fake_netbios_status_reply(std::uint16_t txid, const std::string& name) {
  std::string r(56, '\0');
  r[0] = static_cast<char>(txid >> 8);
  r[1] = static_cast<char>(txid & 0xFF);
  r.push_back(1);
  std::string padded = name;
  padded.resize(15, ' ');
  return r + padded + std::string("\x00\x04\x00", 3);
}

// The answer to PTR query `query`: "<label>.lan", pointing back at the
// question's name.
inline std::string fake_ptr_reply(std::string query, const std::string& label) {
  query[2] = '\x81';
  query[3] = '\x80';
  query[7] = 1;  // one answer
  const std::string name = static_cast<char>(label.size()) + label + "\x03lan" + std::string(1, '\0');
  return query + std::string("\xC0\x0C\x00\x0C\x00\x01\x00\x00\x00\x3C\x00", 11) + static_cast<char>(name.size()) +
         name;
}

}  // namespace cv::lan
