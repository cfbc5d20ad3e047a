// The 3-D scene sample's layout: the window, the parts, the layer's camera and
// the placed models with their sizes and colours. The media writer builds the
// pictures and models from these values, the program (scene3d.qasm) places them
// with the same numbers, and the sample's test judges a grab of the window by
// them. World units are metres; model files keep inches (kInch metres each).
#pragma once

#include <cstdint>

namespace scene3dsample {

struct SRGB {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

struct SBox {
    int x;
    int y;
    int width;
    int height;
};

struct SPoint3 {
    float x;
    float y;
    float z;
};

inline constexpr int kWidth = 800;
inline constexpr int kHeight = 600;
inline constexpr float kInch = 0.0254f;

// Part 1, the picture behind everything: a blend from violet at the top left
// to teal at the bottom right.
inline SRGB BackColourAt(int x, int y)
{
    return {static_cast<std::uint8_t>(120 - x * 80 / (kWidth - 1)),
            static_cast<std::uint8_t>(40 + y * 60 / (kHeight - 1)),
            static_cast<std::uint8_t>(150 - y * 30 / (kHeight - 1))};
}

// Part 2, the 3-D layer, draws into this viewport (window pixels).
inline constexpr SBox kViewport = {40, 40, 720, 520};

// Part 3, the picture over the layer's top right corner: gold inside a dark frame.
inline constexpr SBox kCorner = {560, 0, 240, 140};
inline constexpr int kCornerFrame = 6;
inline constexpr SRGB kCornerGold = {232, 184, 56};
inline constexpr SRGB kCornerFrameColour = {24, 20, 16};
inline SRGB CornerColourAt(int x, int y)
{
    const bool frame = x < kCornerFrame || y < kCornerFrame || x >= kCorner.width - kCornerFrame ||
                       y >= kCorner.height - kCornerFrame;
    return frame ? kCornerFrameColour : kCornerGold;
}

// The camera and its projection (horizontal field of view in degrees).
inline constexpr SPoint3 kCameraPosition = {0.0f, 3.0f, -7.0f};
inline constexpr float kCameraPitch = -30.0f;
inline constexpr float kNear = 0.5f;
inline constexpr float kFar = 40.0f;
inline constexpr float kFieldOfView = 60.0f;

// The one directional light, as the direction it shines in.
inline constexpr SPoint3 kLightDirection = {0.8f, -1.0f, 0.5f};

// The ground: a square of kGroundCells x kGroundCells cells of one metre in the
// y = 0 plane, centred at (0, 0, kGroundCentreZ), checkered light and dark.
inline constexpr int kGroundCells = 32;
inline constexpr float kGroundCentreZ = 4.0f;
inline constexpr int kCheckerCellPixels = 8;
inline constexpr SRGB kCheckerLight = {214, 214, 208};
inline constexpr SRGB kCheckerDark = {92, 92, 96};

// The still model, a lantern: a magenta core inside a translucent cyan glass
// box, with a pink two-sided sign before its front face, turned away from the
// camera. Sizes are full widths; the model stands on y = 0.
inline constexpr SPoint3 kLanternPosition = {2.2f, 0.0f, 0.4f};
inline constexpr float kLanternGlass = 1.2f;
inline constexpr float kLanternCore = 0.7f;
inline constexpr float kLanternSignWidth = 0.9f;
inline constexpr float kLanternSignHeight = 0.35f;
inline constexpr float kLanternSignGap = 0.06f;
inline constexpr SRGB kLanternCoreColour = {200, 56, 208};
inline constexpr SRGB kLanternGlassColour = {90, 220, 255};
inline constexpr std::uint8_t kLanternGlassAlpha = 110;
inline constexpr SRGB kLanternSignColour = {255, 110, 210};

// The skinned figure: a body and head on the hip bone and two legs on their
// own bones, which the walk motion swings about the hips.
inline constexpr SPoint3 kFigurePosition = {0.0f, 0.0f, 1.0f};
inline constexpr float kFigureHip = 0.85f;
inline constexpr float kFigureBodyWidth = 0.64f;
inline constexpr float kFigureBodyDepth = 0.36f;
inline constexpr float kFigureBodyTop = 1.45f;
inline constexpr float kFigureHead = 0.34f;
inline constexpr float kFigureLegWidth = 0.26f;
inline constexpr float kFigureLegDepth = 0.26f;
inline constexpr float kFigureLegGap = 0.08f;
inline constexpr float kFigureSwing = 28.0f;  // degrees either way
inline constexpr int kFigureWalkFrames = 40;  // one stride pair at 30 frames a second
inline constexpr SRGB kFigureLight = {70, 226, 92};
inline constexpr SRGB kFigureDark = {28, 132, 48};

// The translucent red ball, floating before the figure. While the left button
// is held down over the ground, the ball floats kBallCentre.y over the point of
// the ground under the pointer: the program picks the ground's model there
// (its mesh is of the model's height grid, by its definition).
inline constexpr SPoint3 kBallCentre = {-0.95f, 0.7f, -1.6f};
inline constexpr float kBallRadius = 0.42f;
inline constexpr SRGB kBallColour = {236, 28, 28};
inline constexpr std::uint8_t kBallAlpha = 140;

// The fire: flames and sparks rising from a base at this place, with a glowing
// billboard at its foot.
inline constexpr SPoint3 kFirePosition = {-2.6f, 0.0f, 1.4f};
inline constexpr float kFireHeight = 1.4f;
inline constexpr float kFireRadius = 0.45f;
inline constexpr float kGlowSize = 0.5f;

}  // namespace scene3dsample
