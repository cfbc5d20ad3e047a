// The scene both sides draw: 5,000 CG parts of 32 x 32 cut by surface areas from one 256 x 256 picture with
// alpha, moving every frame over a 1280 x 720 view, each frame cleared to transparent black first.
#pragma once

#include <cstdint>
#include <vector>

namespace partsbench {

inline constexpr int kViewWidth = 1280;
inline constexpr int kViewHeight = 720;
inline constexpr int kPartCount = 5000;
inline constexpr int kPartSide = 32;
inline constexpr int kPictureSide = 256;
inline constexpr int kPictureCells = (kPictureSide / kPartSide) * (kPictureSide / kPartSide);
inline constexpr int kWarmUpFrames = 20;
inline constexpr int kTimedFrames = 200;

// Straight ARGB, one 32-bit word per pixel: a disc per cell whose alpha falls off towards its rim.
std::vector<uint32_t> MakePicture();

struct SPlace {
    int x;
    int y;
    // The cell's top-left corner in the picture.
    int u;
    int v;
};

// Where every part is in the given frame, in drawing order.
void PlaceParts(int frame, std::vector<SPlace>& places);

double MeanColour(const std::vector<uint32_t>& pixels);

struct SRunResult {
    // Negative when the side could not run.
    double msPerFrame = -1.0;
    // Of the last frame read back: both sides must draw the same picture.
    double meanColour = 0.0;
    // Of the numeral part counting up, on our side only.
    double msPerRelayout = 0.0;
    // The frame's phases, per frame (the engine and the build on our side only).
    double msEngine = 0.0;
    double msBuild = 0.0;
    double msDraw = 0.0;
    double msFinish = 0.0;
    // Processor time of the engine's frame and of the build, per frame.
    double msEngineCpu = 0.0;
    double msBuildCpu = 0.0;
};

SRunResult RunSdlPeer();

}  // namespace partsbench
