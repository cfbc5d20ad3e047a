/*
 * Turns RGB pixels, taken from memory or read from a PNG file, into the planes the encoder works
 * on. The loader checks the size, decodes into a packed RGB buffer and hands that to the
 * converter, which sizes the frame itself and overwrites what it held.
 */
#include "qmovenc/frame.h"

#include <png.h>

#include <algorithm>
#include <cmath>

namespace qmovenc {

namespace {

uint8_t ToByte(double v)
{
    // Rounds before clamping, so 254.6 becomes 255 and -0.3 becomes 0.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

void SFrame::Allocate(uint32_t w, uint32_t h)
{
    width = w;
    height = h;
    y.assign(static_cast<size_t>(w) * h, 16);
    cb.assign(static_cast<size_t>(ChromaWidth()) * ChromaHeight(), 128);
    cr.assign(cb.size(), 128);
}

void FrameFromRgb(const uint8_t* rgb, uint32_t width, uint32_t height, SFrame& frame)
{
    frame.Allocate(width, height);
    // Chroma is kept at full size and unrounded until the averaging below, so rounding happens
    // once per stored sample.
    std::vector<double> cb(static_cast<size_t>(width) * height);
    std::vector<double> cr(cb.size());
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = rgb + (static_cast<size_t>(y) * width + x) * 3;
            const double r = p[0], g = p[1], b = p[2];
            const size_t i = static_cast<size_t>(y) * width + x;
            frame.y[i] = ToByte(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0);
            cb[i] = 128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0;
            cr[i] = 128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0;
        }
    }
    for (uint32_t cy = 0; cy < frame.ChromaHeight(); ++cy) {
        for (uint32_t cx = 0; cx < frame.ChromaWidth(); ++cx) {
            double sumB = 0, sumR = 0;
            int n = 0;
            // The bounds cut the square at an odd edge: with width 5 the last chroma column covers
            // x = 4 alone, so n is 2, or 1 in the corner of an odd height, and is not 0.
            for (uint32_t y = 2 * cy; y < std::min(2 * cy + 2, height); ++y) {
                for (uint32_t x = 2 * cx; x < std::min(2 * cx + 2, width); ++x) {
                    sumB += cb[static_cast<size_t>(y) * width + x];
                    sumR += cr[static_cast<size_t>(y) * width + x];
                    ++n;
                }
            }
            const size_t i = static_cast<size_t>(cy) * frame.ChromaWidth() + cx;
            frame.cb[i] = ToByte(sumB / n);
            frame.cr[i] = ToByte(sumR / n);
        }
    }
}

bool LoadPngFrame(const std::string& hostPath, SFrame& frame, std::string& error)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, hostPath.c_str())) {
        error = image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    // Checked before the buffer is allocated, as the size comes from the file. This early return
    // must free the image libpng has opened.
    if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
        png_image_free(&image);
        error = "picture size outside 1..4096";
        return false;
    }
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    FrameFromRgb(rgb.data(), image.width, image.height, frame);
    return true;
}

}  // namespace qmovenc
