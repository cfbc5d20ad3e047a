// A game's own shaders against ours on one 3-D frame of the game-shader fixtures: a textured mesh, a skinned
// mesh, an instanced mesh (8 instances), a shadow-map pass with the alpha test and a shade-off filter, 150
// draws of each mesh kind a frame.
//   game_shaders.translate_frame_keys: the frame's eight keys made cold, the game's byte code checked,
//     translated and compiled by the driver, against our GLSL of the same keys compiled; best of 5.
//   game_shaders.frame: the frame drawn through the renderer with the translated shaders against ours
//     (glFinish ends each frame); 10 frames of warm-up, 60 timed, best of three alternating rounds.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../common/mesh_params.h"
#include "../common/scratch_folder.h"
#include "../figure.h"
#include "base/file.h"
#include "base/math3d.h"
#include "game_shader_fixtures.h"
#include "graphics/draw_param.h"
#include "graphics/game_shader.h"
#include "graphics/graph_engine.h"
#include "graphics/mesh_renderer.h"
#include "graphics/render_param.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "graphics/transition_type.h"
#include "platform/gpu/offscreen_window.h"
#include "slkpack/slk_writer.h"

namespace {

using benchmesh::Option;
using benchmesh::SBones;
using benchmesh::Seconds;
using graphengined3d11::CMeshRenderer;
using math3d::SMatrix44;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Laid out by DrawMeshes as 10 rows of 15.
constexpr int kDraws = 150;
constexpr int kInstances = 8;
constexpr int kWarmUp = 10;
constexpr int kFrames = 60;

// Describes one mesh kind to the engine. Mode 1 reports a shadow map, mode 2 a shade-off filter
// and 0 neither; the other fields switch texture, skinning and instancing on.
struct SShader final : benchmesh::SPlainShader {
    int mode = 0;
    uint8_t texture = 1, skinning = 0, instancing = 0;
    int GetMode() override { return mode; }
    bool IsShadowMap() override { return mode == 1; }
    bool IsShadeOff() override { return mode == 2; }
    uint8_t GetTexture() override { return texture; }
    uint8_t GetVertexOperation() override { return skinning; }
    uint8_t GetDrawInstancing() override { return instancing; }
};

// Maps the mesh's two bones straight onto the two matrices in the bone list, so its count has to
// match that list.
struct SIndices final : IMatrixIndexList {
    int GetCount() override { return 2; }
    int GetIndex(int index) override { return index; }
};

// One engine on the window with what a frame draws.
class CFrame {
public:
    // Creates the engine first, then all the buffers, textures and targets from it. It stops at
    // the first failure with false and leaves what was already made to the destructor. Meant to be
    // called once per object, since a second call would overwrite the engine pointer.
    bool Start(platform::gpu::OffscreenWindow& window)
    {
        // The engine is given the address of option_, a member, which therefore still exists when
        // the destructor releases the engine.
        engine_ = new graphengined3d11::CGraphEngine(
            common::CSize(kWidth, kHeight), common::CSize(kWidth, kHeight), window.Handle(), 0, &option_,
            false, graphengined3d11::DefaultEngineServices());
        if (!engine_->Initialize()) {
            return false;
        }
        std::vector<viewtrans::SMeshVertex> quad(4);
        for (int i = 0; i < 4; ++i) {
            viewtrans::SMeshVertex& v = quad[static_cast<size_t>(i)];
            v = viewtrans::SMeshVertex{};
            // Bit 0 of the index picks the right side and bit 1 the lower one, so corner 2 is at
            // (-0.05, -0.05) with texture position (0, 1).
            v.x = (i & 1) != 0 ? 0.05f : -0.05f;
            v.y = (i & 2) != 0 ? -0.05f : 0.05f;
            // Lies between the near and far planes of 0.1 and 10 set below.
            v.z = 0.5f;
            v.normal[2] = -1.0f;
            v.colour1 = v.colour2 = 0xFFFFFFFFu;
            v.u = (i & 1) != 0 ? 1.0f : 0.0f;
            v.v = (i & 2) != 0 ? 1.0f : 0.0f;
            // The value-initialised vertex already names bone 0 in its first place, so this makes
            // bones 0 and 1 share it, with weights that add up to 1.
            v.blendIndices[1] = 1;
            v.blendWeights[0] = 0.7f;
            v.blendWeights[1] = 0.3f;
        }
        mesh_.Reset(engine_->CreateVertexBuffer());
        const int declaration[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        // Two triangles over the shared edge 1-2, both wound the same way.
        const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
        indices_.Reset(engine_->CreateIndexBuffer());
        screen_.Reset(engine_->CreateVertexBuffer());
        const int filter[] = {0, 4, 6};
        if (!mesh_->CreateImmutable(4, declaration, 10, quad.data()) ||
            !indices_->CreateImmutable(6, false, indices) || !screen_->CreateDynamic(4, filter, 3, 0)) {
            return false;
        }
        // Only the screen quad is dynamic and filled through a lock; it covers the whole frame in
        // white for the filter pass.
        auto* v = static_cast<viewtrans::STransformedVertex*>(screen_->Lock());
        if (v == nullptr) {
            return false;
        }
        viewtrans::WriteQuadStrip(v, 0, 0, kWidth, kHeight, 0xFFFFFFFFu);
        screen_->Unlock();
        auto* picture = new surfacefactory::CSurface();
        picture->Create(64, 64, surfacefactory::SurfaceKind::ColourAndAlpha);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                uint8_t* p = picture->GetPixelAddress(x, y);
                p[0] = static_cast<uint8_t>(x * 4);
                p[1] = static_cast<uint8_t>(y * 4);
                p[2] = 128;
                // Alpha is 64 in the left half and 255 in the right, on either side of the
                // reference value 128 that the shadow pass sets.
                p[3] = static_cast<uint8_t>(x < 32 ? 64 : 255);
            }
        }
        // From here the smart pointer holds the picture, including on the early returns below.
        common::CInterfacePtr<ISurface> surface(picture);
        texture_.Reset(engine_->CreateTexture());
        target_.Reset(engine_->CreateRenderTarget());
        map_.Reset(engine_->CreateRenderTarget());
        if (!texture_->CreateFromSurface(surface.Get(), false) ||
            !target_->Create(kWidth, kHeight, 1, 1, 0, 1) || !map_->Create(256, 256, 1, 1, 0, 1)) {
            return false;
        }
        render_.SetPlanes(0.1f, 10.0f);
        render_.SetLightValues(std::vector<float>(41, 0.5f));
        // The bones carry different matrices, so that blending them is not the same as using
        // either one alone.
        bones_.matrices = {SMatrix44::Translation(0.01f, 0.0f, 0.0f), SMatrix44::Identity()};
        draw_.SetMatrixLists(&bones_, &boneIndices_, 1);
        return true;
    }

    // The explicit resets are needed because members are destroyed only after this body: without
    // them the buffers and textures would outlive the engine that created them. The engine pointer
    // is still null if Start was never called.
    ~CFrame()
    {
        mesh_.Reset();
        indices_.Reset();
        screen_.Reset();
        texture_.Reset();
        target_.Reset();
        map_.Reset();
        if (engine_ != nullptr) {
            engine_->Release();
        }
    }

    // Draws the quad kDraws times with one shader description, preparing the engine anew for each
    // draw, so the cost of setting up a draw is part of the frame. Zero instances selects the
    // plain indexed draw. Any failure returns at once, before EndShaders.
    bool DrawMeshes(SShader& shader, int instances)
    {
        for (int i = 0; i < kDraws; ++i) {
            // A grid of 15 columns and 10 rows: draw 0 sits at (-1, -1) and draw 149 at about
            // (0.87, 0.8). The row comes from whole-number division.
            const SMatrix44 world = SMatrix44::Translation(static_cast<float>(i % 15) / 7.5f - 1.0f,
                                                           static_cast<float>(i / 15) / 5.0f - 1.0f, 0.0f);
            draw_.SetWorldMatrix(world.m);
            // The list belongs to draw_ and lasts from one draw to the next; without this, the
            // second instanced draw would add its 8 matrices to the 8 already there.
            draw_.ReleaseInstanceMatrices();
            for (int k = 0; k < instances; ++k) {
                // Each instance is shifted 0.02 further than the last, so the eighth lies 0.14
                // from the first.
                const SMatrix44 placed = SMatrix44::Multiply(
                    world, SMatrix44::Translation(0.02f * static_cast<float>(k), 0.0f, 0.0f));
                draw_.AddInstanceMatrix(placed.m);
            }
            if (!engine_->PrepareMeshDraw(&render_, &draw_, &shader) || !texture_->Bind(0, 1, 0, 0) ||
                !mesh_->Bind() || !indices_->Bind()) {
                return false;
            }
            // Both calls draw the same two triangles; the instanced one repeats them once for each
            // matrix added above.
            const bool drawn = instances > 0 ? mesh_->DrawIndexedInstanced(0, 0, 0, 0, 2, instances)
                                             : mesh_->DrawIndexedTriangles(0, 0, 0, 0, 2);
            if (!drawn) {
                return false;
            }
        }
        return engine_->EndShaders();
    }

    // Draws one whole frame: the shadow map, the three mesh kinds into the target, then the filter
    // that reads the target. The chained conditions fix this order and skip the remaining steps
    // after a failure.
    bool Draw()
    {
        SShader mesh;
        SShader skinned;
        skinned.skinning = 1;
        SShader instanced;
        instanced.instancing = 1;
        SShader shadow;
        shadow.mode = 1;
        shadow.texture = 0;
        // The alpha reference is switched on for the shadow pass alone and switched off again
        // before the target is drawn.
        bool ok = engine_->BeginScene() && map_->BeginRender() && engine_->Clear(0xFFFFFFFFu) &&
                  engine_->SetAlphaReference(1, 128) && DrawMeshes(shadow, 0) && map_->EndRender() &&
                  engine_->SetAlphaReference(0, 0) && target_->BeginRender() && engine_->Clear(0xFF000000u) &&
                  DrawMeshes(mesh, 0) && DrawMeshes(skinned, 0) && DrawMeshes(instanced, kInstances) &&
                  target_->EndRender();
        // The target is bound as a texture here, so its own rendering must have ended before.
        ok = ok && engine_->PrepareShadeOff(false, false, 3, true, kWidth, kHeight) &&
             target_->Bind(0, 1, 0, 1) && screen_->Bind() && screen_->DrawTriangleStrip() &&
             engine_->EndShaders();
        // EndScene stands on the left so that it runs even when an earlier step failed.
        ok = engine_->EndScene() && ok;
        // Waits until the GPU is done; otherwise the timer would mostly measure the queueing of
        // commands.
        glFinish();
        return ok;
    }

    // The pointer is only lent: the destructor releases the engine, so it must not be used after
    // the frame object is gone.
    graphengined3d11::CGraphEngine* Engine() const { return engine_; }

private:
    Option option_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    common::CInterfacePtr<IVertexBuffer> mesh_;
    common::CInterfacePtr<IIndexBuffer> indices_;
    common::CInterfacePtr<IVertexBuffer> screen_;
    common::CInterfacePtr<ITexture> texture_;
    common::CInterfacePtr<IRenderTexture> target_;
    common::CInterfacePtr<IRenderTexture> map_;
    lumboengine::CRenderParam render_;
    lumboengine::CDrawParam draw_;
    SBones bones_;
    SIndices boneIndices_;
};

// Seconds per frame, best of the rounds, with the archive there (the game's shaders) or not (ours).
double FrameSeconds(platform::gpu::OffscreenWindow& window, const std::filesystem::path& archive,
                    const std::vector<uint8_t>& bytes, bool game)
{
    // Clears what an earlier call left behind, so a run with our shaders finds no archive. A
    // missing file is not an error.
    std::filesystem::remove(archive);
    if (game) {
        // The temporary stream closes at the end of this statement, so the archive is complete
        // before the engine starts.
        std::ofstream(archive, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CFrame frame;
    if (!frame.Start(window)) {
        return -1.0;
    }
    for (int i = 0; i < kWarmUp; ++i) {
        if (!frame.Draw()) {
            return -1.0;
        }
    }
    // Asked only after the warm-up, when the shaders have been used. It makes sure that the frames
    // timed next run on the intended set, as a silent fallback would compare our shaders with
    // themselves.
    CMeshRenderer* renderer = frame.Engine()->CurrentMeshRenderer();
    if (renderer == nullptr || renderer->ServesTranslatedShader(gameshaders::kMeshPixelKey) != game) {
        std::fprintf(stderr, "bench_game_shaders: the %s shaders do not serve the frame\n",
                     game ? "game's" : "our");
        return -1.0;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        frame.Draw();
    }
    // Failures above return -1, which no measured time can equal.
    return Seconds(start) / kFrames;
}

}  // namespace

int main()
{
    surfacefactory::CreateSurfaceFactory();
    bench::CScratchFolder folder("veyra_bench_game_shaders");
    if (!folder.IsValid()) {
        return 1;
    }
    // The engine's file access is pointed at the scratch folder, in whose Data folder the archive
    // will appear and disappear.
    filesystem::SetBaseFolder(folder.EnginePath());
    std::filesystem::create_directories(folder.HostPath() / "Data");
    const std::vector<gameshaders::SGameShader> shaders = gameshaders::AllGameShaders();
    std::vector<slkpack::SSlkEntry> entries;
    for (const auto& shader : shaders) {
        entries.emplace_back();
        // Each entry is numbered with its shader's key and holds the game's byte code for it.
        slkpack::MakeEntry(static_cast<int32_t>(shader.key), shader.dxbc, 1, entries.back());
    }
    const std::vector<uint8_t> archive = slkpack::WriteArchive(entries);
    platform::gpu::OffscreenWindow window(kWidth, kHeight);

    // The keys cold: nothing cached between rounds but the driver's own (its disk cache is off).
    double translated = 1e9;
    double ours = 1e9;
    {
        // The inner scope releases this engine before FrameSeconds starts others on the same
        // window.
        CFrame frame;
        if (!frame.Start(window)) {
            std::fprintf(stderr, "bench_game_shaders: no OpenGL device\n");
            return 1;
        }
        platform::gpu::IDevice* device = frame.Engine()->Device();
        const int limit = device->GetMaxConstantBufferSize();
        for (int round = 0; round < 5; ++round) {
            auto start = std::chrono::steady_clock::now();
            for (const auto& shader : shaders) {
                std::string glsl;
                std::string reason;
                // A shader that cannot be translated ends the benchmark, since a shorter list
                // would make the translated side look faster.
                if (!graphengined3d11::TranslateGameShader(shader.key, shader.vertex, shader.dxbc, limit,
                                                           glsl, reason)) {
                    std::fprintf(stderr, "bench_game_shaders: %s: %s\n", shader.name.c_str(), reason.c_str());
                    return 1;
                }
                // Each shader is destroyed as soon as it is made, so nothing piles up over the
                // rounds; both loops pay for this equally.
                device->Destroy(shader.vertex ? device->CreateVertexShader(glsl)
                                              : device->CreatePixelShader(glsl));
            }
            translated = std::min(translated, Seconds(start));
            start = std::chrono::steady_clock::now();
            for (const auto& shader : shaders) {
                // Our side only fetches finished GLSL for the same key, so the difference between
                // the two times is mainly checking and translating.
                const std::string glsl = CMeshRenderer::ShaderText(shader.key);
                device->Destroy(shader.vertex ? device->CreateVertexShader(glsl)
                                              : device->CreatePixelShader(glsl));
            }
            ours = std::min(ours, Seconds(start));
        }
    }
    bench::PrintTimeFigure("game_shaders.translate_frame_keys", translated * 1000.0, ours * 1000.0, "-");

    const std::filesystem::path path = folder.HostPath() / "Data" / "Shader.slk";
    double game = 1e9;
    double own = 1e9;
    for (int round = 0; round < 3; ++round) {
        // The two sides alternate within each round, so a slow spell of the machine is less likely
        // to hit just one of them.
        const double g = FrameSeconds(window, path, archive, true);
        const double o = FrameSeconds(window, path, archive, false);
        if (g < 0 || o < 0) {
            std::fprintf(stderr, "bench_game_shaders: a frame failed\n");
            return 1;
        }
        game = std::min(game, g);
        own = std::min(own, o);
    }
    // Up to 1.1 meets the target: 5.5 ms with the game's shaders against 5.0 ms with ours would
    // just do.
    bench::PrintTimeFigure("game_shaders.frame", game * 1000.0, own * 1000.0, "<=1.1");
    surfacefactory::ReleaseSurfaceFactory();
    return 0;
}
