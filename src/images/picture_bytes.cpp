/*
 * Turns a SurfaceVariant into the matching factory call and wraps the finished surface for the
 * caller. Failure travels as null: a size below 1 gives no surface, and wrapping null gives null
 * again, so a caller may chain the two and test just the last result.
 */
#include "images/picture_bytes.h"

#include "graphics/software_surface.h"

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
    // Reached only by a value outside the three enumerators.
    return nullptr;
}

ISurface* MakeFactorySurfaceForOverwrite(ISurfaceFactory& factory, int width, int height,
                                         SurfaceVariant variant)
{
    // Asks at run time whether this factory also offers the overwrite interface; the cast gives
    // null if it does not.
    auto* overwriting = dynamic_cast<surfacefactory::IOverwriteSurfaceFactory*>(&factory);
    if (overwriting == nullptr) {
        return MakeFactorySurface(factory, width, height, variant);
    }
    // Repeated here because this branch bypasses MakeFactorySurface and its size check.
    if (width < 1 || height < 1) {
        return nullptr;
    }
    surfacefactory::SurfaceKind kind = surfacefactory::SurfaceKind::ColourAndAlpha;
    if (variant == SurfaceVariant::ColourOnly) {
        kind = surfacefactory::SurfaceKind::ColourOnly;
    } else if (variant == SurfaceVariant::AlphaOnly) {
        kind = surfacefactory::SurfaceKind::AlphaOnly;
    }
    return overwriting->CreateSurfaceForOverwrite(width, height, kind);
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
