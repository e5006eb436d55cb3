// PNG images decoded to pixels, with libpng's simplified interface: the
// images of the main icon are PNGs. A library of its own (pngimage), so that
// only what shows the icon links libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct TPixels {
    uint32_t Width = 0;
    uint32_t Height = 0;
    // Rows top to bottom, each pixel 0xAARRGGBB as a native number, the
    // colour not premultiplied by alpha.
    std::vector<uint32_t> Argb;
};

// The image, when the bytes are a PNG of at most `maxSide` pixels a side;
// nothing for other bytes, a damaged PNG or a larger image (refused by its
// header, before anything is allocated for it).
std::optional<TPixels> DecodePng(const uint8_t* data, size_t size, uint32_t maxSide);
