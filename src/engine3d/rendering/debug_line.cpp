/*
 * Turns simple figures into line records appended to the caller's vector; nothing is drawn here.
 * The arrow is a shaft plus a cone, and lines already in the vector stay as they are.
 */
#include "engine3d/rendering/debug_line.h"

#include <cmath>

#include "engine3d/core/vector3_ops.h"

namespace lumboengine {

namespace {

using vec3::Add;
using vec3::Scale;

using math3d::SVector3;

void Append(std::vector<SDebugLine>& lines, const SVector3& from, const SVector3& to, uint32_t colour)
{
    lines.push_back(SDebugLine{from, colour, to, colour});
}

}  // namespace

uint32_t MultiplyARGB(uint32_t a, uint32_t b)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Each 8-bit channel is a fraction of 255: 0x80 times 0x80 is 16384 / 255 = 64, and 0xFF
        // leaves the other value unchanged.
        const uint32_t product = ((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu) / 255u;
        result |= product << shift;
    }
    return result;
}

void DrawArrow(std::vector<SDebugLine>& lines, const SVector3& base, const math3d::SQuaternion& rotation)
{
    const math3d::SMatrix44 matrix = rotation.ToMatrix();
    // The cone starts where the shaft ends, and both turn by the same matrix, so the head stays in
    // line.
    const SVector3 tip = Add(base, SVector3{0.0f, 0.75f, 0.0f}.Transform(matrix));
    const math3d::SVector4 magenta{1.0f, 0.0f, 1.0f, 1.0f};
    DrawCone(lines, 0.125f, 0.25f, tip, magenta, matrix);
    Append(lines, base, tip, math3d::ColorToARGB(magenta));
}

void DrawDirectionArrow(std::vector<SDebugLine>& lines, const SVector3& base, const SVector3& direction,
                        const SVector3& view)
{
    SVector3 across{direction.y * view.z - direction.z * view.y, direction.z * view.x - direction.x * view.z,
                    direction.x * view.y - direction.y * view.x};
    // Unit length keeps the barbs 0.05 to each side whatever the length of direction, which scales
    // only the distances along the arrow.
    across.Normalize();
    const SVector3 tip = Add(base, Scale(direction, 0.4f));
    const SVector3 barbs = Add(base, Scale(direction, 0.4f * 0.8f));
    const uint32_t red = math3d::ColorToARGB({1.0f, 0.0f, 0.0f, 1.0f});
    Append(lines, base, tip, red);
    Append(lines, tip, Add(barbs, Scale(across, 0.05f)), red);
    Append(lines, tip, Add(barbs, Scale(across, -0.05f)), red);
}

void DrawCone(std::vector<SDebugLine>& lines, float radius, float height, const SVector3& base,
              const math3d::SVector4& colour, const math3d::SMatrix44& matrix)
{
    constexpr int kRim = kConeLines / 2;
    SVector3 rim[kRim];
    for (int i = 0; i < kRim; ++i) {
        // One twentieth of a full turn, 18 degrees, per rim point.
        const float angle = static_cast<float>(i) * 0.31415927f;
        rim[i] =
            Add(base, SVector3{radius * std::cos(angle), 0.0f, radius * std::sin(angle)}.Transform(matrix));
    }
    const SVector3 apex = Add(base, SVector3{0.0f, height, 0.0f}.Transform(matrix));
    const uint32_t packed = math3d::ColorToARGB(colour);
    lines.reserve(lines.size() + kConeLines);
    for (int i = 0; i < kRim; ++i) {
        // The remainder closes the ring: point 19 joins point 0.
        Append(lines, rim[i], rim[(i + 1) % kRim], packed);
    }
    for (int i = 0; i < kRim; ++i) {
        Append(lines, apex, rim[i], packed);
    }
}

}  // namespace lumboengine
