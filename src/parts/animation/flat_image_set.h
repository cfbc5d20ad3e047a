// The pictures one flat layer or particle shows: a single picture or a
// numbered stop-motion sequence, each picture a drawing surface of its own
// whose engine sprite is made visible only while it is the current picture.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/interface_ptr.h"
#include "graphics/surface.h"
#include "parts/core/parts_sprite.h"

namespace partsengine {

class CFlatData;
class CSpriteSurface;
struct SFlatSettings;
struct SPartsDrawState;

class CFlatImageSet {
public:
    explicit CFlatImageSet(const SFlatSettings& settings);
    ~CFlatImageSet();
    CFlatImageSet(const CFlatImageSet&) = delete;
    CFlatImageSet& operator=(const CFlatImageSet&) = delete;

    // Loop mode 3 is the one picture of the name; other modes the name and the
    // numbered pictures after it while they exist; no frames per picture, none.
    void Setup(int32_t framesPerPicture, int32_t loopMode, std::shared_ptr<CFlatData> data,
               const std::string& name);
    void Clear();

    // Shows the picture of the frame with the draw state, hiding the others.
    void Apply(int32_t frame, const SPartsDrawState& state);
    CSpriteSurface* SelectPicture(int32_t frame) const;
    void SetVisible(bool visible);
    // Shown surfaces build their textures; hidden ones keep them released.
    void Show();
    void Hide();
    // Hands the visible pictures to this frame's draw list.
    void AppendToDrawList();
    void CollectSprites(EngineSpriteList& out) const;
    // The picture of the last applied frame, where it was last drawn.
    bool HitTest(int32_t x, int32_t y, bool pixelTest) const;
    // Pictures loaded under exactly this name look their texture up again.
    void ApplyCGNamePair(const std::string& name);

    // A replacement picture before the flat's own.
    common::CInterfacePtr<ISurface> GetTexture(const std::string& name) const;
    // A replaced picture is never a rectangle of an atlas.
    bool GetAtlasRect(const std::string& name, common::CRect& rect) const;

    size_t GetSurfaceCount() const { return m_surfaces.size(); }
    CSpriteSurface& GetSurface(size_t index) { return *m_surfaces[index]; }
    const std::string& GetPictureName(size_t index) const { return m_names[index]; }
    int32_t GetLastFrame() const { return m_lastFrame; }
    bool IsShown() const { return m_shown; }

private:
    void AddPicture(const std::string& name, const common::CInterfacePtr<ISurface>& texture);
    void SetTexture(size_t index, const common::CInterfacePtr<ISurface>& texture);

    std::shared_ptr<CFlatData> m_data;
    const SFlatSettings& m_settings;
    std::vector<std::unique_ptr<CSpriteSurface>> m_surfaces;
    std::vector<std::string> m_names;
    std::vector<std::optional<common::CRect>> m_atlasRects;
    int32_t m_framesPerPicture = 1;
    int32_t m_lastFrame = 0;
    int32_t m_loopMode = 3;
    bool m_shown = false;
};

}  // namespace partsengine
