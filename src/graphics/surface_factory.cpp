/*
 * Builds CSurface objects to order and keeps the process-wide factory. The create methods all end
 * in Make, and those that take a bit depth refuse anything but 32 before allocating. Global holds
 * the single slot that CreateSurfaceFactory fills, GetSurfaceFactory copies and
 * ReleaseSurfaceFactory empties, so a caller must check the pointer it gets.
 */
#include "graphics/surface_factory.h"

#include "graphics/software_surface.h"

namespace surfacefactory {

namespace {

common::CInterfacePtr<ISurfaceFactory>& Global()
{
    static common::CInterfacePtr<ISurfaceFactory> factory;
    return factory;
}

ISurface* Make(int width, int height, SurfaceKind kind, bool overwrite = false)
{
    // The object starts with the one reference the caller will own, so a refused size is undone
    // with Release, not delete.
    auto* surface = new CSurface;
    if (!(overwrite ? surface->CreateForOverwrite(width, height, kind)
                    : surface->Create(width, height, kind))) {
        surface->Release();
        return nullptr;
    }
    return surface;
}

}  // namespace

ISurface* CSurfaceFactory::CreateSurface(int width, int height, int bits_per_pixel)
{
    return bits_per_pixel == 32 ? Make(width, height, SurfaceKind::ColourAndAlpha) : nullptr;
}

ISurface* CSurfaceFactory::CreatePixelSurface(int width, int height, int bits_per_pixel)
{
    return bits_per_pixel == 32 ? Make(width, height, SurfaceKind::ColourOnly) : nullptr;
}

ISurface* CSurfaceFactory::CreateAlphaSurface(int width, int height)
{
    return Make(width, height, SurfaceKind::AlphaOnly);
}

ISurface* CSurfaceFactory::CreateSurfaceForOverwrite(int width, int height, SurfaceKind kind)
{
    return Make(width, height, kind, true);
}

bool CreateSurfaceFactory()
{
    Global().Reset();
    Global().Reset(new CSurfaceFactory);
    return true;
}

common::CInterfacePtr<ISurfaceFactory> GetSurfaceFactory()
{
    return Global();
}

void ReleaseSurfaceFactory()
{
    Global().Reset();
}

}  // namespace surfacefactory
