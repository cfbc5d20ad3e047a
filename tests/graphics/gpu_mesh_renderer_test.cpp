// The mesh renderer on a real OpenGL context: every permutation the 3-D renderer can ask for compiles and
// links, and the drawn pixels of each option, of the shadow-map path and of the filter passes equal the C++
// reference of the shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/math3d.h"
#include "cgconv/picture_writers.h"
#include "gpu_mesh_fixture.h"
#include "graphics/graph_engine.h"
#include "graphics/mesh_renderer.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "graphics/transition_type.h"
#include "mesh_shading_reference.h"
#include "mesh_test_support.h"
#include "support/gpu_engine_fixture.h"
#include "support/output_path.h"

namespace {

using graphengined3d11::CMeshRenderer;
using math3d::SMatrix44;
using meshref::V3;
using meshref::V4;
using meshtest::SDraw;
using meshtest::SParam;
using meshtest::SRender;
using meshtest::SurfaceOf;

// Side of the square view, of the targets and of the pictures compared with them. Several
// gradients below store coordinate * 4 in a byte, which fits up to 63 * 4 = 252, so a larger size
// would wrap them.
constexpr int kSize = 64;

// The tests' pixels, sampled as the shaders sample their textures.
struct SImage : meshtest::SPixels {
    using SPixels::SPixels;
    V4 Texel(int x, int y) const
    {
        // Coordinates outside the picture take the nearest border texel. Linear and the bicubic
        // reference rely on this, because their taps reach past the edges.
        const uint8_t* p = At(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
    // Point sampling with wrapping, as the mesh tests bind their textures.
    V4 Point(float u, float v) const
    {
        // Taking the floor away wraps negative coordinates as well: u = -0.25 becomes 0.75, which
        // is texel 3 of 4. For a tiny negative u the difference can round up to 1.0; the index is
        // then the width, and Texel clamps it to the last column.
        const float fu = u - std::floor(u);
        const float fv = v - std::floor(v);
        return Texel(static_cast<int>(fu * width), static_cast<int>(fv * height));
    }
    // Bilinear sampling, clamped, as the filter passes read their sources.
    V4 Linear(float u, float v) const
    {
        // Texel centres lie at half positions, hence the shift by 0.5. In a picture 4 wide, u =
        // 0.5 gives x = 1.5, an even mix of texels 1 and 2. At u = 0, x is -0.5 and floor gives
        // -1, where a plain cast would give 0; both taps then clamp to texel 0.
        const float x = u * width - 0.5f;
        const float y = v * height - 0.5f;
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const float fx = x - x0;
        const float fy = y - y0;
        const V4 top = Texel(x0, y0) * (1 - fx) + Texel(x0 + 1, y0) * fx;
        const V4 bottom = Texel(x0, y0 + 1) * (1 - fx) + Texel(x0 + 1, y0 + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    }
};

SImage Checker(int w, int h, int cells, std::array<uint8_t, 4> a, std::array<uint8_t, 4> b)
{
    SImage image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Integer division turns a pixel into its cell number, and the parity of column plus
            // row picks the colour. With 4 cells on 4 pixels every pixel is a cell of its own;
            // with 1 cell the whole picture has colour a.
            const bool first = ((x * cells / w) + (y * cells / h)) % 2 == 0;
            std::memcpy(image.At(x, y), (first ? a : b).data(), 4);
        }
    }
    return image;
}

// Vertex colours are 0xAARRGGBB, as every 32-bit colour of the engine.
uint32_t Argb(float r, float g, float b, float a)
{
    // Clamps before scaling, so a value above 1 cannot spill into the neighbouring channel when
    // the bytes are put together. 0.8 gives 204.
    auto byte = [](float v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return byte(b) | byte(g) << 8 | byte(r) << 16 | byte(a) << 24;
}

// The reverse of Argb. The reference starts from the packed value and not from the floats a test
// passed in, so it carries the same rounding to 1/255 as the vertex data.
V4 Unpack(uint32_t c)
{
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f};
}

// One quad of the mesh declaration in the z = depth plane, x and y from -extent to extent, texture corners
// 0-1 from the top left; every corner shares normal, tangent, colour and bones, so each value is affine.
struct SQuad {
    float extent = 1.0f;
    float depth = 0.5f;
    V3 normal{0.0f, 0.0f, -1.0f};
    V3 tangent{1.0f, 0.0f, 0.0f};
    uint32_t colour = 0xFFFFFFFFu;
    int bones[4] = {0, 1, 0, 0};
    float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};

    // Bit 0 of i selects the right side and bit 1 the bottom, giving top left, top right, bottom
    // left, bottom right. The index buffer and the interpolation in MeshReference both depend on
    // this order. Positions have y upwards while v grows downwards, so the top corners have y =
    // +extent and v = 0.
    meshref::SVertexIn Corner(int i) const
    {
        meshref::SVertexIn in;
        const float sx = (i & 1) != 0 ? 1.0f : -1.0f;
        const float sy = (i & 2) != 0 ? -1.0f : 1.0f;
        in.position = {sx * extent, sy * extent, depth};
        in.normal = normal;
        in.tangent = tangent;
        in.colour = Unpack(colour);
        in.uv[0] = in.uv1[0] = (i & 1) != 0 ? 1.0f : 0.0f;
        in.uv[1] = in.uv1[1] = (i & 2) != 0 ? 1.0f : 0.0f;
        std::copy(bones, bones + 4, in.bones);
        std::copy(weights, weights + 4, in.weights);
        return in;
    }
    // Builds the GPU's vertices from Corner, so the drawn quad and the reference cannot drift
    // apart. The memset gives members that are not assigned below a known value. Bone numbers are
    // narrowed to a byte and have to stay below 256.
    std::vector<viewtrans::SMeshVertex> Vertices() const
    {
        std::vector<viewtrans::SMeshVertex> out(4);
        for (int i = 0; i < 4; ++i) {
            const meshref::SVertexIn in = Corner(i);
            viewtrans::SMeshVertex& v = out[static_cast<size_t>(i)];
            std::memset(&v, 0, sizeof(v));
            v.x = in.position.x;
            v.y = in.position.y;
            v.z = in.position.z;
            v.normal[0] = normal.x;
            v.normal[1] = normal.y;
            v.normal[2] = normal.z;
            v.tangent[0] = tangent.x;
            v.tangent[1] = tangent.y;
            v.tangent[2] = tangent.z;
            v.colour1 = v.colour2 = colour;
            v.u = v.u2 = in.uv[0];
            v.v = v.v2 = in.uv[1];
            for (int k = 0; k < 4; ++k) {
                v.blendIndices[k] = static_cast<uint8_t>(bones[k]);
                v.blendWeights[k] = weights[k];
            }
        }
        return out;
    }
};

// Everything one draw needs, used by DrawMesh for the GPU and by MeshReference for the expected
// pixels. The bones, the bone indices and the shadow are held as plain pointers, so the test must
// keep those objects alive until both have run.
struct SScene {
    SParam param;
    SRender render;
    SDraw draw;
    SQuad quad;
    bool alphaTest = false;
    int alphaReference = 0;
    // Textures by stage (nothing bound where empty).
    std::vector<std::pair<int, SImage>> textures;
};

class GpuMeshRendererTest : public meshtest::GpuMeshFixture {
protected:
    // The specular draws build the engine's power table from a surface of the process-wide factory.
    void SetUp() override
    {
        surfacefactory::CreateSurfaceFactory();
        StartEngine(false);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the engine and the objects it made go first, while the surface
        // factory still exists.
        StopEngine();
        surfacefactory::ReleaseSurfaceFactory();
    }

    // `blockLimit` above 0: the device reports that constant block size, as a smaller GPU would.
    void StartEngine(bool development, int blockLimit = 0)
    {
        // Closes a running engine before opening the next, so a test may call this again with
        // other settings. Pointers and render targets obtained from the earlier engine must not be
        // used afterwards.
        StartMeshEngine(kSize, development, blockLimit);
    }

    // Draws the scene's quad (once, or once per instance) into `target` cleared to `clear`.
    bool DrawMesh(SScene& s, IRenderTexture* target, uint32_t clear = 0xFF000000u)
    {
        // textures_ keeps the bound textures alive until the draw is over. Those of the previous
        // draw are dropped only here, when the next one starts.
        textures_.clear();
        auto* vertices = static_cast<viewtrans::SMeshVertex*>(mesh_->Lock());
        if (vertices == nullptr) {
            return false;
        }
        const auto quad = s.quad.Vertices();
        std::copy(quad.begin(), quad.end(), vertices);
        if (!mesh_->Unlock() || !engine_->BeginScene() || !target->BeginRender() || !engine_->Clear(clear) ||
            !engine_->SetAlphaReference(s.alphaTest ? 1 : 0, s.alphaReference)) {
            return false;
        }
        bool ok = engine_->PrepareMeshDraw(&s.render, &s.draw, &s.param);
        for (auto& [stage, image] : s.textures) {
            textures_.push_back(Texture(image));
            ok = ok && textures_.back()->Bind(stage, 0, 0, 0);
        }
        ok = ok && mesh_->Bind() && indices_->Bind();
        // The number of instances, not the instancing option, decides which draw call is used. A
        // scene that sets the option must therefore supply at least one world matrix. The 2 in
        // both calls is the number of triangles, the six indices of the quad.
        const int instances = static_cast<int>(s.draw.instances.size());
        ok = ok && (instances > 0 ? mesh_->DrawIndexedInstanced(0, 0, 0, 0, 2, instances)
                                  : mesh_->DrawIndexedTriangles(0, 0, 0, 0, 2));
        // The closing calls stand to the left of ok, so they run even when an earlier step failed.
        // Written the other way round, a failed draw would leave the shaders, the target and the
        // scene open for the next one.
        ok = engine_->EndShaders() && ok;
        ok = target->EndRender() && ok;
        return engine_->EndScene() && ok;
    }

    SImage Read(IRenderTexture* target)
    {
        // The picture must have the size of the target, so this works only for targets of kSize by
        // kSize.
        SImage image(kSize, kSize);
        ReadInto(target, image);
        return image;
    }

    void WritePng(const std::string& name, const SImage& image)
    {
        const std::filesystem::path dir = testsupport::OutputPath("mesh_pixels");
        std::filesystem::create_directories(dir);
        auto surface = SurfaceOf(image);
        std::vector<uint8_t> bytes;
        if (cgconv::EncodePNG(*surface.Get(), bytes)) {
            std::ofstream((dir / (name + ".png")).string(), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }

    // Each pixel against the reference (nothing: not compared) within 2 per channel; a difference writes
    // the result and the reference as PNG pictures.
    void Compare(const std::string& name, const SImage& result,
                 const std::function<std::optional<V4>(int, int)>& reference, bool alpha = true)
    {
        // Starts as transparent black, and pixels the reference leaves out stay that way in the
        // written picture, which tells them apart from compared ones.
        SImage expected(kSize, kSize);
        int wrong = 0;
        int compared = 0;
        std::string first;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const std::optional<V4> want = reference(x, y);
                if (!want) {
                    continue;
                }
                ++compared;
                const float channels[4] = {want->x, want->y, want->z, want->w};
                bool same = true;
                for (int c = 0; c < 4; ++c) {
                    const int byte =
                        static_cast<int>(std::lround(std::clamp(channels[c], 0.0f, 1.0f) * 255.0f));
                    expected.At(x, y)[c] = static_cast<uint8_t>(byte);
                    // With a tolerance of 2, an expected 128 accepts 126 to 130. When alpha is
                    // false, the fourth channel is still stored for the picture but does not count
                    // as a difference.
                    if ((c < 3 || alpha) && std::abs(byte - result.At(x, y)[c]) > 2) {
                        same = false;
                    }
                }
                // The increment happens for each differing pixel, while the text is put together
                // only for the first, when the count was still 0.
                if (!same && wrong++ == 0) {
                    const uint8_t* got = result.At(x, y);
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) +
                            "): " + std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                            std::to_string(got[2]) + " " + std::to_string(got[3]) + " expected " +
                            std::to_string(expected.At(x, y)[0]) + " " +
                            std::to_string(expected.At(x, y)[1]) + " " +
                            std::to_string(expected.At(x, y)[2]) + " " + std::to_string(expected.At(x, y)[3]);
                }
            }
        }
        // More than 512 of the 4096 pixels must have been compared. Otherwise a reference that
        // left out nearly everything would pass without having checked anything.
        EXPECT_GT(compared, kSize * kSize / 8) << name;
        EXPECT_EQ(wrong, 0) << name << ": " << wrong << " of " << compared << " pixels differ, first "
                            << first;
        if (wrong != 0) {
            WritePng(name + "_result", result);
            WritePng(name + "_expected", expected);
        }
    }

    // The reference of a mesh scene: the quad's corners through the vertex stage, interpolated at pixel
    // centres, through the pixel stage; pixels within 1.5 of an edge are left out.
    std::function<std::optional<V4>(int, int)> MeshReference(SScene& s, std::optional<SImage> shadowMap = {},
                                                             V4 clear = {0, 0, 0, 1})
    {
        // Turns the test's parameters into the options of the C++ shaders. An option the reference
        // is to follow has to be copied here, or the two sides would draw different things.
        meshref::SOptions o;
        o.shadowMode = s.param.shadow;
        o.bumpMode = s.param.bump;
        o.specular = s.param.specular;
        o.fog = s.param.fog;
        o.lightMap = s.param.lightMap;
        o.z = s.param.z;
        o.lighting = s.param.lighting;
        o.texture = s.param.texture;
        o.debug = s.param.debug;
        o.skinning = s.param.vertexOp;
        o.grayscale = s.param.grey;
        o.alphaTest = s.alphaTest;
        // The constants come from the renderer's own static functions, so the comparison is about
        // the shader stages and the way values reach them, not about how those values are chosen.
        // They are held by shared pointer because the returned function outlives this call and may
        // be copied.
        auto scene = std::make_shared<std::vector<float>>(28);
        CMeshRenderer::SceneConstants(s.render, scene->data());
        auto pixel = std::make_shared<std::vector<float>>(52);
        // 0.003921569 is 1/255, so an alpha reference of 192 becomes about 0.753, on the scale of
        // the sampled alpha.
        CMeshRenderer::PixelConstants(s.render, s.draw, s.alphaReference * 0.003921569f,
                                      graphengined3d11::CGraphEngine::kPowerExponent, pixel->data());
        // Per instance (or the draw alone): the corners' vertex outputs.
        struct SRect {
            meshref::SVarying corners[4];
        };
        std::vector<SRect> rects;
        std::vector<float> bones(768 * 4, 0.0f);
        if (s.draw.bones != nullptr) {
            // Slot i of the table is what the vertices' bone numbers address; the index list says
            // which matrix goes into it. Each slot takes 12 floats, three rows of four, transposed
            // from the matrix: row 0 is m[0], m[4], m[8], m[12]. Elements 3, 7, 11 and 15 are not
            // needed. The table has room for 256 slots.
            for (int i = 0; i < s.draw.boneIndices->GetCount(); ++i) {
                const float* m = s.draw.bones->GetMatrix(s.draw.boneIndices->GetIndex(i));
                for (int row = 0; row < 3; ++row) {
                    for (int column = 0; column < 4; ++column) {
                        bones[static_cast<size_t>(i) * 12 + row * 4 + column] = m[column * 4 + row];
                    }
                }
            }
        }
        std::vector<float> draw(96);
        EXPECT_TRUE(CMeshRenderer::DrawConstants(s.render, s.draw, s.param, draw.data()));
        std::vector<const float*> worlds;
        // Without instances the draw's own world matrix is the single entry, so the loop below
        // serves both kinds of draw. With instances the draw's world matrix is not used by the
        // reference.
        if (s.draw.instances.empty()) {
            worlds.push_back(s.draw.world.m);
        } else {
            for (const SMatrix44& m : s.draw.instances) {
                worlds.push_back(m.m);
            }
        }
        for (const float* world : worlds) {
            std::vector<float> block(80);
            EXPECT_TRUE(CMeshRenderer::MatrixBlock(s.render, s.param, world, block.data()));
            SRect rect;
            for (int i = 0; i < 4; ++i) {
                // Each corner goes through the C++ vertex stage with the matrices of its own
                // instance. The last 16 of the 96 draw constants are passed separately, beginning
                // at offset 80.
                rect.corners[i] = meshref::Vertex(o, s.quad.Corner(i), scene->data(), block.data(),
                                                  draw.data() + 80, bones.data());
            }
            rects.push_back(rect);
        }
        std::vector<std::pair<int, SImage>> textures = s.textures;
        // The pictures are captured by copy, so the function stays valid after the scene changes.
        // Stage 5 belongs to the shadow map when one is given. A stage without a picture reads
        // opaque black, which is what OpenGL returns for an incomplete texture.
        auto sampler = [textures, shadowMap](int stage, float u, float v) -> V4 {
            if (stage == 5 && shadowMap) {
                return shadowMap->Point(u, v);
            }
            for (const auto& [st, image] : textures) {
                if (st == stage) {
                    return image.Point(u, v);
                }
            }
            return {0, 0, 0, 1};
        };
        return [=](int x, int y) -> std::optional<V4> {
            // Pixel centre to clip space: column 0 gives 0.5 / 32 - 1 = -0.984. Rows count
            // downwards while clip y grows upwards, so y is mirrored.
            const float nx = (x + 0.5f) / (kSize / 2.0f) - 1.0f;
            const float ny = 1.0f - (y + 0.5f) / (kSize / 2.0f);
            // The first rectangle that contains the pixel decides its colour, without a depth
            // comparison. Scenes with several instances must therefore keep them from overlapping.
            for (const SRect& r : rects) {
                const float x0 = r.corners[0].clip.x / r.corners[0].clip.w;
                const float x1 = r.corners[1].clip.x / r.corners[1].clip.w;
                const float y0 = r.corners[0].clip.y / r.corners[0].clip.w;
                const float y1 = r.corners[2].clip.y / r.corners[2].clip.w;
                // One pixel is 2 / 64 of clip space, so 1.5 pixels are 0.046875. Inside this band,
                // on either side of an edge, rasterisation may go either way and the pixel is not
                // compared.
                const float margin = 1.5f * 2.0f / kSize;
                const float lx = std::min(x0, x1), hx = std::max(x0, x1), ly = std::min(y0, y1),
                            hy = std::max(y0, y1);
                if (nx > lx - margin && nx < hx + margin && ny > ly - margin && ny < hy + margin) {
                    if (nx < lx + margin || nx > hx - margin || ny < ly + margin || ny > hy - margin) {
                        return std::nullopt;
                    }
                    // Position within the rectangle, 0 to 1 from corner 0 towards corners 1 and 2.
                    // Plain interpolation on the screen equals the GPU's only while the corners
                    // share one clip w and the quad stays an upright rectangle. A scene with a
                    // rotated or perspective quad would need more than this.
                    const float sx = (nx - x0) / (x1 - x0);
                    const float sy = (ny - y0) / (y1 - y0);
                    const meshref::SVarying top = r.corners[0].Lerp(r.corners[1], sx);
                    const meshref::SVarying bottom = r.corners[2].Lerp(r.corners[3], sx);
                    bool discarded = false;
                    const V4 colour =
                        meshref::Pixel(o, top.Lerp(bottom, sy), pixel->data(), sampler, discarded);
                    // A discarded pixel keeps what the target was cleared to, so the clear
                    // argument has to match the colour given to DrawMesh. Both default to opaque
                    // black.
                    return discarded ? clear : colour;
                }
            }
            return clear;
        };
    }

    void CheckMesh(const std::string& name, SScene& s)
    {
        ASSERT_TRUE(DrawMesh(s, target_.Get())) << name;
        // Mesh scenes are compared by colour only; their alpha is left out.
        Compare(name, Read(target_.Get()), MeshReference(s), false);
    }
};

// The 3-D renderer's rules between the options, as its shader description applies them.
void ApplyRules(SParam& p)
{
    // The rules run in a fixed order because later ones read what earlier ones have cleared. With
    // sky, texture and light map set, this rule removes the texture, and only then does the last
    // rule see that the light map has nothing to lie on. Moving the two final rules up would leave
    // such options behind.
    if (p.sky) {
        p.lighting = p.texture = p.vertexOp = p.env = p.edge = 0;
    }
    if (p.softFog) {
        p.bump = 0;
    }
    if (p.edge) {
        p.lighting = p.texture = 0;
    }
    if (p.z) {
        p.lighting = p.texture = 0;
        p.debug = 0;
    }
    if (p.debug == 2) {
        p.bump = p.fog = p.texture = p.env = p.specular = p.softFog = p.edge = 0;
    }
    if (p.debug == 3 || p.debug == 4) {
        p.fog = p.lightMap = p.env = p.specular = p.softFog = p.edge = 0;
    }
    // Together with the next rule this means that bump mapping needs both lighting and texture, so
    // it cannot survive in a pair that sets only one of them.
    if (!p.lighting) {
        p.fog = p.specular = 0;
        p.bump = 0;
    }
    if (!p.texture) {
        p.lightMap = 0;
        p.lapping = 0;
        p.env = 0;
        p.bump = 0;
    }
}

using Setter = void (*)(SParam&);
// The table is built once and shared by the callers. Settings of the same field, such as the
// lapping values, are separate entries; in a pair of them the later setter overwrites the earlier
// one.
const std::vector<std::pair<const char*, Setter>>& Options()
{
    static const std::vector<std::pair<const char*, Setter>> options = {
        {"z", [](SParam& p) { p.z = 1; }},
        {"texture", [](SParam& p) { p.texture = 1; }},
        {"lapping 1", [](SParam& p) { p.lapping = 1; }},
        {"lapping 2", [](SParam& p) { p.lapping = 2; }},
        {"lapping 3", [](SParam& p) { p.lapping = 3; }},
        {"lighting", [](SParam& p) { p.lighting = 1; }},
        {"environment map", [](SParam& p) { p.env = 1; }},
        {"display 1", [](SParam& p) { p.debug = 1; }},
        {"display 2", [](SParam& p) { p.debug = 2; }},
        {"display 3", [](SParam& p) { p.debug = 3; }},
        {"display 4", [](SParam& p) { p.debug = 4; }},
        {"light map", [](SParam& p) { p.lightMap = 1; }},
        {"fog", [](SParam& p) { p.fog = 1; }},
        {"skinning", [](SParam& p) { p.vertexOp = 1; }},
        {"sky dome", [](SParam& p) { p.sky = 1; }},
        {"soft fog edge", [](SParam& p) { p.softFog = 1; }},
        {"bump 1", [](SParam& p) { p.bump = 1; }},
        {"bump 2", [](SParam& p) { p.bump = 2; }},
        {"bump 3", [](SParam& p) { p.bump = 3; }},
        {"billboard", [](SParam& p) { p.zOffset = 1; }},
        {"shadow", [](SParam& p) { p.shadow = 1; }},
        {"grayscale", [](SParam& p) { p.grey = 1; }},
        {"specular", [](SParam& p) { p.specular = 1; }},
        {"edge", [](SParam& p) { p.edge = 1; }},
        {"instancing", [](SParam& p) { p.instancing = 1; }},
    };
    return options;
}

// Each option alone, and each pair whose two options both survive the rules; keys made once.
std::vector<std::pair<std::string, SParam>> Permutations()
{
    std::vector<std::pair<std::string, SParam>> out;
    std::set<std::pair<uint32_t, uint32_t>> seen;
    auto add = [&](const std::string& name, SParam p, bool rules) {
        if (rules) {
            ApplyRules(p);
        }
        // insert reports whether the key pair is new, so parameters that lead to the same two
        // shaders are kept once, under the first name found. The false leaves the alpha test out
        // of the pixel key; the caller varies it separately.
        if (seen.insert({CMeshRenderer::VertexShaderKey(p), CMeshRenderer::PixelShaderKey(p, false)})
                .second) {
            out.emplace_back(name, p);
        }
    };
    const auto& options = Options();
    for (const auto& [name, set] : options) {
        SParam p;
        set(p);
        // Options on their own are added without the rules, so fog without lighting is compiled as
        // well, though ApplyRules would clear it.
        add(name, p, false);
    }
    for (size_t i = 0; i < options.size(); ++i) {
        for (size_t j = i + 1; j < options.size(); ++j) {
            SParam a;
            options[i].second(a);
            SParam both = a;
            options[j].second(both);
            SParam ruled = both;
            ApplyRules(ruled);
            SParam b;
            options[j].second(b);
            // Both still set after the rules (compared through their keys' bits).
            const uint32_t keyA = CMeshRenderer::VertexShaderKey(a) | CMeshRenderer::PixelShaderKey(a, false);
            const uint32_t keyB = CMeshRenderer::VertexShaderKey(b) | CMeshRenderer::PixelShaderKey(b, false);
            const uint32_t keyRuled =
                CMeshRenderer::VertexShaderKey(ruled) | CMeshRenderer::PixelShaderKey(ruled, false);
            // A pair is kept when the ruled key still contains the bits of both options. Lighting
            // + fog passes the rules unchanged. Fog + texture does not: without lighting the fog
            // is cleared, its bits go missing and the pair is dropped, since it would only repeat
            // the texture alone.
            if ((keyRuled & keyA) == keyA && (keyRuled & keyB) == keyB) {
                add(std::string(options[i].first) + " + " + options[j].first, ruled, false);
            }
        }
    }
    return out;
}

void CompileEveryPermutation(GpuMeshRendererTest& test, graphengined3d11::CGraphEngine* engine,
                             const std::function<bool(SScene&)>& draw, bool withPairs = true)
{
    int drawn = 0;
    for (auto [name, param] : Permutations()) {
        // Pairs are recognised by the " + " that Permutations puts into their names. An option
        // whose own name contained it would be taken for a pair.
        if (!withPairs && name.find(" + ") != std::string::npos) {
            continue;
        }
        SScene s;
        s.param = param;
        s.render.farPlane = 1.0f;
        // The shadow, bones and bone indices are supplied whether or not the option reads them, so
        // one scene suits each permutation. They are locals of this iteration, and the scene
        // pointing at them is drawn before it ends.
        meshtest::SShadow shadow;
        s.render.shadow = &shadow;
        meshtest::SMatrixList bones;
        bones.matrices = {SMatrix44::Identity(), SMatrix44::Identity()};
        meshtest::SIndexList indices;
        indices.indices = {0, 1};
        s.draw.bones = &bones;
        s.draw.boneIndices = &indices;
        if (param.instancing) {
            s.draw.instances = {SMatrix44::Identity()};
        }
        // The alpha test changes only the pixel key: each option alone is drawn with it too.
        const bool single = name.find(" + ") == std::string::npos;
        for (bool alphaTest : {false, true}) {
            if (alphaTest && !single) {
                continue;
            }
            s.alphaTest = alphaTest;
            // EXPECT and not ASSERT, so one permutation that fails to build does not hide the
            // others.
            EXPECT_TRUE(draw(s)) << name << (alphaTest ? " with the alpha test" : "");
            ++drawn;
        }
    }
    static_cast<void>(test);
    static_cast<void>(engine);
    // Guards against a list that has shrunk unnoticed. Without pairs the 25 options have to give
    // more than 25 draws, which the second round with the alpha test provides.
    EXPECT_GT(drawn, withPairs ? 100 : static_cast<int>(Options().size()));
}

TEST_F(GpuMeshRendererTest, EveryOptionAndAllowedPairCompilesAndLinks)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    CompileEveryPermutation(*this, engine_, [this](SScene& s) { return DrawMesh(s, target_.Get()); });
}

TEST_F(GpuMeshRendererTest, TheDevelopmentFolderCompilesEveryOptionToo)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // The folder is written before the engine starts in development mode, so that its files are in
    // place when the first shader is compiled.
    meshtest::GameFolder folder;
    folder.WriteShaderFolder("from the development folder");
    StartEngine(true);
    // StartEngine is a helper, and a skip or a fatal failure inside it leaves only the helper.
    // Without this check the test would carry on with an engine that was not opened.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // The folder holds the built-in texts with a comment added, so every option alone shows that the
    // folder's files are what gets compiled; the pairs compile the same texts as in the test above.
    CompileEveryPermutation(
        *this, engine_, [this](SScene& s) { return DrawMesh(s, target_.Get()); }, false);
}

// ---- pixels per option

SScene LitScene()
{
    SScene s;
    s.param.lighting = 1;
    s.render.farPlane = 1.0f;
    s.render.camera[2] = -2.0f;
    // Light from the front and a little from the right; three colours; a mild filmic curve.
    s.render.lights[8] = -0.3f;
    s.render.lights[9] = 0.0f;
    s.render.lights[10] = 1.0f;
    const float curve[8] = {1.2f, 4.0f, 0.22f, 0.3f, 0.1f, 0.2f, 0.01f, 0.3f};
    // The lights array is filled by position: the curve in 0 to 7, the direction in 8 to 10 and
    // three RGB colours in 11 to 19. The fog case later writes 27 to 29 on top of this.
    std::copy(curve, curve + 8, s.render.lights);
    const float colours[9] = {0.9f, 0.8f, 0.6f, 0.1f, 0.2f, 0.3f, 0.15f, 0.15f, 0.2f};
    std::copy(colours, colours + 9, s.render.lights + 11);
    // Of unit length, 0.36 + 0.64 = 1, and leaning to the right. The light is therefore not square
    // on to the surface, and a wrong sign in the x direction would change the brightness.
    s.quad.normal = {0.6f, 0.0f, -0.8f};
    s.quad.colour = Argb(0.8f, 0.7f, 0.6f, 1.0f);
    return s;
}

TEST_F(GpuMeshRendererTest, EachOptionDrawsAsTheReference)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // Four texels over 64 pixels make blocks of 16, and pixel centres never fall on a block's
    // border. Point sampling thus picks the same texel on the GPU and in the reference.
    const SImage checker = Checker(4, 4, 4, {200, 40, 30, 255}, {20, 90, 220, 255});
    const SImage lightMap = Checker(2, 2, 2, {255, 128, 64, 255}, {64, 255, 128, 255});
    meshtest::SMatrixList bones;
    // The index list swaps the two matrices on purpose: slot 0 is the translation and slot 1 the
    // scaling. With weights 0.75 and 0.25 the corner (1, 1) moves to x = 0.75 * 1.2 + 0.25 * 0.5 =
    // 1.025 and y = 0.75 * 0.9 + 0.25 * 0.8 = 0.875. Ignoring the list would give another
    // rectangle.
    bones.matrices = {SMatrix44::Scaling(0.5f, 0.8f, 1.0f), SMatrix44::Translation(0.2f, -0.1f, 0.0f)};
    meshtest::SIndexList boneIndices;
    boneIndices.indices = {1, 0};

    struct Case {
        const char* name;
        std::function<void(SScene&)> set;
    };
    const Case cases[] = {
        {"unlit_textured",
         [&](SScene& s) {
             s.param.texture = 1;
             s.quad.colour = Argb(1.0f, 0.8f, 0.6f, 1.0f);
             s.draw.colour[1] = 0.5f;
             s.draw.add[2] = 0.1f;
             s.textures = {{0, checker}};
         }},
        {"lit_tone_curve", [&](SScene& s) { s = LitScene(); }},
        {"lit_constant_flag",
         [&](SScene& s) {
             s = LitScene();
             s.draw.constantFlag = 1;
         }},
        {"specular",
         [&](SScene& s) {
             s = LitScene();
             s.param.specular = 1;
             s.draw.specular[0] = s.draw.specular[1] = s.draw.specular[2] = 0.4f;
             s.draw.specularPower = 16.0f;
         }},
        {"skinned",
         [&](SScene& s) {
             s.param.vertexOp = 1;
             s.param.texture = 1;
             s.textures = {{0, checker}};
             s.draw.bones = &bones;
             s.draw.boneIndices = &boneIndices;
             s.quad.bones[0] = 0;
             s.quad.bones[1] = 1;
             s.quad.weights[0] = 0.75f;
             s.quad.weights[1] = 0.25f;
         }},
        {"three_instances",
         [&](SScene& s) {
             s.param.instancing = 1;
             s.quad.extent = 0.25f;
             s.quad.colour = Argb(0.3f, 0.9f, 0.5f, 1.0f);
             // The three squares lie apart, as the reference needs, and the last has a different
             // size, so a matrix applied to the wrong instance shows.
             s.draw.instances = {SMatrix44::Translation(-0.5f, 0.5f, 0.0f),
                                 SMatrix44::Translation(0.5f, 0.0f, 0.0f),
                                 SMatrix44::Multiply(SMatrix44::Scaling(1.5f, 1.5f, 1.0f),
                                                     SMatrix44::Translation(-0.4f, -0.5f, 0.0f))};
         }},
        {"normal_bump",
         [&](SScene& s) {
             s = LitScene();
             s.quad.normal = {0.0f, 0.0f, -1.0f};
             s.param.texture = 1;
             s.param.bump = 1;
             // The base picture is plain white, so a pattern in the result can come only from the
             // normals at stage 2.
             s.textures = {{0, Checker(2, 2, 1, {255, 255, 255, 255}, {255, 255, 255, 255})},
                           {2, Checker(2, 2, 2, {200, 128, 40, 255}, {90, 160, 30, 255})}};
         }},
        {"light_map",
         [&](SScene& s) {
             s.param.texture = 1;
             s.param.lightMap = 1;
             s.textures = {{0, checker}, {1, lightMap}};
         }},
        {"fog",
         [&](SScene& s) {
             s = LitScene();
             s.param.fog = 1;
             s.render.scene2 = 0.2f;
             s.render.lights[27] = 0.5f;
             s.render.lights[28] = 0.6f;
             s.render.lights[29] = 0.9f;
         }},
        {"grayscale",
         [&](SScene& s) {
             s.param.texture = 1;
             s.param.grey = 1;
             s.draw.grey = 0.7f;
             s.textures = {{0, checker}};
         }},
        {"alpha_test_192",
         [&](SScene& s) {
             s.param.texture = 1;
             s.alphaTest = true;
             s.alphaReference = 192;
             // The second colour's alpha is 191, one step below the reference of 192, so a
             // threshold off by a single byte, or one that rejects the wrong side, changes the
             // picture. Rejected pixels show the black of the clear.
             s.textures = {{0, Checker(4, 4, 4, {250, 250, 250, 255}, {10, 200, 10, 191})}};
         }},
        {"depth_only",
         [&](SScene& s) {
             s.param.z = 1;
             s.quad.depth = 0.4f;
             s.render.farPlane = 0.8f;
         }},
        {"display_normals",
         [&](SScene& s) {
             s = LitScene();
             s.param.debug = 1;
         }},
        {"display_texture",
         [&](SScene& s) {
             s = LitScene();
             s.param.texture = 1;
             s.param.debug = 3;
             s.textures = {{0, checker}};
         }},
        {"display_depth",
         [&](SScene& s) {
             s = LitScene();
             s.param.debug = 4;
         }},
    };
    for (const Case& c : cases) {
        SScene s;
        // Set before the case runs, because cases built on LitScene replace the whole scene, and
        // that one brings its own far plane.
        s.render.farPlane = 1.0f;
        c.set(s);
        CheckMesh(c.name, s);
    }
}

// 16 KiB, what every GL 3.3 device holds, reads 51 instance blocks: 64 instances draw as 51 and 13.
TEST_F(GpuMeshRendererTest, InstancesBeyondTheBlockLimitDrawInRunsAsTheReference)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    StartEngine(false, 16384);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // Confirms that the limit reached the device; with a larger one the draw would not be split.
    // An instance's matrices take 80 floats or 320 bytes, and 16384 / 320 leaves 51 whole blocks.
    ASSERT_EQ(engine_->Device()->GetMaxConstantBufferSize(), 16384);
    SScene s;
    s.render.farPlane = 1.0f;
    s.param.instancing = 1;
    s.quad.extent = 0.1f;
    s.quad.colour = Argb(0.9f, 0.6f, 0.2f, 1.0f);
    // An 8 by 8 grid with centres 0.25 apart, which is 8 pixels. Each square is 6.4 pixels wide
    // and keeps 4 by 4 pixels after the edge band is removed. That makes 1024 compared pixels,
    // above the 512 that Compare asks for.
    for (int i = 0; i < CMeshRenderer::kMaxInstances; ++i) {
        s.draw.instances.push_back(SMatrix44::Translation(-0.875f + 0.25f * static_cast<float>(i % 8),
                                                          0.875f - 0.25f * static_cast<float>(i / 8), 0.0f));
    }
    CheckMesh("sixty_four_instances_in_runs", s);
    // Fewer than a run: one draw as before.
    s.draw.instances.resize(40);
    CheckMesh("forty_instances", s);
}

TEST_F(GpuMeshRendererTest, ShadowsFallWhereTheShadowPathDrewItsMap)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // The light looks along +z like the camera: world x and y map straight onto the map.
    common::CInterfacePtr<IRenderTexture> map(engine_->CreateRenderTarget());
    ASSERT_TRUE(map->Create(kSize, kSize, 1, 1, 0, 1));
    SScene caster;
    caster.param.mode = 1;
    caster.quad.extent = 0.5f;
    caster.quad.depth = 0.3f;
    caster.draw.world = SMatrix44::Translation(0.25f, 0.25f, 0.0f);
    // Cleared to white, which reads as depth 1, so places without a caster count as farthest away
    // and throw no shadow.
    ASSERT_TRUE(DrawMesh(caster, map.Get(), 0xFFFFFFFFu));
    const SImage depth = Read(map.Get());
    // The map holds the caster's depth where it stands, 1 elsewhere.
    Compare("shadow_map", depth, [](int x, int y) -> std::optional<V4> {
        const float nx = (x + 0.5f) / 32.0f - 1.0f;
        const float ny = 1.0f - (y + 0.5f) / 32.0f;
        // The caster is a square of half width 0.5 moved by 0.25, so its sides lie at -0.25 and
        // 0.75 on both axes. A band of 0.05, or 1.6 pixels, around those lines is left out.
        const bool edge = std::fabs(nx + 0.25f) < 0.05f || std::fabs(nx - 0.75f) < 0.05f ||
                          std::fabs(ny + 0.25f) < 0.05f || std::fabs(ny - 0.75f) < 0.05f;
        if (edge) {
            return std::nullopt;
        }
        const bool inside = nx > -0.25f && nx < 0.75f && ny > -0.25f && ny < 0.75f;
        return inside ? V4{0.3f, 0.3f, 0.3f, 1.0f} : V4{1.0f, 1.0f, 1.0f, 1.0f};
    });

    SScene s;
    s.param.shadow = 1;
    s.render.farPlane = 1.0f;
    meshtest::SShadow shadow;
    // Takes clip coordinates from -1..1 to texture coordinates from 0..1, with y mirrored because
    // rows run downwards. The point (-1, 1) becomes (0, 0), and the caster's corner (0.75, -0.25)
    // becomes (0.875, 0.625).
    SMatrix44 bias = SMatrix44::Identity();
    bias(0, 0) = 0.5f;
    bias(1, 1) = -0.5f;
    bias(3, 0) = 0.5f;
    bias(3, 1) = 0.5f;
    shadow.matrix = bias;
    s.render.shadow = &shadow;
    s.render.shadowStrength = 0.5f;
    s.draw.shadowStrength = 0.8f;
    s.quad.colour = Argb(0.9f, 0.9f, 0.7f, 1.0f);
    s.textures = {};
    auto mapTexture = common::CInterfacePtr<IRenderTexture>(map);
    textures_.clear();
    // The receiver samples the map at stage 5.
    auto* vertices = static_cast<viewtrans::SMeshVertex*>(mesh_->Lock());
    // The steps of DrawMesh are written out here because the map is a render target, while
    // DrawMesh binds only textures made from pictures.
    ASSERT_NE(vertices, nullptr);
    const auto quad = s.quad.Vertices();
    std::copy(quad.begin(), quad.end(), vertices);
    ASSERT_TRUE(mesh_->Unlock());
    ASSERT_TRUE(engine_->BeginScene());
    ASSERT_TRUE(target_->BeginRender());
    ASSERT_TRUE(engine_->Clear(0xFF000000u));
    ASSERT_TRUE(engine_->PrepareMeshDraw(&s.render, &s.draw, &s.param));
    ASSERT_TRUE(map->Bind(5, 0, 0, 1));
    ASSERT_TRUE(mesh_->Bind() && indices_->Bind() && mesh_->DrawIndexedTriangles(0, 0, 0, 0, 2));
    ASSERT_TRUE(engine_->EndShaders());
    ASSERT_TRUE(target_->EndRender());
    ASSERT_TRUE(engine_->EndScene());
    // The reference samples the map as it was read back, so this comparison judges the receiving
    // shader alone; the map itself was checked above.
    Compare("shadow_receive", Read(target_.Get()), MeshReference(s, depth), false);
}

// The scene's shadow settings as the receiver's shader takes them: the bias it allows between its depth and
// the map's, widened where the light grazes the surface, and the depth from which the map covers the view.
class GpuShadowSettings : public GpuMeshRendererTest {
protected:
    void TearDown() override
    {
        // The map belongs to the engine and has to be released before the base class closes it.
        map_.Reset();
        GpuMeshRendererTest::TearDown();
    }

    // A map holding `depth` everywhere, the light looking along +z like the camera.
    void MakeMap(float depth)
    {
        map_.Reset(engine_->CreateRenderTarget());
        ASSERT_TRUE(map_->Create(kSize, kSize, 1, 1, 0, 1));
        SScene caster;
        caster.param.mode = 1;
        caster.quad.extent = 1.0f;
        caster.quad.depth = depth;
        ASSERT_TRUE(DrawMesh(caster, map_.Get(), 0xFFFFFFFFu));
        // Kept as a picture so that the reference can sample it. Its depth is rounded to bytes:
        // 0.3 comes back as 76 or 77, that is 0.298 or 0.302.
        mapImage_ = Read(map_.Get());
    }

    // A grey receiver darkened by half where it lies in shadow.
    SScene Receiver()
    {
        SScene s;
        s.param.shadow = 1;
        s.render.farPlane = 1.0f;
        SMatrix44 bias = SMatrix44::Identity();
        bias(0, 0) = 0.5f;
        bias(1, 1) = -0.5f;
        bias(3, 0) = 0.5f;
        bias(3, 1) = 0.5f;
        shadow_.matrix = bias;
        // The scene points at the member and does not copy it. Tests can therefore change shadow_
        // after this call and before the draw, and the object outlives the returned scene.
        s.render.shadow = &shadow_;
        s.render.shadowStrength = 1.0f;
        s.draw.shadowStrength = 0.5f;
        s.quad.colour = Argb(0.8f, 0.8f, 0.8f, 1.0f);
        return s;
    }

    // The receiver drawn over the map at stage 5, compared with the reference; the picture.
    SImage DrawReceiver(const std::string& name, SScene& s)
    {
        auto* vertices = static_cast<viewtrans::SMeshVertex*>(mesh_->Lock());
        EXPECT_NE(vertices, nullptr);
        if (vertices == nullptr) {
            // The function returns a picture, so a fatal assertion cannot be used here. A blank
            // picture is returned instead of writing through a null pointer.
            return SImage(kSize, kSize);
        }
        const auto quad = s.quad.Vertices();
        std::copy(quad.begin(), quad.end(), vertices);
        EXPECT_TRUE(mesh_->Unlock());
        EXPECT_TRUE(engine_->BeginScene());
        EXPECT_TRUE(target_->BeginRender());
        EXPECT_TRUE(engine_->Clear(0xFF000000u));
        EXPECT_TRUE(engine_->PrepareMeshDraw(&s.render, &s.draw, &s.param));
        EXPECT_TRUE(map_->Bind(5, 0, 0, 1));
        EXPECT_TRUE(mesh_->Bind() && indices_->Bind() && mesh_->DrawIndexedTriangles(0, 0, 0, 0, 2));
        EXPECT_TRUE(engine_->EndShaders());
        EXPECT_TRUE(target_->EndRender());
        EXPECT_TRUE(engine_->EndScene());
        SImage picture = Read(target_.Get());
        Compare(name, picture, MeshReference(s, mapImage_), false);
        return picture;
    }

    // Whether the receiver is dark at a point of clip space.
    static bool Shadowed(SImage& picture, float nx, float ny)
    {
        // Converts clip space to a pixel, so (0, 0) is pixel (32, 32). nx has to stay below 1 and
        // ny above -1, since the border itself would give index 64. The receiver's grey is 204
        // when lit and about 102 when halved, and 150 separates the two.
        const int x = static_cast<int>((nx + 1.0f) * kSize / 2.0f);
        const int y = static_cast<int>((1.0f - ny) * kSize / 2.0f);
        return picture.At(x, y)[0] < 150;
    }

    common::CInterfacePtr<IRenderTexture> map_;
    SImage mapImage_{kSize, kSize};
    meshtest::SShadow shadow_;
};

// The receiver stands 0.02 behind the map's depth. A bias below that leaves it in shadow, one above lets the
// light through; a light that grazes the receiver widens the bias, one square on leaves it as it is.
TEST_F(GpuShadowSettings, TheBiasAndTheLightsSlopeDecideWhetherTheReceiverIsShadowed)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    MakeMap(0.3f);
    ASSERT_FALSE(HasFatalFailure());
    struct SCase {
        const char* name;
        float bias;
        std::array<float, 3> direction;
        bool shadowed;
    };
    const SCase cases[] = {
        {"bias_below_the_gap", 0.01f, {0.0f, 0.0f, 0.0f}, true},
        {"bias_above_the_gap", 0.03f, {0.0f, 0.0f, 0.0f}, false},
        {"light_square_on", 0.015f, {0.0f, 0.0f, 2.0f}, true},
        // At 45 degrees the bias doubles to 0.03.
        {"light_grazing", 0.015f, {1.0f, 0.0f, 1.0f}, false},
    };
    std::vector<SImage> pictures;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SScene s = Receiver();
        // With the map rounded to bytes the real gap is 0.018 or 0.022. The biases 0.01, 0.015 and
        // 0.03 stay clear of both, so the rounding cannot turn a case around.
        s.quad.depth = 0.32f;
        shadow_.bias = c.bias;
        std::copy(c.direction.begin(), c.direction.end(), shadow_.direction);
        pictures.push_back(DrawReceiver(c.name, s));
        EXPECT_EQ(Shadowed(pictures.back(), 0.0f, 0.0f), c.shadowed);
    }
    EXPECT_NE(pictures[0].At(kSize / 2, kSize / 2)[0], pictures[1].At(kSize / 2, kSize / 2)[0])
        << "two biases, two pictures";
}

// A receiver whose depth runs from 0.25 at the left edge to 0.75 at the right, behind a map of depth 0.1:
// the map covers it from the split's depth on, so the shadow's edge lies where the receiver reaches it.
TEST_F(GpuShadowSettings, TheSplitMovesWhereTheShadowBegins)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // The receiver's nearest depth is 0.25, at least 0.15 behind the map and far beyond the bias
    // of 0.01. Only the split can then keep a pixel lit.
    MakeMap(0.1f);
    ASSERT_FALSE(HasFatalFailure());
    for (const float split : {0.0f, 0.4f, 0.6f}) {
        SCOPED_TRACE(split);
        SScene s = Receiver();
        // The quad itself lies at 0, and its depth comes entirely from the world matrix: element
        // (0, 2) adds a quarter of x, and (3, 2) adds the constant 0.5.
        s.quad.depth = 0.0f;
        // z = 0.5 + 0.25 x: the depth grows along the picture's width.
        s.draw.world(0, 2) = 0.25f;
        s.draw.world(3, 2) = 0.5f;
        shadow_.bias = 0.01f;
        shadow_.split = split;
        SImage picture = DrawReceiver("split_" + std::to_string(static_cast<int>(split * 10)), s);
        // The edge lies at x = (split - 0.5) / 0.25.
        const float edge = (split - 0.5f) / 0.25f;
        // Split 0 puts the edge at -2, outside the picture, so all four points are dark. Split 0.4
        // puts it at -0.4, leaving only -0.9 lit, and split 0.6 at 0.4, leaving only 0.9 dark. No
        // point lies on an edge.
        for (const float x : {-0.9f, -0.1f, 0.1f, 0.9f}) {
            EXPECT_EQ(Shadowed(picture, x, 0.0f), x > edge) << "at x " << x;
        }
    }
}

// ---- filters

class GpuMeshFilterTest : public GpuMeshRendererTest {
protected:
    // Draws the screen quad through a filter pass with the sources bound at their stages (linear, clamped).
    SImage Filter(const std::function<bool()>& prepare, const std::vector<std::pair<int, SImage>>& sources)
    {
        textures_.clear();
        EXPECT_TRUE(engine_->BeginScene());
        EXPECT_TRUE(target_->BeginRender());
        EXPECT_TRUE(engine_->Clear(0xFF000000u));
        // The pass is prepared inside the open scene. If it fails, the draw is left out, but the
        // closing calls below still run, so the next pass starts from a closed scene.
        bool ok = prepare();
        for (const auto& [stage, image] : sources) {
            textures_.push_back(Texture(image));
            ok = ok && textures_.back()->Bind(stage, 1, 0, 1);
        }
        ok = ok && screenQuad_->Bind() && screenQuad_->DrawTriangleStrip();
        EXPECT_TRUE(ok);
        EXPECT_TRUE(engine_->EndShaders());
        EXPECT_TRUE(target_->EndRender());
        EXPECT_TRUE(engine_->EndScene());
        return Read(target_.Get());
    }
};

SImage Stripes(int size)
{
    SImage image(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Red and blue alternate in vertical stripes three pixels wide, and green climbs from
            // row to row. A horizontal blur mixes the stripes while a vertical one leaves red and
            // blue unchanged, so a pass along the wrong axis is noticed.
            const uint8_t v = static_cast<uint8_t>((x / 3) % 2 == 0 ? 230 : 20);
            const uint8_t w = static_cast<uint8_t>(y * 4);
            const uint8_t p[4] = {v, w, static_cast<uint8_t>(255 - v), 255};
            std::memcpy(image.At(x, y), p, 4);
        }
    }
    return image;
}

TEST_F(GpuMeshFilterTest, ShadeOffPassesBlurAlongTheirAxis)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const SImage source = Stripes(kSize);
    struct Case {
        const char* name;
        bool g;
        bool w;
        int taps;
        bool horizontal;
    };
    for (const Case& c : {Case{"shadeoff_5w_horizontal", false, true, 5, true},
                          Case{"shadeoff_7_vertical", false, false, 7, false},
                          Case{"shadeoff_5g_horizontal", true, false, 5, true}}) {
        const SImage result =
            Filter([&] { return engine_->PrepareShadeOff(c.g, c.w, c.taps, c.horizontal, kSize, kSize); },
                   {{0, source}});
        float taps[CMeshRenderer::kFilterTaps * 4];
        ASSERT_TRUE(CMeshRenderer::ShadeOffConstants(c.w, c.taps, c.horizontal, kSize, kSize, taps));
        Compare(c.name, result, [&](int x, int y) -> std::optional<V4> {
            const float u = (x + 0.5f) / kSize;
            const float v = (y + 0.5f) / kSize;
            V4 sum;
            float total = 0;
            for (int i = 0; i < c.taps; ++i) {
                float weight = 1.0f;
                // There are three ways to weight a tap: the value stored with it, a Gaussian, or
                // equal shares. For 5 Gaussian taps, t is -1.6, -0.8, 0, 0.8 and 1.6, and the
                // weights are about 0.28, 0.73, 1, 0.73 and 0.28.
                if (c.w) {
                    weight = taps[i * 4 + 2];
                } else if (c.g) {
                    const float t = static_cast<float>(i - c.taps / 2) / (static_cast<float>(c.taps) / 4.0f);
                    weight = std::exp(-0.5f * t * t);
                }
                sum = sum + source.Linear(u + taps[i * 4], v + taps[i * 4 + 1]) * weight;
                total += weight;
            }
            // Dividing by the sum keeps the brightness, so the weights need not add up to 1.
            return sum * (1.0f / total);
        });
    }
}

TEST_F(GpuMeshFilterTest, DepthOfFieldMixesBySharpnessAndDepth)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const SImage sharp = Checker(kSize, kSize, 8, {240, 240, 240, 255}, {10, 10, 10, 255});
    // One cell makes this picture a single colour. How far a result pixel has moved from the
    // checker towards that colour shows the blend factor directly.
    const SImage blurred = Checker(kSize, kSize, 1, {120, 60, 200, 255}, {120, 60, 200, 255});
    SImage depth(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t d = static_cast<uint8_t>(x * 4);
            const uint8_t p[4] = {d, d, d, 255};
            std::memcpy(depth.At(x, y), p, 4);
        }
    }
    const SImage result =
        Filter([&] { return engine_->PrepareDepthOfField(2.0f, 1.0f, 1.0f, 0.025f, kSize, kSize); },
               {{0, sharp}, {1, blurred}, {2, depth}});
    float constants[128];
    CMeshRenderer::DepthOfFieldConstants(2.0f, 1.0f, 1.0f, 0.025f, kSize, constants);
    Compare("depth_of_field", result, [&](int x, int y) -> std::optional<V4> {
        if (x % 8 == 0 || x % 8 == 7 || y % 8 == 0 || y % 8 == 7) {
            return std::nullopt;  // checker edges under linear filtering
        }
        const float u = (x + 0.5f) / kSize;
        const float v = (y + 0.5f) / kSize;
        // Depth in the far plane's units, and how far it lies from the focus against itself.
        const float d = depth.Linear(u, v).x * constants[0];
        // The distance from the focus is taken relative to the depth itself. Where the depth is 0
        // the division is avoided, and the pixel counts as fully away.
        const float away = d > 0.0f ? std::fabs(d - constants[1]) / d : 1.0f;
        const float blend = meshref::Clamp01(away * constants[2]);
        return sharp.Linear(u, v) + (blurred.Linear(u, v) - sharp.Linear(u, v)) * blend;
    });
}

// A floor of depth 200 / 255 of the far plane with a square raised before it (100 / 255, so samples on it lie
// 3.9 view units nearer: on the ramp from 2 to 6) and a strip where nothing was drawn (0). The result is
// white and as opaque as the pixel is occluded.
TEST_F(GpuMeshFilterTest, SSAOCoversByHowManySamplesLieNearer)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    SImage depth(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The depths are fractions of the far plane of 10: 200 / 255 is 7.84 units and 100 /
            // 255 is 3.92, so the square stands 3.92 units before the floor.
            const bool raised = x >= 24 && x < 40 && y >= 24 && y < 40;
            const uint8_t d = x < 8 ? 0 : raised ? 100 : 200;
            const uint8_t p[4] = {d, d, d, 255};
            std::memcpy(depth.At(x, y), p, 4);
        }
    }
    // 4:3 projection of 60 degrees, far plane 10; strength 0.9, two turns of samples 0.2 to 1.4 view units
    // out, counted from 2 units nearer on and in full from 6.
    const SImage result = Filter(
        [&] {
            // Blend mode 0 writes the shader's output as it is. The result's alpha carries the
            // occlusion, and a mode that blends by alpha would alter the colour being compared.
            return engine_->SetBlendMode(0) && engine_->PrepareSSAO(4, 3, 60.0f, 0.5f, 10.0f, 0.9f, 2.0f,
                                                                    0.2f, 1.4f, 2.0f, 6.0f, kSize, kSize);
        },
        {{0, depth}});
    float constants[128];
    CMeshRenderer::SSAOConstants(4, 3, 60.0f, 0.5f, 10.0f, 0.9f, 2.0f, 0.2f, 1.4f, 2.0f, 6.0f, constants);
    const float farPlane = constants[5];
    Compare("ssao", result, [&](int x, int y) -> std::optional<V4> {
        const float u = (x + 0.5f) / kSize;
        const float v = (y + 0.5f) / kSize;
        const float centre = depth.Linear(u, v).x * farPlane;
        float occlusion = 0;
        // Where nothing was drawn the centre depth is 0. The loop then does not run, which avoids
        // the division by it and leaves the pixel without occlusion.
        for (int i = 0; i < 24 && centre > 0; ++i) {
            // The offset is divided by the centre's depth, so the same distance in view units
            // covers fewer pixels on a far surface than on a near one.
            const float su = u + constants[12 + 4 * i] * 0.5f * constants[10] / centre;
            const float sv = v + constants[13 + 4 * i] * 0.5f * constants[11] / centre;
            // Samples that land on a step read a blend of both depths: leave such pixels out.
            for (float edge : {8.0f, 24.0f, 40.0f}) {
                // Depth changes at columns 8, 24 and 40, but among the rows only at 24 and 40,
                // since the empty strip runs the full height. That is why 8 is not tested against
                // sv.
                if (std::fabs(su * kSize - edge) < 1.0f ||
                    (edge != 8.0f && std::fabs(sv * kSize - edge) < 1.0f)) {
                    return std::nullopt;
                }
            }
            const float around = depth.Linear(su, sv).x * farPlane;
            const float nearer = centre - around;
            // Samples on the empty strip and samples farther than the centre add nothing. One on
            // the square, seen from the floor, is 3.92 nearer and counts (3.92 - 2) / 4 = 0.48.
            if (around > 0 && nearer > 0) {
                occlusion += meshref::Clamp01(1.0f - (constants[2] - nearer) * constants[1]);
            }
        }
        return V4{1.0f, 1.0f, 1.0f, meshref::Clamp01(constants[0] * occlusion / 24.0f)};
    });
    // The floor beside the square is shaded, the square and the floor far from it are not.
    EXPECT_GT(result.At(22, 32)[3], 10);
    EXPECT_EQ(result.At(32, 32)[3], 0);
    EXPECT_EQ(result.At(58, 58)[3], 0);
}

TEST_F(GpuMeshFilterTest, BicubicResamplesACheckerAsTheReference)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const SImage source = Checker(8, 8, 4, {230, 30, 60, 255}, {40, 180, 250, 255});
    // Point sampling: each tap lands on a texel centre.
    textures_.clear();
    // Written out instead of calling Filter, which binds its sources with linear filtering; that
    // would blend texels a second time before the bicubic weights are applied.
    ASSERT_TRUE(engine_->BeginScene());
    ASSERT_TRUE(target_->BeginRender());
    ASSERT_TRUE(engine_->Clear(0xFF000000u));
    ASSERT_TRUE(engine_->PrepareBicubic(0, 0, 8, 8));
    textures_.push_back(Texture(source));
    ASSERT_TRUE(textures_.back()->Bind(0, 0, 0, 1));
    ASSERT_TRUE(screenQuad_->Bind() && screenQuad_->DrawTriangleStrip());
    ASSERT_TRUE(engine_->EndShaders());
    ASSERT_TRUE(target_->EndRender());
    ASSERT_TRUE(engine_->EndScene());
    Compare("bicubic", Read(target_.Get()), [&](int x, int y) -> std::optional<V4> {
        // Position in texels of the 8 by 8 source, each of which covers 8 pixels. Column 0 gives
        // 0.0625.
        const float px = (x + 0.5f) / kSize * 8;
        const float py = (y + 0.5f) / kSize * 8;
        const float fx = px - std::floor(px);
        const float fy = py - std::floor(py);
        const auto wx = meshref::BicubicWeights(fx);
        const auto wy = meshref::BicubicWeights(fy);
        V4 sum;
        // Sixteen taps, from one texel before to two after the pixel's own, with i for rows and j
        // for columns. The weights are stored from index 0, hence the + 1. Taps outside the source
        // repeat its border through Texel.
        for (int i = -1; i <= 2; ++i) {
            for (int j = -1; j <= 2; ++j) {
                sum = sum + source.Texel(static_cast<int>(std::floor(px)) + j,
                                         static_cast<int>(std::floor(py)) + i) *
                                (wx[static_cast<size_t>(j + 1)] * wy[static_cast<size_t>(i + 1)]);
            }
        }
        return V4{meshref::Clamp01(sum.x), meshref::Clamp01(sum.y), meshref::Clamp01(sum.z),
                  meshref::Clamp01(sum.w)};
    });
}

TEST_F(GpuMeshRendererTest, AfterADeviceLossTheSamePixelsAgain)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    SScene s = LitScene();
    s.param.texture = 1;
    s.textures = {{0, Checker(4, 4, 4, {200, 40, 30, 255}, {20, 90, 220, 255})}};
    ASSERT_TRUE(DrawMesh(s, target_.Get()));
    const SImage before = Read(target_.Get());
    engine_->Device()->ForceLoss();
    ASSERT_TRUE(engine_->IsDeviceLost());
    // The objects are released before they are restored. The target, the vertex buffer and the
    // index buffer remain the same objects throughout; the indices are not written again by the
    // test, so the second draw is right only if the restore brought them back.
    ASSERT_TRUE(engine_->ReleaseDeviceObjects());
    ASSERT_TRUE(engine_->RestoreDeviceObjects());
    ASSERT_TRUE(DrawMesh(s, target_.Get()));
    // Compared byte for byte, without the tolerance used against the reference, since the same
    // device draws the same scene twice.
    EXPECT_EQ(Read(target_.Get()).rgba, before.rgba);
    // Equality alone would also hold for two equally wrong pictures, so the first one is measured
    // against the reference too.
    Compare("after_loss", before, MeshReference(s), false);
}

}  // namespace
