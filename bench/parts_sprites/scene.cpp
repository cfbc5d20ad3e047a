/*
 * Builds the picture that the parts are cut from, works out where each part stands in a given
 * frame, and averages a finished frame's colour channels. Nothing is kept between calls, so equal
 * frame numbers give equal scenes whoever asks.
 */
#include "scene.h"

#include <cstddef>

namespace partsbench {

namespace {

uint32_t Next(uint32_t& state)
{
    // Unsigned overflow wraps modulo 2^32; the shift drops the low bits, which repeat with short
    // periods.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

int Wrap(int value, int range)
{
    // The remainder takes the dividend's sign: -5 over a range of 10 leaves -5, moved up to 5.
    const int wrapped = value % range;
    return wrapped < 0 ? wrapped + range : wrapped;
}

}  // namespace

// Each cell is a disc of its own colour whose alpha falls off towards the rim, over fully transparent
// corners, so that blending does real work on every pixel.
std::vector<uint32_t> MakePicture()
{
    std::vector<uint32_t> atlas(static_cast<size_t>(kPictureSide) * kPictureSide);
    for (int y = 0; y < kPictureSide; ++y) {
        for (int x = 0; x < kPictureSide; ++x) {
            const int cell = (y / kPartSide) * (kPictureSide / kPartSide) + x / kPartSide;
            // Doubled offsets keep the centre between pixels in whole numbers: -31 to 31 for a
            // 32-pixel cell.
            const int dx = x % kPartSide * 2 - (kPartSide - 1);
            const int dy = y % kPartSide * 2 - (kPartSide - 1);
            const int distance = dx * dx + dy * dy;
            const int radius = kPartSide * kPartSide;
            const uint32_t alpha =
                distance >= radius ? 0u : static_cast<uint32_t>(255 - 255 * distance / radius);
            const uint32_t red = static_cast<uint32_t>(cell * 37 % 256);
            const uint32_t green = static_cast<uint32_t>(cell * 91 % 256);
            const uint32_t blue = static_cast<uint32_t>(255 - cell * 3);
            atlas[static_cast<size_t>(y) * kPictureSide + x] = alpha << 24 | red << 16 | green << 8 | blue;
        }
    }
    return atlas;
}

void PlaceParts(int frame, std::vector<SPlace>& places)
{
    places.resize(kPartCount);
    // Restarting from the same seed gives each part its same start and speed; only the frame
    // number moves it.
    uint32_t state = 20261214;
    for (int i = 0; i < kPartCount; ++i) {
        const int x = static_cast<int>(Next(state) % (kViewWidth - kPartSide));
        const int y = static_cast<int>(Next(state) % (kViewHeight - kPartSide));
        const int dx = static_cast<int>(Next(state) % 7) - 3;
        const int dy = static_cast<int>(Next(state) % 7) - 3;
        const int cell = i % kPictureCells;
        // With eight cells a row, cell 10 is cut at (64, 32).
        places[static_cast<size_t>(i)] = {
            Wrap(x + dx * frame, kViewWidth - kPartSide), Wrap(y + dy * frame, kViewHeight - kPartSide),
            cell % (kPictureSide / kPartSide) * kPartSide, cell / (kPictureSide / kPartSide) * kPartSide};
    }
}

double MeanColour(const std::vector<uint32_t>& pixels)
{
    uint64_t sum = 0;
    for (const uint32_t pixel : pixels) {
        // Alpha is left out of the sum.
        sum += (pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF);
    }
    return pixels.empty() ? 0.0 : static_cast<double>(sum) / (3.0 * static_cast<double>(pixels.size()));
}

}  // namespace partsbench
