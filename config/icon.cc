#include "config/icon.h"

#include <algorithm>

namespace cv::config {
namespace {

constexpr std::uint32_t kFallbackIconSide = 32;
constexpr std::size_t kBytesPerPixel = 4;
constexpr std::uint8_t kOpaque = 255;
constexpr std::uint8_t kMaskTransparent = 0xff;

bool usable(const IconImage& image) {
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  return image.width > 0 && image.height > 0 && image.bgra.size() == pixels * kBytesPerPixel &&
         image.mask.size() == pixels;
}

const IconImage* pick(std::span<const IconImage> group, std::uint32_t side) {
  const IconImage* best = nullptr;
  for (const IconImage& image : group) {
    if (!usable(image)) continue;
    const std::uint32_t s = std::max(image.width, image.height);
    if (!best) {
      best = &image;
      continue;
    }
    const std::uint32_t b = std::max(best->width, best->height);
    const bool fits = s >= side;
    const bool best_fits = b >= side;
    // Prefer one at least as large as asked (the smallest such), else the largest.
    if ((fits && (!best_fits || s < b)) || (!fits && !best_fits && s > b)) best = &image;
  }
  return best;
}

}  // namespace

std::uint32_t icon_side_for(int reported) {
  return reported < 1 ? kFallbackIconSide : static_cast<std::uint32_t>(reported);
}

std::optional<IconBitmaps> load_icon(std::span<const IconImage> group, std::uint32_t side) {
  if (side == 0) return std::nullopt;
  const IconImage* image = pick(group, side);
  if (!image) return std::nullopt;
  IconBitmaps out;
  out.width = side;
  out.height = side;
  std::vector<std::uint8_t> colour(static_cast<std::size_t>(side) * side * kBytesPerPixel);
  out.mask.assign(colour.size(), 0);
  // Nearest-neighbour resampling: the group holds the sizes systems ask
  // for, so this only runs for unusual sizes.
  for (std::uint32_t y = 0; y < side; ++y) {
    const std::size_t sy = static_cast<std::size_t>(y) * image->height / side;
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::size_t sx = static_cast<std::size_t>(x) * image->width / side;
      const std::size_t src = sy * image->width + sx;
      const std::size_t dst = (static_cast<std::size_t>(y) * side + x) * kBytesPerPixel;
      std::copy_n(image->bgra.begin() + static_cast<std::ptrdiff_t>(src * kBytesPerPixel), kBytesPerPixel,
                  colour.begin() + static_cast<std::ptrdiff_t>(dst));
      const std::uint8_t m = image->mask[src] ? kMaskTransparent : 0;
      std::fill_n(out.mask.begin() + static_cast<std::ptrdiff_t>(dst), kBytesPerPixel, m);
    }
  }
  out.colour = std::move(colour);
  return out;
}

Result<fw::RgbaImage> icon_bitmaps_to_rgba(const IconBitmaps& bitmaps) {
  if (!bitmaps.colour) return make_error("monochrome icons are not supported");
  const std::size_t pixels = static_cast<std::size_t>(bitmaps.width) * bitmaps.height;
  if (pixels == 0 || bitmaps.colour->size() < pixels * kBytesPerPixel) {
    return make_error("icon colour bitmap holds fewer lines than its height");
  }
  fw::RgbaImage image;
  image.width = bitmaps.width;
  image.height = bitmaps.height;
  image.rgba.assign(bitmaps.colour->begin(),
                    bitmaps.colour->begin() + static_cast<std::ptrdiff_t>(pixels * kBytesPerPixel));
  bool any_alpha = false;
  for (std::size_t i = 0; i < pixels && !any_alpha; ++i) any_alpha = image.rgba[i * kBytesPerPixel + 3] != 0;
  if (!any_alpha) {
    const std::size_t both = std::min(pixels, bitmaps.mask.size() / kBytesPerPixel);
    for (std::size_t i = 0; i < both; ++i) {
      image.rgba[i * kBytesPerPixel + 3] = bitmaps.mask[i * kBytesPerPixel] == 0 ? kOpaque : 0;
    }
  }
  for (std::size_t i = 0; i < pixels; ++i)
    std::swap(image.rgba[i * kBytesPerPixel], image.rgba[i * kBytesPerPixel + 2]);
  return image;
}

std::optional<fw::RgbaImage> load_default_window_icon(std::span<const IconImage> group, int reported_icon_side) {
  auto bitmaps = load_icon(group, icon_side_for(reported_icon_side));
  if (!bitmaps) return std::nullopt;
  auto image = icon_bitmaps_to_rgba(*bitmaps);
  if (!image) return std::nullopt;
  return std::move(*image);
}

}  // namespace cv::config
