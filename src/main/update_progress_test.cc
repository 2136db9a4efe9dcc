#include "main/update_progress.h"

#include <gtest/gtest.h>

namespace cv::shell {
namespace {

struct Piece {
  std::uint64_t length;
  std::optional<std::uint64_t> total;
};

// The "downloading" events a sequence of pieces sends, each as
// downloaded/percent/total (null written as -).
std::vector<std::string> events_of(const std::vector<Piece>& pieces) {
  UpdateProgress progress("0.1.16");
  std::vector<std::string> out;
  auto text = [](const Json& j) { return j.is_null() ? std::string("-") : j.dump(); };
  for (const auto& p : pieces) {
    if (auto e = progress.on_chunk(p.length, p.total)) {
      EXPECT_EQ("downloading", (*e)["stage"]);
      EXPECT_EQ("0.1.16", (*e)["version"]);
      out.push_back(text((*e)["downloaded"]) + "/" + text((*e)["percent"]) + "/" + text((*e)["total"]));
    }
  }
  return out;
}

std::vector<Piece> pieces(std::size_t count, std::uint64_t length, std::optional<std::uint64_t> total) {
  return std::vector<Piece>(count, Piece{length, total});
}

TEST(UpdateProgress, StagePayloads) {
  UpdateProgress progress("0.1.16");
  EXPECT_EQ(R"({"downloaded":0,"percent":0,"stage":"downloading","total":null,"version":"0.1.16"})",
            json_compact(progress.opening()));
  EXPECT_EQ(R"({"percent":100,"stage":"installing","version":"0.1.16"})", json_compact(progress.installing()));
  EXPECT_EQ(R"({"percent":100,"stage":"restarting","version":"0.1.16"})", json_compact(progress.restarting()));
}

TEST(UpdateProgress, WhichPiecesAreAnnounced) {
  const std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"one piece of a known size", {{1000, 1000}}, {"1000/100/1000"}},
      {"one event per whole percent", pieces(4, 5, 1000), {"5/0/1000", "10/1/1000", "20/2/1000"}},
      {"the first piece always", {{1, 1000000}}, {"1/0/1000000"}},
      {"no size: every 64 KiB", pieces(9, 16384, std::nullopt), {"65536/-/-", "131072/-/-"}},
      {"size 0: the 64 KiB rule", pieces(4, 16384, 0), {"65536/-/0"}},
      {"more than announced stays at 100", {{900, 1000}, {200, 1000}, {300, 1000}}, {"900/90/1000", "1100/100/1000"}},
      {"counters saturate", {{kMax, 10}, {5, 10}}, {std::to_string(kMax) + "/100/10"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.events, events_of(c.pieces)) << c.name;
}

TEST(UpdateProgress, AtMostOneHundredAndOneDownloadEventsWithAKnownSize) {
  EXPECT_EQ(101u, events_of(pieces(100000, 1, 100000)).size());
}

}  // namespace
}  // namespace cv::shell
