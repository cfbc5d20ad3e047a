// The surface handed out by an asynchronous CG load: empty until the manager's worker fills it.
#pragma once

#include <string>

#include "base/interface_ptr.h"
#include "graphics/surface.h"

namespace cgmanager {

class CCGManager;

// Every operation reads the loaded surface under the holder's shared lock and answers 0 (null, false)
// while there is none, so a caller may draw from it at any time.
class CThreadSurface : public common::SuicideRefCounter<ISurface> {
public:
    CThreadSurface(CCGManager* manager, std::string name) : m_manager(manager), m_name(std::move(name)) {}

    // The worker's job: loads the CG and keeps a surface it found.
    bool Load();

    uint8_t* GetPixelAddress(int x, int y) override;
    uint8_t* GetAlphaAddress(int x, int y) override;
    int GetWidth() override;
    int GetHeight() override;
    int GetBitsPerPixel() override;
    int GetPitch() override;
    int GetAlphaPitch() override;
    bool HasPixels() override;
    bool HasAlpha() override;

private:
    CCGManager* m_manager;
    std::string m_name;
    common::CInterfacePtr<ISurface> m_surface;
};

}  // namespace cgmanager
