// The transition effects drawn with screen-space shapes: the wave cross-fade, the star and the spin.
#pragma once

#include "graphics/transition_type.h"

namespace viewtrans {

// Cross-fades the screens while their rows sway sideways. The amplitude is a fraction of the
// width, so 0.25 at 640 pixels sways up to 160 either way; rolling also scrolls the rows through
// one full height.
class CDXTransitionCrossFadeUneuneY final : public CDXTransitionType {
public:
    CDXTransitionCrossFadeUneuneY(float amplitude, bool rolling) : amplitude_(amplitude), rolling_(rolling) {}
    bool Init(IGraphEngine* engine, int width, int height) override;

    float Amplitude() const { return amplitude_; }
    bool Rolling() const { return rolling_; }

protected:
    bool DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen, float p) override;

private:
    float amplitude_;
    bool rolling_;
};

// Shows one screen through a star over the other. With grow_ the new screen's star expands over
// the old screen; without it the old screen's star contracts over the new one.
class CDXTransitionZoomStar final : public CDXTransitionType {
public:
    CDXTransitionZoomStar(bool grow, bool sixPoints) : grow_(grow), sixPoints_(sixPoints) {}
    bool Init(IGraphEngine* engine, int width, int height) override;

    bool Grow() const { return grow_; }
    bool SixPoints() const { return sixPoints_; }

protected:
    bool DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen, float p) override;

private:
    bool grow_;
    bool sixPoints_;
};

// Spins one screen over the other, which stays still: the old one shrinking to nothing, or the new
// one growing from it.
class CDXTransitionRotateZ final : public CDXTransitionType {
public:
    CDXTransitionRotateZ(bool shrinkOld, bool negativeTurn)
        : shrinkOld_(shrinkOld), negativeTurn_(negativeTurn)
    {
    }
    bool Init(IGraphEngine* engine, int width, int height) override;

    bool ShrinkOld() const { return shrinkOld_; }
    bool NegativeTurn() const { return negativeTurn_; }

protected:
    bool DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen, float p) override;

private:
    bool shrinkOld_;
    // Reverses the turn to anticlockwise on the screen, where y runs downwards.
    bool negativeTurn_;
};

}  // namespace viewtrans
