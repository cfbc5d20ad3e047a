/*
 * Checks the resource manager's path from a file name to a finished object: where the bytes come
 * from, how pictures are combined and reduced, and how models, motions, effects and light
 * parameters are made. The fixture supplies a temporary folder for loose files, an archive filled
 * by AddZlb and AddPicture, a fake object factory and the list of reported messages. A test first
 * fills the folder and archive, then calls MakeManager, whose flag turns loose files on or off. It
 * then checks the returned data, what the factory received, and which messages were reported.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/qpa_file.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/light_param_list.h"
#include "engine3d/core/resource_test_fixture.h"
#include "notice_recorder.h"
#include "qpapack/pack_commands.h"

using namespace sjis::literals;

namespace {

using resourcetest::CFakeResource;
using resourcetest::FakePtr;
using surfacefactory::SurfaceKind;

using ResourceLoaderTest = resourcetest::CResourceFixture;

// Copies the data into a vector so that it can be compared. Empty data takes its own branch and
// its pointer is never touched.
std::vector<uint8_t> Bytes(const lumboengine::CFileData& data)
{
    return data.GetSize() == 0 ? std::vector<uint8_t>()
                               : std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetSize());
}

TEST(ResourceLoaderNames, FileNamesFollowTheModelFolder)
{
    struct Case {
        std::string got;
        const char* expected;
    };
    const Case cases[] = {
        {lumboengine::GetPolFileName("A\\B"), "A\\B\\B.pol"},
        {lumboengine::GetPolFileName("Girl"), "Girl\\Girl.pol"},
        {lumboengine::GetPolFileName("A\\B\\"), "A\\B\\.pol"},
        {lumboengine::GetPngFileName("fx\\star"), "fx\\star\\star.png"},
        {lumboengine::GetTxtexFileName("fx\\fire"), "fx\\fire\\fire.txtex"},
        {lumboengine::GetMotionFileName("Chara\\Girl", "walk"), "Chara\\Girl\\walk.mot"},
        {lumboengine::GetMotionFileName("Chara\\Girl\\", "walk"), "Chara\\Girl\\walk.mot"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST_F(ResourceLoaderTest, LooseFilesWinOnlyInDevelopmentModeAndOnlyWithBackslashes)
{
    // The two copies hold different bytes, so the result shows its source: 1, 1 is the loose file
    // and 2, 2 the archive.
    WriteLoose("Chara\\Girl\\Girl.pol", {1, 1});
    AddZlb("Chara\\Girl\\Girl.pol", {2, 2});
    {
        auto manager = MakeManager(true);
        EXPECT_TRUE(manager->IsLooseFile("Chara\\Girl\\Girl.pol"));
        // Letter case does not matter for a loose file, but the kind of separator does, as the
        // next check shows.
        EXPECT_TRUE(manager->IsLooseFile("CHARA\\girl\\GIRL.POL"));
        EXPECT_FALSE(manager->IsLooseFile("Chara/Girl/Girl.pol"));
        lumboengine::CFileData data;
        ASSERT_TRUE(manager->LoadFile("Chara\\Girl\\Girl.pol", data));
        EXPECT_EQ(Bytes(data), (std::vector<uint8_t>{1, 1}));
        // The slash form is not loose, so the archive answers it.
        lumboengine::CFileData slash;
        ASSERT_TRUE(manager->LoadFile("Chara/Girl/Girl.pol", slash));
        EXPECT_EQ(Bytes(slash), (std::vector<uint8_t>{2, 2}));
    }
    // The loose file is still on disk; only the flag has changed, and now the archive copy is
    // read.
    auto manager = MakeManager(false);
    EXPECT_FALSE(manager->IsLooseFile("Chara\\Girl\\Girl.pol"));
    lumboengine::CFileData data;
    ASSERT_TRUE(manager->LoadFile("Chara\\Girl\\Girl.pol", data));
    EXPECT_EQ(Bytes(data), (std::vector<uint8_t>{2, 2}));
    EXPECT_TRUE(manager->Exists("Chara\\Girl\\Girl.pol"));
    EXPECT_FALSE(manager->Exists("Chara\\Girl\\Boy.pol"));
}

TEST_F(ResourceLoaderTest, MissingEntryIsASuccessWithoutBytes)
{
    auto manager = MakeManager(false);
    lumboengine::CFileData data;
    // True means that nothing went wrong, not that the file exists. A caller that needs content
    // has to check the size, or the block pointer in the case of ReadResource.
    EXPECT_TRUE(manager->LoadFile("none.pol", data));
    EXPECT_EQ(data.GetSize(), 0u);
    common::CInterfacePtr<IMemory> block;
    EXPECT_TRUE(manager->ReadResource("none.wav", block));
    EXPECT_FALSE(block);
    EXPECT_TRUE(messages_.empty());
}

// An archive that lists every name and can read none.
class CUnreadableArchive : public qpapack::CMemoryArchive {
public:
    bool Exists(const char*) override { return true; }
    common::CInterfacePtr<IMemory> Read(const char*) override { return {}; }
};

TEST_F(ResourceLoaderTest, AnEntryThatCannotBeReadIsReportedWithItsStoredName)
{
    auto manager = MakeManager(false, common::CInterfacePtr<IQPAFile>(new CUnreadableArchive()));
    lumboengine::CFileData data;
    EXPECT_FALSE(manager->LoadFile("a\\b.pol", data));
    ASSERT_EQ(messages_.size(), 1u);
    // The message carries the name with .zlb added, as the entry is stored in the archive, and not
    // the name the caller asked for.
    EXPECT_EQ(messages_[0],
              common::Format("QPAデータ【 %s 】の取得に失敗しました"_sj, std::string("a\\b.pol.zlb")));
}

TEST_F(ResourceLoaderTest, LooseColourPictureNeedsALooseAlphaMap)
{
    auto colour = MakeSurface(2, 2, SurfaceKind::ColourOnly);
    WriteLoose("tex\\wood.qnt", Encode(colour.Get()));
    // The mask exists, but only in the archive. Once the colour picture is loose, the archive is
    // not tried for its alpha map and the call fails.
    AddPicture("tex\\mask.qnt", colour.Get());
    auto manager = MakeManager(true);
    EXPECT_FALSE(manager->GetSurfaceWithAlphaMap("tex\\wood.qnt", "tex\\mask.qnt", false));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], common::Format("アルファマップファイル【 %s 】が存在しませんでした"_sj,
                                           std::string("tex\\mask.qnt")));
}

TEST_F(ResourceLoaderTest, AlphaMapsOfDifferentSizeFailAndOnlyThePlainFormSaysWhy)
{
    auto manager = MakeManager(false);
    auto colour = MakeSurface(256, 256, SurfaceKind::ColourOnly);
    auto map = MakeSurface(128, 128, SurfaceKind::ColourOnly);
    EXPECT_FALSE(manager->CombineInvertedAlphaMap(colour.Get(), map.Get()));
    // Checked before the plain call, because both forms share one message list and the plain form
    // is the one that adds to it.
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(manager->CombineAlphaMap(colour.Get(), map.Get()));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0],
              common::Format("統合されるテクスチャのサイズが一致しません。%d x %d != %d x %d"_sj, 256, 256,
                             128, 128));
}

TEST_F(ResourceLoaderTest, EachKindOfAlphaMapGivesItsChannelPlainAndInverted)
{
    // Map pixel: red 10, green 20, blue 30, alpha 40.
    struct Case {
        SurfaceKind kind;
        uint8_t plain;
        uint8_t inverted;
    };
    // Plain takes the map's alpha where there is one, otherwise its blue. Inverted takes blue
    // whenever the map has colour, so a map with both gives 40 plain but 255 - 30 = 225 inverted.
    // Only a pure alpha map is inverted from its alpha: 255 - 40 = 215.
    const Case cases[] = {
        {SurfaceKind::ColourOnly, 30, 255 - 30},
        {SurfaceKind::ColourAndAlpha, 40, 255 - 30},
        {SurfaceKind::AlphaOnly, 40, 255 - 40},
    };
    auto manager = MakeManager(false);
    // The first byte of each pixel is its x position, so a shifted or overwritten colour would
    // show up in the check below.
    auto colour = MakeSurface(3, 2, SurfaceKind::ColourOnly, [](int x, int) {
        return std::array<uint8_t, 4>{uint8_t(x), 5, 6, 0};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        auto map = MakeSurface(3, 2, c.kind, [](int, int) { return std::array<uint8_t, 4>{10, 20, 30, 40}; });
        auto plain = manager->CombineAlphaMap(colour.Get(), map.Get());
        auto inverted = manager->CombineInvertedAlphaMap(colour.Get(), map.Get());
        ASSERT_TRUE(plain && inverted);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(plain->GetPixelAddress(x, y)[3], c.plain);
                EXPECT_EQ(inverted->GetPixelAddress(x, y)[3], c.inverted);
                EXPECT_EQ(plain->GetPixelAddress(x, y)[0], x);  // the colour is kept
            }
        }
    }
    // A colour picture without pixels cannot be combined.
    auto alphaOnly = MakeSurface(3, 2, SurfaceKind::AlphaOnly);
    EXPECT_FALSE(manager->CombineAlphaMap(alphaOnly.Get(), colour.Get()));
}

TEST_F(ResourceLoaderTest, ReducedSurfacesHalveEachSideDownToOne)
{
    auto manager = MakeManager(false);
    // The width is already 1 and has to stay there while the height halves. All pixels are equal,
    // so averaging them leaves 100 at each level.
    auto tall = MakeSurface(1, 256, SurfaceKind::ColourAndAlpha, [](int, int) {
        return std::array<uint8_t, 4>{100, 100, 100, 100};
    });
    struct Case {
        int level;
        int width;
        int height;
    };
    // The height is 256 halved level times: level 3 gives 256 / 8 = 32 and level 8 gives 1. Higher
    // levels stay at 1 x 1. Levels from 32 up matter because shifting a 32-bit integer that far is
    // undefined in C++.
    const Case cases[] = {{1, 1, 128}, {3, 1, 32}, {8, 1, 1},   {31, 1, 1},
                          {32, 1, 1},  {40, 1, 1}, {1000, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        auto reduced = manager->CreateReducedSurface(tall.Get(), c.level);
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced->GetWidth(), c.width);
        EXPECT_EQ(reduced->GetHeight(), c.height);
        EXPECT_TRUE(reduced->HasAlpha());
        EXPECT_EQ(reduced->GetPixelAddress(0, 0)[0], 100);
    }
    // A level must be at least 1; zero and negative levels return no surface, not a copy.
    EXPECT_FALSE(manager->CreateReducedSurface(tall.Get(), 0));
    EXPECT_FALSE(manager->CreateReducedSurface(tall.Get(), -1));
}

// Copies the bytes out with memcpy because fields in the image are packed: a float may start at an
// odd offset, where a direct float read would be invalid.
float FloatAt(const std::vector<uint8_t>& bytes, size_t at)
{
    float value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Reads four bytes in the machine's own byte order, at whatever offset they start.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

TEST_F(ResourceLoaderTest, TriangleListBecomesAPolImage)
{
    auto manager = MakeManager(false);
    // Three vertices make one triangle, so the fourth is left over. It still appears in the vertex
    // and colour lists but forms no triangle.
    const std::vector<std::array<float, 3>> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 5, 5}};
    const std::vector<std::array<float, 4>> colours = {
        {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
    FakePtr poly = manager->LoadPolyData<CFakeResource>(vertices, colours, false, nullptr);
    ASSERT_TRUE(poly);
    // The model has no name and is linked to the poly cache without being stored in it, so each
    // call builds a new one.
    EXPECT_EQ(poly->GetName(), "");
    EXPECT_EQ(poly->GetCache(), &manager->GetPolyCache());
    EXPECT_FALSE(poly->combine);
    EXPECT_EQ(manager->GetPolyCache().GetEntryCount(), 0u);

    const std::vector<uint8_t>& image = factory_.lastPolyBytes;
    ASSERT_EQ(image.size(), 262u);
    EXPECT_EQ(std::memcmp(image.data(), "POL\0", 4), 0);
    EXPECT_EQ(U32At(image, 4), 4u);
    EXPECT_EQ(U32At(image, 33), 1u);  // objects
    // The offsets below follow from the sizes: the name with its zero ends at object + 13, the
    // vertex count is at object + 17, and each vertex takes 14 bytes, so four take 56.
    const size_t object = 37;
    EXPECT_EQ(std::memcmp(image.data() + object + 4, "mainmesh\0", 9), 0);
    EXPECT_EQ(U32At(image, object + 17), 4u);                      // vertices
    // The input x was 1, so positions are scaled by 39.37008 when the image is written.
    EXPECT_FLOAT_EQ(FloatAt(image, object + 21 + 14), 39.37008f);  // second vertex x
    const size_t colourList = object + 21 + 56 + 36;
    EXPECT_EQ(U32At(image, colourList), 4u);
    // Colours are packed as alpha, red, green, blue from the high byte down, so opaque red is
    // FFFF0000.
    EXPECT_EQ(U32At(image, colourList + 4), 0xFFFF0000u);
    // The fourth colour starts at 4 + 3 * 4 = 16. Its alpha of 0.5 gives 127.5, which is cut to
    // 127, or 7F, and not rounded up.
    EXPECT_EQ(U32At(image, colourList + 16), 0x7FFFFFFFu);
    const size_t triangles = colourList + 20 + 8;
    EXPECT_EQ(U32At(image, triangles), 1u);
    const size_t triangle = triangles + 4;
    EXPECT_EQ(U32At(image, triangle + 8), 2u);
    EXPECT_EQ(U32At(image, triangle + 32), 2u);
    // (v2 - v0) x (v1 - v0) = (0, 0, 1) x (1, 0, 0) = (0, 1, 0)
    EXPECT_FLOAT_EQ(FloatAt(image, triangle + 36), 0.0f);
    EXPECT_FLOAT_EQ(FloatAt(image, triangle + 40), 1.0f);
    EXPECT_EQ(U32At(image, triangle + 72), 0u);
    EXPECT_EQ(U32At(image, 258), 0u);

    // Reset so that the next check can show that the call was refused before reaching the factory:
    // one colour does not match four vertices.
    factory_.polyLoads = 0;
    EXPECT_FALSE(manager->LoadPolyData<CFakeResource>(vertices, {{1, 1, 1, 1}}, false, nullptr));
    EXPECT_EQ(factory_.polyLoads, 0);
    ASSERT_TRUE(manager->LoadPolyData<CFakeResource>(vertices, colours, true, nullptr));
    // The same input with the third argument set to true gives an image that is 222 bytes longer.
    EXPECT_EQ(factory_.lastPolyBytes.size(), 262u + 222u);
}

TEST_F(ResourceLoaderTest, MotionsInBothPlacesAreListedTwice)
{
    WriteLoose("Chara\\Girl\\walk.mot", {1});
    WriteLoose("Chara\\Girl\\Girl.pol", {1});
    AddZlb("Chara\\Girl\\walk.mot", {2});
    // A motion one folder deeper must not appear in the list, and neither must the .pol file
    // beside the motions.
    AddZlb("Chara\\Girl\\Sub\\run.mot", {2});
    auto manager = MakeManager(true);
    // The loose walk and the archived walk are both listed, because names found in the two places
    // are not merged.
    EXPECT_EQ(manager->ListMotions("Chara\\Girl"), (std::vector<std::string>{"walk", "walk"}));
    // Asked a second time to show that the result is the same and does not grow with each call.
    EXPECT_EQ(manager->ListMotions("Chara\\Girl"), (std::vector<std::string>{"walk", "walk"}));
    EXPECT_TRUE(manager->HasMotion("Chara\\Girl"));
    auto archived = MakeManager(false);
    EXPECT_EQ(archived->ListMotions("Chara\\Girl"), (std::vector<std::string>{"walk"}));
    EXPECT_FALSE(archived->HasMotion("Chara\\Girl"));  // the archive has no marker
}

TEST_F(ResourceLoaderTest, EffectWithoutDefinitionStillGetsItsSound)
{
    // Only the sound exists in the effect's folder, so the factory gets a null definition and must
    // still be called.
    AddZlb("fx\\fire\\fire.wav", {'R', 'I', 'F', 'F'});
    auto manager = MakeManager(false);
    auto effect = manager->CreateParticleEffect("fx\\fire");
    ASSERT_TRUE(effect);
    EXPECT_FALSE(factory_.effectHadDefinition);
    ASSERT_TRUE(factory_.effectSound);
    EXPECT_EQ(factory_.effectSound->GetSize(), 4);

    factory_.failEffects = true;
    // A failed effect comes back as an empty pointer even though its sound could be read.
    EXPECT_FALSE(manager->CreateParticleEffect("fx\\fire"));
}

TEST_F(ResourceLoaderTest, LightParameterFilesReadAsLitpBlocks)
{
    lumboengine::CLightParamList written;
    // Only positions 0 and 40 are set, so the comparison after reading also covers the positions
    // left unset between them.
    written.Set(0, 0.5f);
    written.Set(40, -3.0f);
    fileimage::CFileImageMaker maker;
    written.Write(maker);
    AddZlb("light\\sun.litp", maker.bytes);
    std::vector<uint8_t> shortBlock = maker.bytes;
    // One byte less than a whole block must be refused, not read as a shorter list.
    shortBlock.pop_back();
    AddZlb("light\\short.litp", shortBlock);
    AddZlb("light\\bad.litp", {'X'});
    auto manager = MakeManager(false);

    const lumboengine::LightParamListPtr read = manager->LoadLightParamList("light\\sun.litp");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, written);
    // Covers a cut block, a wrong start and a missing file. Loading a missing file succeeds with
    // no bytes, so it is the empty content that has to give a null list.
    for (const char* name : {"light\\short.litp", "light\\bad.litp", "light\\none.litp"}) {
        EXPECT_FALSE(manager->LoadLightParamList(name)) << name;
    }
}

TEST_F(ResourceLoaderTest, WithoutAReportOfItsOwnMessagesGoToTheEngineReport)
{
    lumboengine::RecordMainThread();
    // Declared before the manager, so it is destroyed after it and catches notices for the
    // manager's whole life.
    engine3dtest::CNoticeRecorder notices;
    auto colour = MakeSurface(2, 2, SurfaceKind::ColourOnly);
    WriteLoose("tex\\wood.qnt", Encode(colour.Get()));
    auto manager = MakeManager(true);
    // An empty report removes the fixture's own, so messages_ stays empty and the text reaches the
    // recorder through the engine's report.
    manager->SetErrorReport({});
    EXPECT_FALSE(manager->GetSurfaceWithAlphaMap("tex\\wood.qnt", "tex\\mask.qnt", false));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(notices.Texts(),
              std::vector<std::string>{common::Format("アルファマップファイル【 %s 】が存在しませんでした"_sj,
                                                      std::string("tex\\mask.qnt"))});
}

TEST_F(ResourceLoaderTest, AFolderPackedWithZlbReadsBackThroughTheManager)
{
    const std::vector<uint8_t> model = qpatest::Bytes(70000, 3);
    auto picture = MakeSurface(8, 4, SurfaceKind::ColourAndAlpha, [](int x, int y) {
        return std::array<uint8_t, 4>{uint8_t(x), uint8_t(y), 9, 200};
    });
    // The files are written with forward slashes but asked for below with backslashes, so packing
    // has to store names in the form the manager looks up.
    folder_.WriteFile("src/Chara/Girl/Girl.pol", model);
    folder_.WriteFile("src/Chara/Girl/walk.mot", {4, 4});
    folder_.WriteFile("src/Chara/Girl/empty.litp", {});
    folder_.WriteFile("src/tex/wood.qnt", Encode(picture.Get()));
    std::string error;
    ASSERT_TRUE(qpapack::PackFolderZlb(folder_.Engine() + "\\src", folder_.Engine() + "\\3D.qpa", 3, error))
        << error;
    common::CInterfacePtr<qpafactory::CQPAFile> archive(new qpafactory::CQPAFile());
    // The archive has to be loaded before the manager reads from it.
    ASSERT_TRUE(archive->Load("3D.qpa"));

    // Share adds a reference for the manager, so archive keeps its own and both may release
    // theirs. Wrapping the raw pointer directly would leave two owners with one reference.
    auto manager = MakeManager(false, common::CInterfacePtr<IQPAFile>::Share(archive.Get()));
    lumboengine::CFileData data;
    ASSERT_TRUE(manager->LoadFile("Chara\\Girl\\Girl.pol", data));
    EXPECT_EQ(Bytes(data), model);
    lumboengine::CFileData empty;
    EXPECT_TRUE(manager->LoadFile("Chara\\Girl\\empty.litp", empty));
    // An empty file survives packing, but reads back just like a missing one: success and no
    // bytes.
    EXPECT_EQ(empty.GetSize(), 0u);
    // True here, unlike in the test whose entries were added singly with AddZlb, so packing the
    // folder is what provides the marker.
    EXPECT_TRUE(manager->HasMotion("Chara\\Girl"));
    EXPECT_EQ(manager->ListMotions("chara\\girl"), (std::vector<std::string>{"walk"}));
    auto wood = manager->GetSurface("tex\\wood.qnt");
    ASSERT_TRUE(wood);
    EXPECT_EQ(wood->GetWidth(), 8);
    // The picture was drawn with x in the first byte and an alpha of 200, so pixel (3, 2) shows
    // that position, colour and alpha all survived encoding, packing and reading.
    EXPECT_EQ(wood->GetPixelAddress(3, 2)[0], 3);
    EXPECT_EQ(wood->GetPixelAddress(3, 2)[3], 200);
}

}  // namespace
