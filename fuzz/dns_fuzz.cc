// DNS PTR replies, compression pointers included.
#include "fuzz_input.h"
#include "lan/dns_ptr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply = cv::fuzz::as_text(data, size);
  if (auto name = cv::lan::parse_ptr_reply(reply)) (void)cv::lan::clean_ptr_name(*name);
  // A name read from every offset, as a pointer may lead anywhere.
  for (std::size_t offset = 0; offset < reply.size() && offset < 64; ++offset) {
    (void)cv::lan::read_dns_name(reply, offset);
  }
  (void)cv::lan::clean_ptr_name(reply);
  return 0;
}
