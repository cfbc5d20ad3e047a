/*
 * Forwards surface calls to the inner surface, testing for it each time and answering null, 0 or
 * false without one, so nothing is remembered between calls and SetSurface takes effect at once.
 */
#include "images/cg_surface.h"

namespace decodecg {

// The address belongs to the inner surface, so it must not be used after SetSurface has replaced
// that surface.
uint8_t* CCGSurface::GetPixelAddress(int x, int y)
{
    ISurface* inner = surface_.Get();
    return inner != nullptr ? inner->GetPixelAddress(x, y) : nullptr;
}

uint8_t* CCGSurface::GetAlphaAddress(int x, int y)
{
    ISurface* inner = surface_.Get();
    return inner != nullptr ? inner->GetAlphaAddress(x, y) : nullptr;
}

int CCGSurface::GetWidth()
{
    ISurface* inner = surface_.Get();
    return inner != nullptr ? inner->GetWidth() : 0;
}

int CCGSurface::GetHeight()
{
    ISurface* inner = surface_.Get();
    return inner != nullptr ? inner->GetHeight() : 0;
}

int CCGSurface::GetBitsPerPixel()
{
    ISurface* inner = surface_.Get();
    return inner != nullptr ? inner->GetBitsPerPixel() : 0;
}

int CCGSurface::GetPitch()
{
    ISurface* inner = surface_.Get();
    return inner != nullptr ? inner->GetPitch() : 0;
}

int CCGSurface::GetAlphaPitch()
{
    ISurface* inner = surface_.Get();
    return inner != nullptr ? inner->GetAlphaPitch() : 0;
}

bool CCGSurface::HasPixels()
{
    ISurface* inner = surface_.Get();
    return inner != nullptr && inner->HasPixels();
}

bool CCGSurface::HasAlpha()
{
    ISurface* inner = surface_.Get();
    return inner != nullptr && inner->HasAlpha();
}

// Ignores its argument and the inner surface, which as a plain ISurface has no such slot.
int32_t CCGSurface::Reserved(int32_t)
{
    return 0;
}

}  // namespace decodecg
