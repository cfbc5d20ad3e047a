// The placement every part inherits: one matrix folding each ancestor's
// position, origin, scale, rotation and mirroring, with the running flips and
// scale products.
#pragma once

#include <cstdint>

#include "base/math3d.h"

namespace partsengine {

using math3d::SMatrix44;

class CProjection;

// The game screen the transforms start from; 0 x 0 until the engine knows it.
void SetPartsScreenSize(int32_t width, int32_t height);
int32_t GetPartsScreenWidth();
int32_t GetPartsScreenHeight();
// The main window's display scale; 1 until the engine knows it.
void SetPartsDisplayScale(float scale);
float GetPartsDisplayScale();

// Where the engine reads the screen from: the main window, through the
// component list. The engine refreshes its copy at creation and every frame.
struct SPartsScreen {
    int32_t width = 0;
    int32_t height = 0;
    float scale = 1.0f;
};
using PartsScreenSource = SPartsScreen (*)();
void SetPartsScreenSource(PartsScreenSource source);
// False, with nothing changed, while no source is installed.
bool RefreshPartsScreen();

struct SDrawTransform {
    // Centred on the game screen, identity, no flips, scales 1.
    void InitScreen();
    void Combine(const CProjection& projection, float x, float y, float scaleX, float scaleY, float rotationX,
                 float rotationY, float rotationZ, int32_t originX, int32_t originY, bool flipX, bool flipY);
    void CombineTransform(const SDrawTransform& child);
    void Translate(const CProjection& projection, float x, float y);
    static SMatrix44 MakeLocalMatrix(const CProjection& projection, float x, float y, float scaleX,
                                     float scaleY, float rotationX, float rotationY, float rotationZ);

    float centreX = 0;
    float centreY = 0;
    SMatrix44 matrix = SMatrix44::Identity();
    bool flipY = false;
    bool flipX = false;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool rotated = false;
};

}  // namespace partsengine
