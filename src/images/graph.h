// The engine's software pixel operations on 32-bit surfaces.
#pragma once

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "graphics/surface.h"

// Rectangles are never clipped: callers pass rectangles that lie wholly inside both surfaces (the check
// build asserts it; a rectangle that does not fit is refused and changes nothing). A width or height of 0
// or less changes nothing. Fill colours and alpha keep their low 8 bits; rates and the colours of
// BlendColourByAlpha and BlendFillColour are limited to 0-255.
class IGraph : public IInterface {
public:
    // Fast forms are used only when asked for and the processor has the vector unit they need.
    virtual void EnableFastPath(bool enable) = 0;

    virtual void CopyColour(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                            int height) = 0;
    virtual void CopyAlpha(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                           int height) = 0;
    virtual void BlendRate(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                           int height, int rate) = 0;
    virtual void AddColour(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                           int height) = 0;
    virtual void BlendAlpha(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                            int height) = 0;
    virtual void BlendColourByAlpha(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y,
                                    int width, int height, int red, int green, int blue) = 0;
    virtual void BlendAlphaMax(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                               int height) = 0;
    virtual void MultiplyColour(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                                int height) = 0;
    virtual void FillColour(ISurface* dst, int x, int y, int width, int height, int red, int green,
                            int blue) = 0;
    virtual void FillAlpha(ISurface* dst, int x, int y, int width, int height, int alpha) = 0;
    virtual void BlendFillColour(ISurface* dst, int x, int y, int width, int height, int red, int green,
                                 int blue, int rate) = 0;
    virtual void StretchColour(ISurface* dst, int x, int y, int width, int height, ISurface* src, float src_x,
                               float src_y, float src_width, float src_height) = 0;
    virtual void AreaScaleColour(ISurface* dst, int x, int y, int width, int height, ISurface* src, int src_x,
                                 int src_y, int src_width, int src_height) = 0;
    virtual void AreaScale(ISurface* dst, int x, int y, int width, int height, ISurface* src, int src_x,
                           int src_y, int src_width, int src_height) = 0;
    virtual void MirrorColourH(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                               int height) = 0;
    virtual void MirrorColourV(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                               int height) = 0;
    virtual void MirrorAlphaH(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                              int height) = 0;
    virtual void MirrorAlphaV(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                              int height) = 0;
    // The source and destination rectangles must not overlap.
    virtual void BlurHorizontal(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                                int height, int radius) = 0;
    virtual void BlurVertical(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                              int height, int radius) = 0;
    virtual void Copy(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                      int height) = 0;
    virtual void CopyAlpha2(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                            int height) = 0;
    virtual void Fill(ISurface* dst, int x, int y, int width, int height, int red, int green, int blue,
                      int alpha) = 0;
    virtual void Stretch(ISurface* dst, int x, int y, int width, int height, ISurface* src, float src_x,
                         float src_y, float src_width, float src_height) = 0;
    virtual void StretchBilinear(ISurface* dst, float x, float y, float width, float height, ISurface* src,
                                 float src_x, float src_y, float src_width, float src_height) = 0;

protected:
    ~IGraph() = default;
};

// {A3D3E0BE-2B8F-417F-B817-EA5C075DB470}
inline constexpr common::InterfaceId IID_IGraph = {
    0xA3D3E0BE, 0x2B8F, 0x417F, {0xB8, 0x17, 0xEA, 0x5C, 0x07, 0x5D, 0xB4, 0x70}};

namespace graph {

// Installs a new process-wide IGraph in place of any earlier one; always true.
bool CreateGraph();
// The process-wide IGraph with a reference of its own; empty before CreateGraph and after ReleaseGraph.
common::CInterfacePtr<IGraph> GetGraph();
// Drops the process-wide IGraph at the end of the run and on a reset.
void ReleaseGraph();

}  // namespace graph
