/*
 * Stands in for a surface that is loaded later: Load asks the manager for it by name, and the
 * other methods forward to it once it is there. Until then they give neutral answers, so a caller
 * needs no separate test for readiness.
 */
#include "images/thread_surface.h"

#include "images/cg_manager.h"

namespace cgmanager {

// On failure the proxy simply stays empty, and its queries go on answering as before the load.
bool CThreadSurface::Load()
{
    common::CInterfacePtr<ISurface> surface = m_manager->LoadSurface(m_name);
    if (!surface) {
        return false;
    }
    m_surface = surface.Get();
    return true;
}

// The loaded surface is set once and only released with the proxy, so the borrowed pointer stays
// valid for the call after the shared lock is gone.
uint8_t* CThreadSurface::GetPixelAddress(int x, int y)
{
    // Taken once into a local, so the test and the call see the same surface even if the worker
    // stores one in between.
    ISurface* surface = m_surface.Get();
    return surface != nullptr ? surface->GetPixelAddress(x, y) : nullptr;
}

uint8_t* CThreadSurface::GetAlphaAddress(int x, int y)
{
    ISurface* surface = m_surface.Get();
    return surface != nullptr ? surface->GetAlphaAddress(x, y) : nullptr;
}

int CThreadSurface::GetWidth()
{
    ISurface* surface = m_surface.Get();
    return surface != nullptr ? surface->GetWidth() : 0;
}

int CThreadSurface::GetHeight()
{
    ISurface* surface = m_surface.Get();
    return surface != nullptr ? surface->GetHeight() : 0;
}

int CThreadSurface::GetBitsPerPixel()
{
    ISurface* surface = m_surface.Get();
    return surface != nullptr ? surface->GetBitsPerPixel() : 0;
}

int CThreadSurface::GetPitch()
{
    ISurface* surface = m_surface.Get();
    return surface != nullptr ? surface->GetPitch() : 0;
}

int CThreadSurface::GetAlphaPitch()
{
    ISurface* surface = m_surface.Get();
    return surface != nullptr ? surface->GetAlphaPitch() : 0;
}

bool CThreadSurface::HasPixels()
{
    ISurface* surface = m_surface.Get();
    // False has two meanings here: nothing is loaded yet, or the loaded surface has no pixels.
    return surface != nullptr && surface->HasPixels();
}

bool CThreadSurface::HasAlpha()
{
    ISurface* surface = m_surface.Get();
    return surface != nullptr && surface->HasAlpha();
}

}  // namespace cgmanager
