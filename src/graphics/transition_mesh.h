// The transition effects drawn in 3-D through the graph engine's mesh path: the card flip and the
// explosion of the old screen into flying triangles.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "base/math3d.h"
#include "graphics/transition_type.h"

namespace viewtrans {

// The perspective of both effects: a vertical field of 45 degrees, x not corrected for the aspect.
math3d::SMatrix44 TransitionProjection(float nearPlane, float farPlane);

class CDXTransitionRotate final : public CDXTransitionType {
public:
    static constexpr float kNear = 10.0f;
    static constexpr float kFar = 100.0f;

    CDXTransitionRotate(bool aboutX, bool reversed) : aboutX_(aboutX), reversed_(reversed) {}
    bool Init(IGraphEngine* engine, int width, int height) override;

    bool AboutX() const { return aboutX_; }
    bool Reversed() const { return reversed_; }
    const math3d::SMatrix44& Projection() const { return projection_; }
    // The card's corners as the last draw placed them.
    const CTransitionVertices& Card() const { return second_; }

protected:
    bool DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen, float p) override;

private:
    bool aboutX_;
    bool reversed_;
    math3d::SMatrix44 projection_;
};

class CDXTransitionPolyExplosion final : public CDXTransitionType {
public:
    static constexpr float kNear = 1.0f;
    static constexpr float kFar = 1000.0f;
    static constexpr int kLevels = 3;

    struct SPieceVertex {
        float local[3];
        float world[3];
        float u, v;
    };
    struct SPiece {
        float centre[3];
        int depthSpeed;
        SPieceVertex vertices[3];
        int turnY;
        int turnX;
    };

    bool Init(IGraphEngine* engine, int width, int height) override;
    bool Release() override;

    // Every later Init draws its pieces from this seed; without one each Init takes a fresh seed.
    void SetSeed(uint32_t seed) { seed_ = seed; }
    const std::vector<SPiece>& Pieces() const { return pieces_; }
    const math3d::SMatrix44& Projection() const { return projection_; }
    float StartDepth() const { return startDepth_; }

protected:
    bool DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen, float p) override;

private:
    struct SCorner {
        float x, y, u, v;
    };
    void Split(const SCorner& t0, const SCorner& t1, const SCorner& t2, int level);
    float Fraction();

    math3d::SMatrix44 projection_;
    float startDepth_ = 0.0f;
    std::vector<SPiece> pieces_;
    std::optional<uint32_t> seed_;
    std::mt19937 random_;
};

}  // namespace viewtrans
