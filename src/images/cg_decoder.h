// The decoder interface every picture format implements for the decoder service.
#pragma once

#include <cstdint>

#include "base/interface.h"
#include "graphics/surface_factory.h"
#include "images/cg_surface.h"

// One object per call. Every operation takes a whole picture file in memory, reads nothing outside
// [data, data + length) and leaves the bytes unchanged.
class ICGDecoder : public IInterface {
public:
    // A new surface with one reference owned by the caller, or null.
    virtual ICGSurface* Decode(const uint8_t* data, int length, ISurfaceFactory* factory) = 0;
    virtual bool GetInfo(const uint8_t* data, int length, int& width, int& height) = 0;

protected:
    ~ICGDecoder() = default;
};
