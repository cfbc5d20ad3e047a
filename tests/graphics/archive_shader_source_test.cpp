/*
 * Checks that shader text packed into archives comes back unchanged and that an engine can run on
 * it. Most tests load text by set number and shader id, set 0 for the sprite shader and set 1 for
 * the transformed sprite shader, and compare it with what that class's ShaderText gives for the
 * same id. The archives come either from the packer in memory or from the resources built into the
 * program. Other tests cover failed lookups and a truncated archive, and the last hands a source
 * to a graph engine on an offscreen window.
 */
#include "graphics/archive_shader_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "graphics/resource_data.h"
#include "graphics/shader_archive.h"
#include "graphics/sprite_shader.h"
#include "graphics/transformed_sprite_shader.h"
#include "platform/gpu/gl_device.h"
#include "platform/gpu/offscreen_window.h"
#include "slkpack/shader_sets.h"
#include "support/gpu_required.h"

namespace {

using graphengined3d11::CArchiveShaderSource;
using graphengined3d11::CSpriteShader;
using graphengined3d11::CTransformedSpriteShader;

TEST(ArchiveShaderSourceTest, PackedSetsGiveEveryIdOfTheirTemplates)
{
    CArchiveShaderSource source;
    ASSERT_TRUE(source.Open(slkpack::PackShaderSet(0), slkpack::PackShaderSet(1)));
    std::string text;
    for (int id = 0; id <= CSpriteShader::kPerspectiveVertexShader; ++id) {
        ASSERT_TRUE(source.Load(0, id, text)) << id;
        EXPECT_EQ(text, CSpriteShader::ShaderText(id)) << id;
    }
    for (int id = 0; id <= CTransformedSpriteShader::kVertexShader; ++id) {
        ASSERT_TRUE(source.Load(1, id, text)) << id;
        EXPECT_EQ(text, CTransformedSpriteShader::ShaderText(id)) << id;
    }
    // Ids 514 and 33 lie past the last id of sets 0 and 1, and 2 and -1 are not set numbers, so
    // each lookup must fail.
    EXPECT_FALSE(source.Load(0, 514, text));
    EXPECT_FALSE(source.Load(1, 33, text));
    EXPECT_FALSE(source.Load(2, 0, text));
    EXPECT_FALSE(source.Load(-1, 0, text));
    EXPECT_TRUE(slkpack::PackShaderSet(2).empty());
}

// The archives the build compiles into the program hold exactly the ids of
// their sets, each the text of its template.
TEST(ArchiveShaderSourceTest, BuiltInResourcesHoldBothSets)
{
    struct Set {
        int resource;
        int count;
        std::string (*text)(int);
    };
    // Ids start at 0 and the last one counts, so each count is the last id plus one.
    const Set sets[] = {{win32only::kSpriteShaderArchiveId, CSpriteShader::kPerspectiveVertexShader + 1,
                         &CSpriteShader::ShaderText},
                        {win32only::kTransformedSpriteShaderArchiveId,
                         CTransformedSpriteShader::kVertexShader + 1, &CTransformedSpriteShader::ShaderText}};
    for (const Set& set : sets) {
        SCOPED_TRACE(set.resource);
        std::vector<uint8_t> bytes;
        // The module is always the program itself.
        ASSERT_TRUE(win32only::LoadResourceData(0x1234, set.resource, "SLK", bytes));
        graphengine::CShaderArchive archive;
        ASSERT_TRUE(archive.OpenMemory(bytes));
        // The loop below asks only for the expected ids; the entry count is what catches surplus
        // ones.
        EXPECT_EQ(archive.GetEntryCount(), static_cast<size_t>(set.count));
        for (int id = 0; id < set.count; ++id) {
            std::vector<uint8_t> text;
            ASSERT_TRUE(archive.Read(id, text)) << id;
            EXPECT_EQ(std::string(text.begin(), text.end()), set.text(id)) << id;
        }
    }
    const auto source = graphengined3d11::CreateBuiltInShaderSource();
    ASSERT_NE(source, nullptr);
    std::string text;
    ASSERT_TRUE(source->Load(0, CSpriteShader::kVertexShader, text));
    EXPECT_EQ(text, CSpriteShader::ShaderText(CSpriteShader::kVertexShader));
    ASSERT_TRUE(source->Load(1, 31, text));
    EXPECT_EQ(text, CTransformedSpriteShader::ShaderText(31));
    EXPECT_FALSE(source->Load(0, 514, text));
}

TEST(ArchiveShaderSourceTest, UnknownResourcesAreNotFound)
{
    struct Case {
        int id;
        const char* type;
    };
    // The first two cases vary the id under type SLK; the rest keep 131 and vary the type: another
    // name, lower case, a prefix and null.
    const Case cases[] = {{133, "SLK"}, {130, "SLK"}, {131, "VSO"},
                          {131, "slk"}, {131, "SL"},  {131, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Filled beforehand, so the empty check shows that a failed load clears the output.
        std::vector<uint8_t> bytes = {1, 2, 3};
        EXPECT_FALSE(win32only::LoadResourceData(0, c.id, c.type, bytes));
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(ArchiveShaderSourceTest, ADamagedArchiveLeavesNothingLoadable)
{
    std::vector<uint8_t> damaged = slkpack::PackShaderSet(1);
    damaged.resize(20);
    CArchiveShaderSource source;
    // Set 0 is intact here and only set 1 is cut short, yet neither may load afterwards: opening
    // is all or nothing.
    EXPECT_FALSE(source.Open(slkpack::PackShaderSet(0), damaged));
    std::string text;
    EXPECT_FALSE(source.Load(0, 0, text));
    EXPECT_FALSE(source.Load(1, 32, text));
}

TEST(ArchiveShaderSourceTest, EngineCompilesItsShadersFromTheArchives)
{
    auto source = std::make_shared<CArchiveShaderSource>();
    ASSERT_TRUE(source->Open(slkpack::PackShaderSet(0), slkpack::PackShaderSet(1)));
    platform::gpu::OffscreenWindow window(8, 8);
    enginetest::Option option;
    graphengined3d11::EngineServices services{
        std::shared_ptr<platform::gpu::IDeviceFactory>(platform::gpu::CreateOpenGlDeviceFactory()), source};
    auto* engine = new graphengined3d11::CGraphEngine(common::CSize(8, 8), common::CSize(8, 8),
                                                      window.Handle(), 0, &option, false, services);
    // Kept in a variable instead of asserted, so that a failed start still reaches the release
    // below.
    const bool initialized = engine->Initialize();
    if (initialized) {
        const float rect[4] = {0, 0, 8, 8};
        const float size[2] = {8, 8};
        EXPECT_TRUE(engine->SetSpriteShader(0, true, 1, true, 0x80FFFFFFu, 0x10, true, true, true, rect, size,
                                            0, true, rect, 0, 0));
        EXPECT_TRUE(engine->SetTransformedShader(true, true, true, true, false, 0x12345678u));
    }
    // The engine is released while the window and the option it was given by pointer still exist,
    // and before the result is judged, since that check may leave the test.
    engine->Release();
    VEYRA_NEED_GPU(initialized);
}

}  // namespace
