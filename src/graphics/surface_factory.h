// The factory every subsystem takes its software surfaces from, and the process-wide instance.
#pragma once

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "graphics/software_surface.h"
#include "graphics/surface.h"

// Each create operation answers a new surface with one reference owned by the caller, or null when the
// arguments are refused: a side below 1 or above surfacefactory::kMaxSurfaceSide, or a bit depth other
// than 32 where one is asked.
class ISurfaceFactory : public IInterface {
public:
    // Colour and alpha.
    virtual ISurface* CreateSurface(int width, int height, int bits_per_pixel) = 0;
    // Colour only.
    virtual ISurface* CreatePixelSurface(int width, int height, int bits_per_pixel) = 0;
    // Alpha only.
    virtual ISurface* CreateAlphaSurface(int width, int height) = 0;

protected:
    ~ISurfaceFactory() = default;
};

// {379EAAEC-3599-4511-8B31-43F3EC8F516D}
inline constexpr common::InterfaceId IID_ISurfaceFactory = {
    0x379EAAEC, 0x3599, 0x4511, {0x8B, 0x31, 0x43, 0xF3, 0xEC, 0x8F, 0x51, 0x6D}};

namespace surfacefactory {

// Holds nothing but its count, so any thread may create surfaces through it.
class CSurfaceFactory : public common::SuicideRefCounter<ISurfaceFactory>, public IOverwriteSurfaceFactory {
public:
    ISurface* CreateSurface(int width, int height, int bits_per_pixel) override;
    ISurface* CreatePixelSurface(int width, int height, int bits_per_pixel) override;
    ISurface* CreateAlphaSurface(int width, int height) override;
    ISurface* CreateSurfaceForOverwrite(int width, int height, SurfaceKind kind) override;
};

// Installs a new process-wide factory in place of any earlier one; always true. Holders taken from an
// earlier factory stay valid until they are released.
bool CreateSurfaceFactory();
// The process-wide factory with a reference of its own; empty before CreateSurfaceFactory and after
// ReleaseSurfaceFactory.
common::CInterfacePtr<ISurfaceFactory> GetSurfaceFactory();
// Drops the process-wide factory at the end of the run and on a reset.
void ReleaseSurfaceFactory();

}  // namespace surfacefactory
