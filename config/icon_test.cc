#include "config/icon.h"

#include <gtest/gtest.h>

namespace cv::config {
namespace {

// A 2x2 icon's bitmaps from per-pixel (b, g, r, a) and mask bytes.
IconBitmaps bitmaps(std::vector<std::array<std::uint8_t, 4>> pixels, std::vector<std::uint8_t> mask_first_bytes) {
  IconBitmaps b;
  b.width = 2;
  b.height = 2;
  std::vector<std::uint8_t> colour;
  for (const auto& p : pixels) colour.insert(colour.end(), p.begin(), p.end());
  b.colour = std::move(colour);
  for (std::uint8_t m : mask_first_bytes) b.mask.insert(b.mask.end(), {m, 0, 0, 0});
  return b;
}

TEST(IconSide, SizesBelowOneBecome32) {
  const std::pair<int, std::uint32_t> cases[] = {{0, 32}, {-5, 32}, {1, 1}, {32, 32}, {48, 48}};
  for (const auto& [reported, side] : cases) EXPECT_EQ(icon_side_for(reported), side) << reported;
}

TEST(IconToRgba, AppliesTheMaskOnlyWhenNoPixelHasAlpha) {
  struct Case {
    std::string_view name;
    IconBitmaps in;
    std::vector<std::uint8_t> rgba;
  };
  const Case cases[] = {
      {"all alpha zero: mask 0 is opaque, anything else transparent",
       bitmaps({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}}, {0, 1, 0xff, 0}),
       {3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 255}},
      {"one non-zero alpha keeps every alpha as it is",
       bitmaps({{1, 2, 3, 0}, {4, 5, 6, 9}, {7, 8, 9, 0}, {10, 11, 12, 0}}, {0, 0, 0, 0}),
       {3, 2, 1, 0, 6, 5, 4, 9, 9, 8, 7, 0, 12, 11, 10, 0}},
      {"a mask shorter than the colour sets only the pixels both hold",
       bitmaps({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}}, {0, 0}),
       {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 0, 12, 11, 10, 0}},
      {"no mask at all leaves the pixels transparent",
       bitmaps({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}}, {}),
       {3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 0}},
  };
  for (const Case& c : cases) {
    auto image = icon_bitmaps_to_rgba(c.in);
    ASSERT_TRUE(image.ok()) << c.name << ": " << image.message();
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->rgba, c.rgba) << c.name;
  }
}

TEST(IconToRgba, RefusesMonochromeAndShortIcons) {
  IconBitmaps mono = bitmaps({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {0, 0, 0, 0});
  mono.colour.reset();
  auto r = icon_bitmaps_to_rgba(mono);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "monochrome icons are not supported");

  IconBitmaps short_read = bitmaps({{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}, {0, 0, 0});
  EXPECT_FALSE(icon_bitmaps_to_rgba(short_read).ok());
  IconBitmaps empty;
  empty.colour.emplace();
  EXPECT_FALSE(icon_bitmaps_to_rgba(empty).ok());
}

// Group images whose pixels all carry their own side as the blue byte, so
// the chosen source is visible after scaling.
struct Group {
  std::vector<std::vector<std::uint8_t>> colours, masks;
  std::vector<IconImage> images;
  explicit Group(std::initializer_list<std::uint32_t> sides) {
    colours.reserve(sides.size());
    masks.reserve(sides.size());
    for (std::uint32_t s : sides) {
      auto& c = colours.emplace_back();
      for (std::uint32_t i = 0; i < s * s; ++i) c.insert(c.end(), {static_cast<std::uint8_t>(s), 0, 0, 255});
      masks.emplace_back(s * s, 0);
    }
    std::size_t i = 0;
    for (std::uint32_t s : sides) {
      images.push_back({s, s, colours[i], masks[i]});
      ++i;
    }
  }
};

TEST(LoadIcon, PicksTheSizeAskedForOrTheNextLargerOne) {
  Group g({16, 32, 48, 128});
  const std::pair<std::uint32_t, std::uint8_t> cases[] = {{32, 32}, {16, 16}, {20, 32}, {64, 128}, {200, 128}, {8, 16}};
  for (const auto& [side, source] : cases) {
    auto icon = load_icon(g.images, side);
    ASSERT_TRUE(icon.has_value()) << side;
    EXPECT_EQ(icon->width, side);
    EXPECT_EQ(icon->height, side);
    ASSERT_EQ(icon->colour->size(), std::size_t{side} * side * 4);
    EXPECT_EQ((*icon->colour)[0], source) << side;
    EXPECT_EQ(icon->colour->back(), 255);
  }
  EXPECT_FALSE(load_icon({}, 32).has_value());
  EXPECT_FALSE(load_icon(g.images, 0).has_value());
  IconImage broken{4, 4, g.colours[0], g.masks[0]};  // sizes disagree with the data
  EXPECT_FALSE(load_icon(std::span(&broken, 1), 32).has_value());
}

TEST(DefaultWindowIcon, ComesFromTheEmbeddedGroupAt32WhenTheSystemSaysZero) {
  ASSERT_EQ(embedded_icon_group().size(), 7u);
  const std::uint32_t sides[] = {16, 24, 32, 48, 64, 128, 256};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(embedded_icon_group()[i].width, sides[i]);
  auto icon = load_default_window_icon(embedded_icon_group(), 0);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 32u * 32 * 4);
  // The artwork's corners are transparent and its centre opaque.
  EXPECT_EQ(icon->rgba[3], 0);
  EXPECT_EQ(icon->rgba[(16 * 32 + 16) * 4 + 3], 255);
}

}  // namespace
}  // namespace cv::config
