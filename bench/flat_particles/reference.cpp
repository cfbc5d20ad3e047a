/*
 * Computes flat particles directly from their age, storing no particle between frames. Each
 * emission frame owns a random generator that is rewound and replayed on every step, so a particle
 * gets the same random values for as long as it lives. Step walks the emission frames still alive,
 * draws each particle's values in a fixed order, bends the direction with the vector helpers and
 * writes the placed result to the caller's array. Adding, dropping or reordering a draw changes
 * every value after it.
 */
#include "reference.h"

#include <cmath>

namespace benchflat {

namespace {

struct V3 {
    float x, y, z;
};

// A zero vector comes back unchanged, which avoids a division by zero.
V3 Normalized(V3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0f) {
        return v;
    }
    const float inverse = 1.0f / length;
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}

// Builds a rotation matrix from the half-angle quaternion and multiplies the vector as a row. The
// axis need not have unit length, because the sine is divided by its length; a zero axis leaves
// the vector as it is. Turning (1, 0, 0) by 90 degrees about (0, 0, 1) gives (0, 1, 0).
V3 Rotate(V3 v, V3 axis, float degrees)
{
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (length == 0.0f) {
        return v;
    }
    const float half = degrees * 0.017453292f * 0.5f;
    const float s = std::sin(half) / length;
    const float x = axis.x * s, y = axis.y * s, z = axis.z * s, w = std::cos(half);
    const float m00 = 1 - 2 * (y * y + z * z), m01 = 2 * (x * y + w * z), m02 = 2 * (x * z - w * y);
    const float m10 = 2 * (x * y - w * z), m11 = 1 - 2 * (x * x + z * z), m12 = 2 * (y * z + w * x);
    const float m20 = 2 * (x * z + w * y), m21 = 2 * (y * z - w * x), m22 = 1 - 2 * (x * x + y * y);
    return {v.x * m00 + v.y * m10 + v.z * m20, v.x * m01 + v.y * m11 + v.z * m21,
            v.x * m02 + v.y * m12 + v.z * m22};
}

V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

// One generator slot for each frame of life, so life must be above zero. The seed -1 marks a slot
// not yet seeded.
CReferenceEmitter::CReferenceEmitter(const SReferenceEmitter& emitter)
    : m_e(emitter),
      m_generators(static_cast<size_t>(emitter.life)),
      m_seeds(static_cast<size_t>(emitter.life), -1)
{
}

// The output must hold life * perFrame entries, as it is written without a size check.
int32_t CReferenceEmitter::Step(int32_t frame, float secondsPerFrame, float pixelsPerMetre,
                                std::vector<SReferenceOut>& out)
{
    int32_t n = 0;
    // At frame 60 with a life of 50, emission frames 11 to 60 are alive; early on the range starts
    // at 0.
    const int32_t first = frame - m_e.life + 1 > 0 ? frame - m_e.life + 1 : 0;
    for (int32_t i = first; i <= frame; ++i) {
        // Consecutive emission frames never share a slot within one lifetime: frame 61 takes slot
        // 11 just when frame 11 has died.
        const int32_t slot = i % m_e.life;
        const int32_t seed = m_e.seed * (i + 1);
        math::CMSequenceRand& g = m_generators[static_cast<size_t>(slot)];
        if (m_seeds[static_cast<size_t>(slot)] != seed) {
            g.Seed(static_cast<uint32_t>(seed));
            m_seeds[static_cast<size_t>(slot)] = seed;
        } else {
            g.Rewind();
        }
        const float age = static_cast<float>(frame - i);
        const float t = secondsPerFrame * age;
        // Half of standard gravity times t squared, in pixels: 0.5 s at 100 pixels per metre is
        // about 122.6.
        const float fall = 4.903325f * t * t * pixelsPerMetre;
        int32_t alpha = 255;
        // With fades of 5 and 10 and a life of 50, age 3 gives 153, age 40 is still 255 and age 45
        // gives 127.
        if (age < m_e.fadeIn) {
            alpha = static_cast<int32_t>(age * 255.0f / m_e.fadeIn);
        } else if (age > static_cast<float>(m_e.life) - m_e.fadeOut) {
            alpha = static_cast<int32_t>((static_cast<float>(m_e.life) - age) * 255.0f / m_e.fadeOut);
        }
        for (int32_t p = 0; p < m_e.perFrame; ++p) {
            // Of the first six values only u[0] is used, and of the second six only u[5]; the
            // others are drawn to keep the sequence in step.
            float u[6];
            for (float& value : u) {
                value = g.NextFloat();
            }
            const float scale = 1.0f + (u[0] - 0.5f) * 0.2f;
            const float offset = g.NextFloat();
            for (float& value : u) {
                value = g.NextFloat();
            }
            const float rotation = (u[5] - 0.5f) * 30.0f;
            V3 v{m_e.dirX, m_e.dirY, m_e.dirZ};
            // The cross product is perpendicular to the direction, and turning it about the
            // direction by a random angle picks the side to lean to. A spread of 40 then tilts by
            // up to 20 degrees either way.
            const V3 axis =
                Rotate(Cross(v, {v.x + 10, v.y + 10, v.z + 10}), v, static_cast<float>(g.NextWord() % 360));
            v = Normalized(Rotate(v, axis, m_e.spread * g.NextFloat() - m_e.spread * 0.5f));
            const float k = 1.0f - (g.NextFloat() - 0.5f) * 0.1f;
            const float distance = m_e.speed * k * t;
            const float x = (v.x * distance + offset * 0.0f) * pixelsPerMetre;
            const float y = (v.y * distance) * pixelsPerMetre + fall;
            // The hand-over: one 2-D affine per particle.
            const float c = std::cos(rotation * 0.017453292f), s = std::sin(rotation * 0.017453292f);
            out[static_cast<size_t>(n)] = {x * c - y * s + 320.0f, x * s + y * c + 240.0f, scale, rotation,
                                           alpha};
            ++n;
        }
    }
    return n;
}

}  // namespace benchflat
