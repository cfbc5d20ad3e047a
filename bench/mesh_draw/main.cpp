// Mesh draws a frame through the graph engine's mesh path against a plain GL 3.3 loop: 2,000 draws of a
// 1,000-triangle skinned mesh (64 bones, lit, textured, shadow receive), each with its own world matrix.
// The reference compiles the same GLSL, and uploads the same five blocks' bytes before each draw; both sides
// end each frame with glFinish. 20 frames of warm-up, 200 timed; best of three rounds, alternating.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "../common/mesh_params.h"
#include "../figure.h"
#include "base/math3d.h"
#include "graphics/draw_param.h"
#include "graphics/graph_engine.h"
#include "graphics/mesh_renderer.h"
#include "graphics/render_param.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "graphics/transition_type.h"
#include "platform/gpu/offscreen_window.h"

namespace {

using benchmesh::Option;
using benchmesh::SBones;
using benchmesh::Seconds;
using graphengined3d11::CMeshRenderer;
using math3d::SMatrix44;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kDraws = 2000;
constexpr int kBones = 64;
constexpr int kGrid = 22;  // 22 x 23 cells, two triangles each: 1,012 triangles
constexpr int kWarmUp = 20;
constexpr int kFrames = 200;

// Skinned, lit and textured, receiving the shadow.
struct SShader final : benchmesh::SPlainShader {
    uint8_t GetShadowMode() override { return 1; }
    uint8_t GetLighting() override { return 1; }
    uint8_t GetTexture() override { return 1; }
    uint8_t GetVertexOperation() override { return 1; }
};

// Maps bone i to matrix i, the same order in which referenceFrame fills its palette.
struct SIndices final : IMatrixIndexList {
    int GetCount() override { return kBones; }
    int GetIndex(int index) override { return index; }
};

struct SMesh {
    std::vector<viewtrans::SMeshVertex> vertices;
    std::vector<uint16_t> indices;
};

// Builds a flat grid of 23 x 24 = 552 vertices, 0.1 wide and high, with 506 cells of two
// triangles: 1,012 triangles, 3,036 indices. The 16-bit indices suffice while the vertex count
// stays at 65,536 or less.
SMesh MakeMesh()
{
    SMesh mesh;
    for (int y = 0; y <= kGrid + 1; ++y) {
        for (int x = 0; x <= kGrid; ++x) {
            viewtrans::SMeshVertex v{};
            v.x = static_cast<float>(x) / kGrid * 0.1f - 0.05f;
            v.y = static_cast<float>(y) / (kGrid + 1) * 0.1f - 0.05f;
            v.z = 0.5f;
            v.normal[2] = -1.0f;
            v.tangent[0] = 1.0f;
            v.colour1 = v.colour2 = 0xFFFFFFFFu;
            v.u = v.u2 = static_cast<float>(x) / kGrid;
            v.v = v.v2 = static_cast<float>(y) / (kGrid + 1);
            // Spreads the 64 bones over the mesh and gives each vertex two: at x = 10, y = 20 the
            // sum is 150, so bones 22 and 23. Bone 63 is paired with 0. The two weights add up to
            // 1, and the rest stay zero from the initialiser.
            const int bone = (x + y * 7) % kBones;
            v.blendIndices[0] = static_cast<uint8_t>(bone);
            v.blendIndices[1] = static_cast<uint8_t>((bone + 1) % kBones);
            v.blendWeights[0] = 0.7f;
            v.blendWeights[1] = 0.3f;
            mesh.vertices.push_back(v);
        }
    }
    for (int y = 0; y <= kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            // a is one corner of the cell and b the vertex one row on, 23 further. For x = 2, y =
            // 1 these are 25 and 48, giving triangles 25, 26, 48 and 48, 26, 49, which wind the
            // same way.
            const uint16_t a = static_cast<uint16_t>(y * (kGrid + 1) + x);
            const uint16_t b = static_cast<uint16_t>(a + kGrid + 1);
            for (uint16_t i : {a, static_cast<uint16_t>(a + 1), b, b, static_cast<uint16_t>(a + 1),
                               static_cast<uint16_t>(b + 1)}) {
                mesh.indices.push_back(i);
            }
        }
    }
    return mesh;
}

// Lays the draws out in 50 columns and 40 rows: draw 1234 is column 34, row 24, at x = 0.36, y =
// 0.2 in frame 0. The small shift changes the matrices from frame to frame. Both sides call this,
// so they place their draws alike.
SMatrix44 WorldOf(int draw, int frame)
{
    const float x = static_cast<float>(draw % 50) / 25.0f - 1.0f;
    const float y = static_cast<float>(draw / 50) / 20.0f - 1.0f;
    return SMatrix44::Translation(x + 0.0001f * static_cast<float>(frame), y, 0.0f);
}

// A shader that fails to compile is noticed only later: the program then does not link, which main
// tests.
GLuint Compile(GLenum kind, const std::string& text)
{
    const GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    const GLint length = static_cast<GLint>(text.size());
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    return shader;
}

}  // namespace

int main()
{
    surfacefactory::CreateSurfaceFactory();
    platform::gpu::OffscreenWindow window(kWidth, kHeight);
    Option option;
    auto* engine = new graphengined3d11::CGraphEngine(
        common::CSize(kWidth, kHeight), common::CSize(kWidth, kHeight), window.Handle(), 0, &option, false,
        graphengined3d11::DefaultEngineServices());
    if (!engine->Initialize()) {
        std::fprintf(stderr, "bench_mesh_draw: no OpenGL device\n");
        return 1;
    }
    const SMesh mesh = MakeMesh();
    common::CInterfacePtr<IVertexBuffer> vertices(engine->CreateVertexBuffer());
    const int declaration[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    vertices->CreateImmutable(static_cast<int>(mesh.vertices.size()), declaration, 10, mesh.vertices.data());
    common::CInterfacePtr<IIndexBuffer> indices(engine->CreateIndexBuffer());
    indices->CreateImmutable(static_cast<int>(mesh.indices.size()), false, mesh.indices.data());
    const int triangles = static_cast<int>(mesh.indices.size() / 3);

    auto* picture = new surfacefactory::CSurface();
    picture->Create(64, 64, surfacefactory::SurfaceKind::ColourAndAlpha);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = picture->GetPixelAddress(x, y);
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = 128;
            p[3] = 255;
        }
    }
    common::CInterfacePtr<ISurface> surface(picture);
    common::CInterfacePtr<ITexture> texture(engine->CreateTexture());
    texture->CreateFromSurface(surface.Get(), false);
    common::CInterfacePtr<IRenderTexture> shadowMap(engine->CreateRenderTarget());
    shadowMap->Create(256, 256, 1, 1, 0, 1);

    lumboengine::CRenderParam render;
    render.SetPlanes(0.1f, 10.0f);
    std::vector<float> lights(41, 0.2f);
    render.SetLightValues(lights);
    lumboengine::CRenderShadowParam shadow;
    render.SetShadow(shadow);
    render.SetShadowMapsReady(true);
    SBones bones;
    for (int i = 0; i < kBones; ++i) {
        bones.matrices.push_back(SMatrix44::Translation(0.001f * static_cast<float>(i), 0.0f, 0.0f));
    }
    SIndices boneIndices;
    lumboengine::CDrawParam draw;
    draw.SetMatrixLists(&bones, &boneIndices, 1);
    SShader shader;

    // Returns false at the first call that fails, which timed turns into -1. The world matrix has
    // to be set before PrepareMeshDraw, which gets it through draw.
    auto oursFrame = [&](int frame) {
        engine->BeginScene();
        for (int i = 0; i < kDraws; ++i) {
            const SMatrix44 world = WorldOf(i, frame);
            draw.SetWorldMatrix(world.m);
            if (!engine->PrepareMeshDraw(&render, &draw, &shader)) {
                return false;
            }
            // Binding once, at the first draw, serves the other 1,999 of the frame. Slots 0 and 5
            // match the texture units the reference uses.
            if (i == 0 && (!texture->Bind(0, 1, 0, 0) || !shadowMap->Bind(5, 0, 0, 1))) {
                return false;
            }
            if (!vertices->Bind() || !indices->Bind() ||
                !vertices->DrawIndexedTriangles(0, 0, 0, 0, triangles)) {
                return false;
            }
        }
        engine->EndShaders();
        engine->EndScene();
        // Waits until the GPU has finished the frame; without it the clock could stop while
        // commands are still queued.
        glFinish();
        return true;
    };

    // The reference: the same program text and bytes, straight through GL.
    const uint32_t vertexKey = CMeshRenderer::VertexShaderKey(shader);
    const uint32_t pixelKey = CMeshRenderer::PixelShaderKey(shader, false);
    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, CMeshRenderer::ShaderText(vertexKey)));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, CMeshRenderer::ShaderText(pixelKey)));
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        std::fprintf(stderr, "bench_mesh_draw: the reference program does not link\n");
        return 1;
    }
    const char* blocks[] = {"VSConstants0", "VSConstants1", "VSConstants2", "VSConstants3", "PSConstants0"};
    const int sizes[] = {112, 384, 12288, 20480, 208};
    GLuint ubos[5];
    glGenBuffers(5, ubos);
    for (GLuint i = 0; i < 5; ++i) {
        glBindBuffer(GL_UNIFORM_BUFFER, ubos[i]);
        glBufferData(GL_UNIFORM_BUFFER, sizes[i], nullptr, GL_DYNAMIC_DRAW);
        // The linker may leave out a block the shaders do not use, and the index is then invalid.
        // Otherwise block i reads from binding point 8 + i, where referenceFrame binds buffer i.
        const GLuint index = glGetUniformBlockIndex(program, blocks[i]);
        if (index != GL_INVALID_INDEX) {
            glUniformBlockBinding(program, index, 8 + i);
        }
    }
    // glUniform1i writes to the program in use, so this one must be current before the sampler
    // loop.
    glUseProgram(program);
    for (int stage = 0; stage < 8; ++stage) {
        const std::string name = "Texture" + std::to_string(stage);
        const GLint location = glGetUniformLocation(program, name.c_str());
        if (location >= 0) {
            glUniform1i(location, stage);
        }
    }
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    glGenVertexArrays(1, &vao);
    // The vertex array records the attribute layout, the buffer behind each attribute and the
    // index buffer, so referenceFrame can restore them all by binding vao.
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(viewtrans::SMeshVertex)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * 2),
                 mesh.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = sizeof(viewtrans::SMeshVertex);
    // These must follow the byte layout of SMeshVertex, which also gives the stride. The offsets
    // add up: three vectors of 12 bytes end at 36, two groups of four bytes at 44, three float
    // pairs at 68, four integer bytes at 72, and four floats at 88.
    const struct {
        GLint components;
        GLenum type;
        bool normalised;
        bool integer;
        size_t offset;
    } attributes[] = {{3, GL_FLOAT, false, false, 0},         {3, GL_FLOAT, false, false, 12},
                      {3, GL_FLOAT, false, false, 24},        {4, GL_UNSIGNED_BYTE, true, false, 36},
                      {4, GL_UNSIGNED_BYTE, true, false, 40}, {2, GL_FLOAT, false, false, 44},
                      {2, GL_FLOAT, false, false, 52},        {2, GL_FLOAT, false, false, 60},
                      {4, GL_UNSIGNED_BYTE, false, true, 68}, {4, GL_FLOAT, false, false, 72}};
    for (GLuint i = 0; i < 10; ++i) {
        const auto& a = attributes[i];
        const void* pointer = reinterpret_cast<const void*>(a.offset);
        // This call passes whole numbers to the shader; the other one converts to float, which an
        // integer shader input does not accept.
        if (a.integer) {
            glVertexAttribIPointer(i, a.components, a.type, stride, pointer);
        } else {
            glVertexAttribPointer(i, a.components, a.type, a.normalised ? GL_TRUE : GL_FALSE, stride,
                                  pointer);
        }
        glEnableVertexAttribArray(i);
    }
    // Unbound here because a later index buffer binding would otherwise be recorded in this vertex
    // array.
    glBindVertexArray(0);
    GLuint glTexture = 0;
    glGenTextures(1, &glTexture);
    glBindTexture(GL_TEXTURE_2D, glTexture);
    // Reads 64 x 64 x 4 = 16,384 bytes from the address of the first pixel, so it relies on the
    // rows lying back to back.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture->GetPixelAddress(0, 0));
    // The default minifying filter needs mipmaps; with only level 0 uploaded, the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    GLuint glShadow = 0;
    glGenTextures(1, &glShadow);
    glBindTexture(GL_TEXTURE_2D, glShadow);
    // Allocates storage without pixels: the cost of sampling is what counts, and the resulting
    // image is not compared.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    // Each vector must cover its entry in sizes, since glBufferSubData copies that many bytes from
    // it: 28 x 4 = 112, 96 x 4 = 384, 52 x 4 = 208.
    std::vector<float> scene(28);
    std::vector<float> drawBlock(96);
    // Room for 3072 / 12 = 256 bones. The 64 in use fill the first 768 floats and the rest stay
    // zero, yet all 12,288 bytes are uploaded for each draw.
    std::vector<float> palette(12288 / 4, 0.0f);
    std::vector<float> instances(20480 / 4, 0.0f);
    std::vector<float> pixel(52);
    auto referenceFrame = [&](int frame) {
        glUseProgram(program);
        glBindVertexArray(vao);
        // The bindings are set again in each frame, as the engine's frames between two rounds can
        // leave their own in place.
        for (GLuint i = 0; i < 5; ++i) {
            glBindBufferBase(GL_UNIFORM_BUFFER, 8 + i, ubos[i]);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, glTexture);
        glActiveTexture(GL_TEXTURE5);
        glBindTexture(GL_TEXTURE_2D, glShadow);
        // A sampler object left on the unit would override the filter settings of the texture
        // itself.
        glBindSampler(0, 0);
        glBindSampler(5, 0);
        for (int i = 0; i < kDraws; ++i) {
            const SMatrix44 world = WorldOf(i, frame);
            draw.SetWorldMatrix(world.m);
            CMeshRenderer::SceneConstants(render, scene.data());
            CMeshRenderer::DrawConstants(render, draw, shader, drawBlock.data());
            // Turns each 4 x 4 matrix, stored by columns, into three rows of four and drops the
            // fourth row: for bone 2, row 1, column 3, m[13] goes to palette[31]. It runs for each
            // draw, so its cost is part of the reference time.
            for (int b = 0; b < kBones; ++b) {
                const float* m = bones.matrices[static_cast<size_t>(b)].m;
                for (int row = 0; row < 3; ++row) {
                    for (int column = 0; column < 4; ++column) {
                        palette[static_cast<size_t>(b) * 12 + row * 4 + column] = m[column * 4 + row];
                    }
                }
            }
            CMeshRenderer::PixelConstants(render, draw, 0.0f, 32.0f, pixel.data());
            const float* data[] = {scene.data(), drawBlock.data(), palette.data(), instances.data(),
                                   pixel.data()};
            for (GLuint b = 0; b < 5; ++b) {
                glBindBuffer(GL_UNIFORM_BUFFER, ubos[b]);
                glBufferSubData(GL_UNIFORM_BUFFER, 0, sizes[b], data[b]);
            }
            glDrawElements(GL_TRIANGLES, triangles * 3, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindVertexArray(0);
        glFinish();
        return true;
    };

    // Gives the average milliseconds per frame, or -1 when a frame fails. Warm-up takes frames 0
    // to 19 and timing 20 to 219, so both sides see the same matrices in each round.
    auto timed = [](auto& frameOf) {
        for (int f = 0; f < kWarmUp; ++f) {
            if (!frameOf(f)) {
                return -1.0;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            if (!frameOf(kWarmUp + f)) {
                return -1.0;
            }
        }
        return Seconds(start) * 1000.0 / kFrames;
    };
    double ours = 1e30;
    double reference = 1e30;
    for (int round = 0; round < 3; ++round) {
        const double o = timed(oursFrame);
        // Our engine's binding cache does not know what the reference bound: it starts afresh each round.
        const double r = timed(referenceFrame);
        engine->ForgetBindings();
        // Has to come before the minimum is taken: the -1 of a failed side would otherwise win as
        // the best time.
        if (o < 0 || r < 0) {
            std::fprintf(stderr, "bench_mesh_draw: a draw failed\n");
            return 1;
        }
        ours = std::min(ours, o);
        reference = std::min(reference, r);
    }
    bench::PrintTimeFigure("mesh_draw.draws_vs_raw_gl", ours, reference, "<=1.25");
    // The engine's objects are let go before the engine; without these calls the locals would hold
    // them until main ends, after Release.
    texture.Reset();
    shadowMap.Reset();
    vertices.Reset();
    indices.Reset();
    engine->Release();
    surfacefactory::ReleaseSurfaceFactory();
    return 0;
}
