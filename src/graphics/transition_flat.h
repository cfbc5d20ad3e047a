// The flat transition effects: cross-fade, blinds, soft wipes, stretch and the zoom-out fade.
#pragma once

#include "graphics/transition_type.h"

namespace viewtrans {

class CDXTransitionCrossFade final : public CDXTransitionType {
public:
    bool Init(IGraphEngine* engine, int width, int height) override;

protected:
    bool DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen, float p) override;
};

// The blinds' leading edge along an axis of that length: from -224 at p = 0 to at least the length at 1.
int BlindEdge(int length, float p);

// The new screen slides in from the low end of one axis behind a fringe of ever thinner strips.
class CDXTransitionBlind : public CDXTransitionType {
public:
    explicit CDXTransitionBlind(bool vertical) : vertical_(vertical) {}
    bool Init(IGraphEngine* engine, int width, int height) override;
    bool Vertical() const { return vertical_; }

protected:
    bool DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen, float p) override;

private:
    bool vertical_;
};

class CDXTransitionBlindLR final : public CDXTransitionBlind {
public:
    CDXTransitionBlindLR() : CDXTransitionBlind(false) {}
};

class CDXTransitionBlindTB final : public CDXTransitionBlind {
public:
    CDXTransitionBlindTB() : CDXTransitionBlind(true) {}
};

class CDXTransitionBlindTBLR final : public CDXTransitionType {
public:
    bool Init(IGraphEngine* engine, int width, int height) override;

protected:
    bool DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen, float p) override;
};

// A fading band that sweeps along one axis with the new screen opaque behind it.
class CDXTransitionSoftWipe : public CDXTransitionType {
public:
    CDXTransitionSoftWipe(bool vertical, bool fromLowEnd) : vertical_(vertical), fromLowEnd_(fromLowEnd) {}
    bool Init(IGraphEngine* engine, int width, int height) override;
    bool Vertical() const { return vertical_; }
    bool FromLowEnd() const { return fromLowEnd_; }

protected:
    bool DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen, float p) override;

private:
    bool vertical_;
    bool fromLowEnd_;
};

class CDXTransitionCrossFadeLR final : public CDXTransitionSoftWipe {
public:
    explicit CDXTransitionCrossFadeLR(bool fromLeft) : CDXTransitionSoftWipe(false, fromLeft) {}
};

class CDXTransitionCrossFadeTB final : public CDXTransitionSoftWipe {
public:
    explicit CDXTransitionCrossFadeTB(bool fromTop) : CDXTransitionSoftWipe(true, fromTop) {}
};

class CDXTransitionStretchLR final : public CDXTransitionType {
public:
    explicit CDXTransitionStretchLR(bool newFromRight) : newFromRight_(newFromRight) {}
    bool Init(IGraphEngine* engine, int width, int height) override;
    bool NewFromRight() const { return newFromRight_; }

protected:
    bool DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen, float p) override;

private:
    bool newFromRight_;
};

class CDXTransitionZoomInCrossFade final : public CDXTransitionType {
public:
    bool Init(IGraphEngine* engine, int width, int height) override;

protected:
    bool DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen, float p) override;
};

}  // namespace viewtrans
