// The process-wide implementation of the software pixel operations.
#pragma once

#include <vector>

#include "base/interface.h"
#include "images/array_2d.h"
#include "images/graph.h"
#include "images/pixel_kernels.h"

namespace graph {

// Works on rectangles of surfaces, while the arithmetic on the pixels of a row sits in the kernels
// of PixelKernels. SurfaceToSurface and FillRect take a RowKernel with its KernelArgs, so one
// rectangle routine can serve many operations. Kernels() chooses the table to take such a kernel
// from: the one at vector_ when it is set, the plain one otherwise. The product and saturation
// tables are the state behind the blends, and Product() and Saturate() read single entries without
// a range check.
class CGraphImplement : public common::NotifyRefCounter<IGraph> {
public:
    CGraphImplement();

    void OnCountChanged(int32_t count) override;

    void EnableFastPath(bool enable) override;
    bool IsFastPathEnabled() const { return fast_path_; }

    void CopyColour(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                    int height) override;
    void CopyAlpha(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                   int height) override;
    void BlendRate(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width, int height,
                   int rate) override;
    void AddColour(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                   int height) override;
    void BlendAlpha(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                    int height) override;
    // The blend_colour_by_alpha kernel takes just the alpha byte from src; the colour comes from
    // red, green and blue. These index rows of the product table, so they must lie in 0..255 when
    // they reach the kernel.
    void BlendColourByAlpha(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                            int height, int red, int green, int blue) override;
    void BlendAlphaMax(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                       int height) override;
    void MultiplyColour(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                        int height) override;
    void FillColour(ISurface* dst, int x, int y, int width, int height, int red, int green,
                    int blue) override;
    void FillAlpha(ISurface* dst, int x, int y, int width, int height, int alpha) override;
    void BlendFillColour(ISurface* dst, int x, int y, int width, int height, int red, int green, int blue,
                         int rate) override;
    void StretchColour(ISurface* dst, int x, int y, int width, int height, ISurface* src, float src_x,
                       float src_y, float src_width, float src_height) override;
    void AreaScaleColour(ISurface* dst, int x, int y, int width, int height, ISurface* src, int src_x,
                         int src_y, int src_width, int src_height) override;
    void AreaScale(ISurface* dst, int x, int y, int width, int height, ISurface* src, int src_x, int src_y,
                   int src_width, int src_height) override;
    void MirrorColourH(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                       int height) override;
    void MirrorColourV(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                       int height) override;
    void MirrorAlphaH(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                      int height) override;
    void MirrorAlphaV(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                      int height) override;
    void BlurHorizontal(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                        int height, int radius) override;
    void BlurVertical(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width, int height,
                      int radius) override;
    void Copy(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
              int height) override;
    void CopyAlpha2(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                    int height) override;
    void Fill(ISurface* dst, int x, int y, int width, int height, int red, int green, int blue,
              int alpha) override;
    void Stretch(ISurface* dst, int x, int y, int width, int height, ISurface* src, float src_x, float src_y,
                 float src_width, float src_height) override;
    void StretchBilinear(ISurface* dst, float x, float y, float width, float height, ISurface* src,
                         float src_x, float src_y, float src_width, float src_height) override;

    // floor(i * j / 255).
    unsigned char Product(int i, int j) const { return product_[i][j]; }
    // min(k, 255) for 0 <= k <= 510.
    unsigned char Saturate(int k) const { return saturation_[static_cast<std::size_t>(k)]; }

    // True when the processor offers the vector unit of the fast forms.
    static bool ProcessorHasFastPath();

private:
    // Mirror gives the direction and Channels the bytes of each pixel that MirrorRect handles, so
    // one routine covers the combinations.
    enum class Mirror { Horizontal, Vertical };
    enum class Channels { Colour, Alpha, All };

    // A default KernelArgs has null table pointers, and the plain blends read product and
    // saturation without checking them. Both must therefore be set before such a kernel runs, and
    // rate must be in 0..255, because rate and 255 - rate both select table rows.
    KernelArgs Args() const;
    // The kernels of the operations whose fast and plain results are equal.
    const PixelKernels& Kernels() const { return vector_ ? *vector_ : PlainKernels(); }
    // The plain kernels, apart from copy_pixels, go through a row from left to right. If src and
    // dst share a row and dst starts a few pixels further right, they read pixels they have
    // already overwritten.
    void SurfaceToSurface(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width,
                          int height, RowKernel kernel, const KernelArgs& args);
    // Needs no source surface because the fill kernels ignore their src argument; a kernel that
    // reads src does not belong here.
    void FillRect(ISurface* dst, int x, int y, int width, int height, RowKernel kernel,
                  const KernelArgs& args);
    void NearestScale(ISurface* dst, int x, int y, int width, int height, ISurface* src, float src_x,
                      float src_y, float src_width, float src_height, bool whole_pixel);
    void AreaAverage(ISurface* dst, int x, int y, int width, int height, ISurface* src, int src_x, int src_y,
                     int src_width, int src_height, int channel_count);
    void MirrorRect(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width, int height,
                    Mirror mirror, Channels channels);
    void BoxBlur(ISurface* dst, int x, int y, ISurface* src, int src_x, int src_y, int width, int height,
                 int radius, bool horizontal);

    // Indexed [i][j] with both in 0..255. Kernels expect the same values as 256 consecutive rows
    // of 256 bytes. Each entry is rounded down, so two complementary weights can lose one: for 200
    // at rate 128, 100 + 99 gives 199.
    CArray2D<unsigned char> product_;
    // Needs 511 entries, as two bytes add up to at most 510; 200 + 100 reads entry 300 and gives
    // 255. A negative index would turn into a huge one in Saturate()'s cast.
    std::vector<unsigned char> saturation_;
    // Reported by IsFastPathEnabled(). Kernels() does not look at it and decides by vector_ alone,
    // so the two have to be kept in step.
    bool fast_path_ = false;
    // Null selects the plain kernels, so a null result of VectorKernels() can be stored as it is.
    // The tables are constants with static lifetime, and nothing here has to free them.
    const PixelKernels* vector_ = nullptr;
};

}  // namespace graph
