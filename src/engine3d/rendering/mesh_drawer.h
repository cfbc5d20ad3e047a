// The end of every mesh-like draw of the 3-D renderer: it has the graph engine choose the shader the draw
// and pass describe, fill its constants and binds the draw's textures; the caller then issues the draw call
// with its own buffers.
#pragma once

#include <cstdint>

#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "graphics/draw_param.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/render_param.h"

namespace lumboengine {

// The filter a texture is bound with, lowered to the anisotropy the device has: 0 point, 1 linear, 2-4
// anisotropic with at most 4, 8 and 16 samples.
int LimitTextureFilter(int filter, bool anisotropy, int maxAnisotropy);

class CMeshDrawer final : public IMeshDrawer {
public:
    // Ends any mesh drawing the engine has in progress; the high profile is what the engine's render
    // level 3 allows.
    explicit CMeshDrawer(IGraphEngine* engine);
    ~CMeshDrawer() override;
    CMeshDrawer(const CMeshDrawer&) = delete;
    CMeshDrawer& operator=(const CMeshDrawer&) = delete;

    // The renderer's render level (draws need 2 or 3) and bump setting (0-3).
    void SetRenderSettings(int renderLevel, int bumpSetting);

    bool DrawMesh(IDrawParam& draw, CRenderParam& render) override;
    // One mesh part into a shadow map seen through the light's view and projection: the part's skinning
    // value, world matrix (kept as it is for instanced draws; none keeps it too) and bone lists go into the
    // draw parameters first. A colour texture with alpha is alpha-tested at 192; one without alpha leaves
    // the alpha test as it was.
    bool DrawShadow(CDrawParam& draw, const math3d::SMatrix44& lightView,
                    const math3d::SMatrix44& lightProjection, uint8_t skinning, const float* world,
                    IMatrixList* matrices, IMatrixIndexList* indices);
    // Ends the engine's mesh drawing and switches the alpha test off.
    bool EndDraw() override;

    bool HighProfileAllowed() const { return highProfile_; }

private:
    common::CInterfacePtr<IGraphEngine> engine_;
    bool highProfile_ = false;
    int renderLevel_ = 2;
    int bumpSetting_ = 0;
};

}  // namespace lumboengine
