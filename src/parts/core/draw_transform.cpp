/*
 * Builds the matrices that place parts, written for row vectors: a level's own matrix stands on
 * the left of its ancestors' product. InitScreen starts a chain, Combine or CombineTransform adds
 * a level, and Translate adds a bare shift. Screen size and display scale are shared by the whole
 * process and copied from the installed source by RefreshPartsScreen. InitScreen reads the size,
 * so a transform started before it is known is centred on 0, 0.
 */
#include "parts/core/draw_transform.h"

#include <cmath>

#include "parts/core/projection.h"

namespace partsengine {

namespace {

int32_t g_screenWidth = 0;
int32_t g_screenHeight = 0;
float g_displayScale = 1.0f;
PartsScreenSource g_screenSource = nullptr;

// Positive angles turn clockwise on a y-down screen.
float Theta(float degrees)
{
    return degrees * -0.017453292f;
}

SMatrix44 RotationY(float theta)
{
    const float c = std::cos(theta), s = std::sin(theta);
    SMatrix44 r = SMatrix44::Identity();
    r(0, 0) = c;
    r(0, 2) = -s;
    r(2, 0) = s;
    r(2, 2) = c;
    return r;
}

SMatrix44 RotationX(float theta)
{
    const float c = std::cos(theta), s = std::sin(theta);
    SMatrix44 r = SMatrix44::Identity();
    r(1, 1) = c;
    r(1, 2) = s;
    r(2, 1) = -s;
    r(2, 2) = c;
    return r;
}

// For 90 degrees Theta makes s = -1, so the row vector (1, 0) goes to (0, -1).
SMatrix44 RotationZ(float theta)
{
    const float c = std::cos(theta), s = std::sin(theta);
    SMatrix44 r = SMatrix44::Identity();
    r(0, 0) = c;
    r(0, 1) = s;
    r(1, 0) = -s;
    r(1, 1) = c;
    return r;
}

}  // namespace

void SetPartsScreenSize(int32_t width, int32_t height)
{
    g_screenWidth = width;
    g_screenHeight = height;
}

int32_t GetPartsScreenWidth()
{
    return g_screenWidth;
}

int32_t GetPartsScreenHeight()
{
    return g_screenHeight;
}

// NaN fails the comparison too and gives 1. Callers divide by this scale without a test.
void SetPartsDisplayScale(float scale)
{
    // A scale that cannot divide stays at 1.
    g_displayScale = scale > 0 ? scale : 1.0f;
}

float GetPartsDisplayScale()
{
    return g_displayScale;
}

void SDrawTransform::InitScreen()
{
    centreX = static_cast<float>(g_screenWidth) * 0.5f;
    centreY = static_cast<float>(g_screenHeight) * 0.5f;
    matrix = SMatrix44::Identity();
    flipX = flipY = false;
    scaleX = scaleY = 1.0f;
    rotated = false;
}

SMatrix44 SDrawTransform::MakeLocalMatrix(const CProjection& projection, float x, float y, float scaleX,
                                          float scaleY, float rotationX, float rotationY, float rotationZ)
{
    // The order matters: scale, then the turns about y, x and z. Scaling after a turn would skew
    // the picture.
    SMatrix44 local = SMatrix44::Scaling(scaleX, scaleY, 1.0f);
    // -0.0 compares equal to 0 and so turns nothing.
    if (rotationY != 0) {
        local = SMatrix44::Multiply(local, RotationY(Theta(rotationY)));
    }
    if (rotationX != 0) {
        local = SMatrix44::Multiply(local, RotationX(Theta(rotationX)));
    }
    if (rotationZ != 0) {
        local = SMatrix44::Multiply(local, RotationZ(Theta(rotationZ)));
    }
    const SPoint3 at = TransformPoint({x * projection.GetInvHalfWidth(), -(y * projection.GetInvHalfHeight()),
                                       projection.GetReferenceDepth()},
                                      projection.Inverse());
    // Written into the translation row last, so the part's own scale and turns do not act on its
    // position.
    local(3, 0) = at.x;
    local(3, 1) = at.y;
    return local;
}

void SDrawTransform::Combine(const CProjection& projection, float x, float y, float sx, float sy, float rx,
                             float ry, float rz, int32_t originX, int32_t originY, bool fx, bool fy)
{
    // Two mirrorings cancel out, so flips toggle. The rotated flag, in contrast, stays set: 30
    // degrees under -30 still counts as rotated.
    flipX = flipX != fx;
    flipY = flipY != fy;
    scaleX *= sx;
    scaleY *= sy;
    if (!(rx == 0) || !(ry == 0) || !(rz == 0)) {
        rotated = true;
    }
    // Mirroring and the origin shift come before the local matrix, so the part scales and turns
    // about its origin.
    SMatrix44 f = SMatrix44::Scaling(fx ? -1.0f : 1.0f, fy ? -1.0f : 1.0f, 1.0f);
    if (originX != 0 || originY != 0) {
        f = SMatrix44::Multiply(
            f, SMatrix44::Translation(-static_cast<float>(originX) * projection.GetPixelToViewX(),
                                      -static_cast<float>(originY) * projection.GetPixelToViewY(), 0));
    }
    matrix = SMatrix44::Multiply(
        SMatrix44::Multiply(f, MakeLocalMatrix(projection, x, y, sx, sy, rx, ry, rz)), matrix);
}

void SDrawTransform::CombineTransform(const SDrawTransform& child)
{
    flipX = flipX != child.flipX;
    flipY = flipY != child.flipY;
    scaleX *= child.scaleX;
    scaleY *= child.scaleY;
    rotated = rotated || child.rotated;
    matrix = SMatrix44::Multiply(child.matrix, matrix);
}

void SDrawTransform::Translate(const CProjection& projection, float x, float y)
{
    // Multiplied on the left, so the shift goes through the scales and turns already present: 10
    // under a scale of 2 moves 20.
    matrix = SMatrix44::Multiply(MakeLocalMatrix(projection, x, y, 1, 1, 0, 0, 0), matrix);
}

void SetPartsScreenSource(PartsScreenSource source)
{
    g_screenSource = source;
}

bool RefreshPartsScreen()
{
    if (g_screenSource == nullptr) {
        return false;
    }
    const SPartsScreen screen = g_screenSource();
    SetPartsScreenSize(screen.width, screen.height);
    SetPartsDisplayScale(screen.scale);
    return true;
}

}  // namespace partsengine
