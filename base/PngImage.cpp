#include "base/PngImage.h"

#include <png.h>

#include <bit>
#include <cstdint>

std::optional<TPixels> DecodePng(const uint8_t* data, size_t size, uint32_t maxSide)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return std::nullopt;
    // From here on libpng holds memory until the read finishes or is freed.
    // A row's bytes must fit libpng's signed stride.
    if (image.width == 0 || image.height == 0 || image.width > maxSide || image.height > maxSide ||
        image.width > uint32_t(INT32_MAX / 4)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // 0xAARRGGBB as a native number: B, G, R, A in memory on little-endian.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    TPixels pixels;
    pixels.Width = image.width;
    pixels.Height = image.height;
    // Both sides are at most maxSide (a 32-bit number): the product fits 64 bits.
    pixels.Argb.resize(size_t(uint64_t(image.width) * image.height));
    // The stride counts components, one byte each here.
    if (!png_image_finish_read(&image, nullptr, pixels.Argb.data(), png_int_32(image.width * 4), nullptr))
        return std::nullopt;  // libpng has freed what it held
    return pixels;
}
