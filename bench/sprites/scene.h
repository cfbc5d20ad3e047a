// The scene both sides draw: 20,000 alpha-blended 32x32 sprites cut from one 256x256 atlas, moving every
// frame over a 1280x720 view, each frame cleared to transparent black first.
#pragma once

#include <cstdint>
#include <vector>

namespace spritebench {

inline constexpr int kViewWidth = 1280;
inline constexpr int kViewHeight = 720;
inline constexpr int kSpriteCount = 20000;
inline constexpr int kSpriteSide = 32;
inline constexpr int kAtlasSide = 256;
inline constexpr int kAtlasCells = (kAtlasSide / kSpriteSide) * (kAtlasSide / kSpriteSide);
inline constexpr int kWarmUpFrames = 20;
inline constexpr int kTimedFrames = 200;

// Premultiplication is left to the blend: the atlas is straight ARGB, one 32-bit word per pixel.
std::vector<uint32_t> MakeAtlas();

struct SSpritePlace {
    int x;
    int y;
    // The atlas cell's top-left corner in texels.
    int u;
    int v;
};

// Where every sprite is in the given frame, in drawing order.
void PlaceSprites(int frame, std::vector<SSpritePlace>& places);

// The mean of red, green and blue over ARGB pixels.
double MeanColour(const std::vector<uint32_t>& pixels);

struct SRunResult {
    // Negative when the side could not run.
    double msPerFrame = -1.0;
    // The mean of red, green and blue over the last frame, read back: both sides must draw the same picture.
    double meanColour = 0.0;
};

}  // namespace spritebench
