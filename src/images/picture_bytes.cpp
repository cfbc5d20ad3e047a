#include "images/picture_bytes.h"

namespace decodecg {

ISurface* MakeFactorySurface(ISurfaceFactory& factory, int width, int height, SurfaceVariant variant)
{
    if (width < 1 || height < 1) {
        return nullptr;
    }
    switch (variant) {
        case SurfaceVariant::ColourAndAlpha:
            return factory.CreateSurface(width, height, 32);
        case SurfaceVariant::ColourOnly:
            return factory.CreatePixelSurface(width, height, 32);
        case SurfaceVariant::AlphaOnly:
            return factory.CreateAlphaSurface(width, height);
    }
    return nullptr;
}

ICGSurface* WrapSurface(ISurface* surface)
{
    if (surface == nullptr) {
        return nullptr;
    }
    auto* result = new CCGSurface;
    result->SetSurface(surface);
    return result;
}

}  // namespace decodecg
