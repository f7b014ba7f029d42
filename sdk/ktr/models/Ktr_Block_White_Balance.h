#pragma once
// The software white balance of the KTC035MC and KTC030MC: one step on a 24-bit colour image
// (byte 0 the channel of the blue setting, byte 1 green, byte 2 the channel of the red
// setting). The image is cut into 16 x 16 blocks; each block gives its channel means weighted
// by its own contrast (mean absolute deviation), so textured blocks outweigh flat ones, and
// the red and blue settings move so that their weighted means meet the green one.

#include <cstdint>
#include <optional>

namespace Ktr {

inline constexpr int kBlockWBGrid = 16;

// The contrast-weighted means of the three channels, truncated.
struct Block_WB_Means {
  int blue = 0, green = 0, red = 0;
};

// The weighted means of a `width` x `height` image (rows of width x 3 bytes); none for an
// image of fewer than 16 columns or rows, whose blocks would hold no pixels.
std::optional<Block_WB_Means> Block_WB_Weighted_Means(const uint8_t* rgb, int width, int height);

// The new settings for the weighted means and the settings `red`, `blue` now; none when the
// means already agree within the tolerance (10 while auto exposure or gain runs, else 4).
struct Block_WB_Settings {
  int red = 0, blue = 0;
};
std::optional<Block_WB_Settings> Block_WB_Step(const Block_WB_Means& means, int red, int blue, bool auto_level);

// Both, logged under AutoWB: the new settings, or none (small image, already balanced). The
// caller stores them through its SetWB, which clamps them.
std::optional<Block_WB_Settings> Block_Auto_WB(const uint8_t* rgb, int width, int height, int red, int blue,
                                               bool auto_level);

}  // namespace Ktr
