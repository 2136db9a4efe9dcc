// The program's default window icon.
//
// The program carries its icon as a group of images at several sizes
// (generated at build time from icons/*.png by tools/assetgen), each as the
// system's icon bitmaps hold it: 32-bit blue-green-red-alpha rows, top row
// first, and an AND mask (non-zero where the pixel is transparent). Loading
// picks the image for the system's icon size, reads its colour and mask
// bitmaps and turns them into RGBA; any failure leaves the program without a
// default window icon and says nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/result.h"
#include "framework/context.h"

namespace cv::config {

// One image of the icon group: width x height BGRA pixels and one mask byte
// per pixel.
struct IconImage {
  std::uint32_t width;
  std::uint32_t height;
  std::span<const std::uint8_t> bgra;
  std::span<const std::uint8_t> mask;
};

// The icon group compiled into this program.
std::span<const IconImage> embedded_icon_group();

// The bitmaps of a loaded icon, as read from the system: 32 bits a pixel,
// top row first. `colour` is absent for a monochrome icon; either buffer may
// hold fewer rows than the icon's height when the read came up short.
struct IconBitmaps {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::vector<std::uint8_t>> colour;
  std::vector<std::uint8_t> mask;
};

// The standard icon size to ask for; a reported size below 1 becomes 32.
std::uint32_t icon_side_for(int reported);

// The icon of `group` at `side` x `side`: the image of exactly that size,
// else the smallest larger one, else the largest, scaled to the size.
// Nothing when the group is empty or holds no usable image.
std::optional<IconBitmaps> load_icon(std::span<const IconImage> group, std::uint32_t side);

// RGBA pixels of loaded icon bitmaps. When no colour pixel has a non-zero
// alpha byte, each pixel's alpha comes from the mask (255 where the mask
// pixel's first byte is 0, else 0, over as many pixels as both hold); then
// blue and red are swapped. Refuses a monochrome icon ("monochrome icons are
// not supported") and colour data short of width x height pixels.
Result<fw::RgbaImage> icon_bitmaps_to_rgba(const IconBitmaps& bitmaps);

// The whole load: size, pick, convert; every failure gives nothing.
std::optional<fw::RgbaImage> load_default_window_icon(std::span<const IconImage> group, int reported_icon_side);

}  // namespace cv::config
