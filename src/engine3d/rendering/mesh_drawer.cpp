/*
 * Turns a draw and its pass into engine state: a shader parameter block is filled on the stack,
 * the engine prepares the mesh draw from it, and textures go to fixed stages. The shadow path
 * shares only the engine with the colour path and builds its own pass parameters from the light's
 * matrices. Success means the caller can issue its draw call next. A shadow draw may leave the
 * alpha test on, so EndDraw has to follow the last part.
 */
#include "engine3d/rendering/mesh_drawer.h"

#include "graphics/mesh_shader_param.h"

namespace lumboengine {

namespace {

// Alpha below this is cut from shadow maps of textures with alpha.
constexpr int kShadowAlphaReference = 192;

}  // namespace

// Values outside 2 to 4 pass through unchanged. A request of 4 on a device with a maximum of 8
// misses the 16-sample case and returns 3; with a maximum of 4 it returns 2, and with 2 it returns
// 1.
int LimitTextureFilter(int filter, bool anisotropy, int maxAnisotropy)
{
    if (filter < 2 || filter > 4) {
        return filter;
    }
    if (!anisotropy) {
        return 1;
    }
    if (filter == 4 && maxAnisotropy >= 16) {
        return 4;
    }
    if (filter >= 3) {
        return maxAnisotropy >= 8 ? 3 : maxAnisotropy >= 4 ? 2 : 1;
    }
    return maxAnisotropy >= 4 ? 2 : 1;
}

CMeshDrawer::CMeshDrawer(IGraphEngine* engine) : engine_(common::CInterfacePtr<IGraphEngine>::Share(engine))
{
    // Without an engine the high profile stays false and the draws answer false.
    if (engine_) {
        // Slot 37: render level 3 and the high shader profile.
        highProfile_ = engine_->CanResample();
        engine_->EndShaders();
    }
}

CMeshDrawer::~CMeshDrawer()
{
    if (engine_) {
        engine_->EndShaders();
    }
}

void CMeshDrawer::SetRenderSettings(int renderLevel, int bumpSetting)
{
    renderLevel_ = renderLevel;
    bumpSetting_ = bumpSetting;
}

bool CMeshDrawer::DrawMesh(IDrawParam& draw, CRenderParam& render)
{
    IGraphEngine* engine = engine_.Get();
    CShaderParam shader;
    if (engine == nullptr || !shader.Setup(draw, render, renderLevel_, bumpSetting_, highProfile_) ||
        !engine->PrepareMeshDraw(&render, &draw, &shader)) {
        return false;
    }
    const int filter = LimitTextureFilter(render.GetTextureFilter(), engine->SupportsAnisotropy(),
                                          engine->GetMaxAnisotropy());
    const struct {
        ITexture* texture;
        uint8_t clamp;
    } stages[] = {{draw.GetTexture(), draw.GetTextureClamp()},
                  {draw.GetSubTexture(), draw.GetSubTextureClamp()},
                  {draw.GetNormalTexture(), draw.GetNormalClamp()},
                  {draw.GetLappingTexture(), draw.GetLappingClamp()},
                  {draw.GetLappingNormalTexture(), draw.GetLappingNormalClamp()}};
    // The array index is the stage number, so the order of the entries above must match what the
    // shaders sample. An absent texture leaves its stage as it was.
    for (int stage = 0; stage < 5; ++stage) {
        if (stages[stage].texture != nullptr &&
            !stages[stage].texture->Bind(stage, filter, 0, stages[stage].clamp)) {
            return false;
        }
    }
    // Soft fog needs the scene's depth at stage 6, so a missing Z map fails the draw.
    if (shader.GetSoftFogEdge() != 0) {
        IRenderTexture* zMap = render.GetZMapTexture();
        if (zMap == nullptr || !zMap->Bind(6, 0, 0, 1)) {
            return false;
        }
    }
    return true;
}

bool CMeshDrawer::DrawShadow(CDrawParam& draw, const math3d::SMatrix44& lightView,
                             const math3d::SMatrix44& lightProjection, uint8_t skinning, const float* world,
                             IMatrixList* matrices, IMatrixIndexList* indices)
{
    IGraphEngine* engine = engine_.Get();
    if (engine == nullptr) {
        return false;
    }
    draw.SetMatrixLists(matrices, indices, skinning);
    if (world != nullptr && draw.GetInstanceCount() == 0) {
        draw.SetWorldMatrix(world);
    }
    CRenderParam render;
    render.SetViewMatrix(lightView);
    render.SetProjectionMatrix(lightProjection);
    CShaderParam shader;
    // The skinning is read back from the draw, so SetMatrixLists has to run before this.
    shader.SetupShadowMap(draw.GetSkinning(), draw.GetInstanceCount() > 0);
    ITexture* texture = draw.GetTexture();
    if (texture == nullptr) {
        engine->SetAlphaReference(0, kShadowAlphaReference);
    } else if (texture->HasAlpha()) {
        engine->SetAlphaReference(1, kShadowAlphaReference);
        if (!texture->Bind(0, 0, 0, draw.GetTextureClamp())) {
            return false;
        }
    }
    return engine->PrepareMeshDraw(&render, &draw, &shader);
}

bool CMeshDrawer::EndDraw()
{
    IGraphEngine* engine = engine_.Get();
    if (engine == nullptr) {
        return false;
    }
    // The result is kept so that the alpha test is reset even when ending the shaders fails.
    const bool ended = engine->EndShaders();
    engine->SetAlphaReference(0, 0);
    return ended;
}

}  // namespace lumboengine
