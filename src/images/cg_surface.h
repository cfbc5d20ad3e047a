// A decoded picture: a factory surface with the origin its file gave it.
#pragma once

#include <cstdint>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "graphics/surface.h"

class ICGSurface : public ISurface {
public:
    // Kept for plug-ins built against the slot layout; answers 0.
    virtual int32_t Reserved(int32_t value) = 0;
    virtual int32_t GetOriginX() = 0;
    virtual int32_t GetOriginY() = 0;

protected:
    ~ICGSurface() = default;
};

namespace decodecg {

// Forwards every surface operation to the inner surface. Until a decoder gives it one, it answers
// null addresses and zero sizes, so a half-made result can never be drawn from.
class CCGSurface : public common::SuicideRefCounter<ICGSurface> {
public:
    CCGSurface() = default;

    // Adopts the caller's reference.
    void SetSurface(ISurface* surface) { surface_.Reset(surface); }
    // The inner surface, without a reference of the caller's.
    ISurface* GetSurface() const { return surface_.Get(); }
    void SetOrigin(int32_t x, int32_t y)
    {
        origin_x_ = x;
        origin_y_ = y;
    }

    uint8_t* GetPixelAddress(int x, int y) override;
    uint8_t* GetAlphaAddress(int x, int y) override;
    int GetWidth() override;
    int GetHeight() override;
    int GetBitsPerPixel() override;
    int GetPitch() override;
    int GetAlphaPitch() override;
    bool HasPixels() override;
    bool HasAlpha() override;

    int32_t Reserved(int32_t value) override;
    int32_t GetOriginX() override { return origin_x_; }
    int32_t GetOriginY() override { return origin_y_; }

private:
    common::CInterfacePtr<ISurface> surface_;
    int32_t origin_x_ = 0;
    int32_t origin_y_ = 0;
};

}  // namespace decodecg
