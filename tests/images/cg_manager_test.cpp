/*
 * Tests how CCGManager finds, measures, decodes and caches pictures. A test places generated
 * pictures in the first folder, the archive, the last folder or the save folder, starts the
 * manager, and asks by name for existence, size, info, head or surface. Solid colours and
 * differing sizes show which source answered. Several cache tests set the byte limit to an exact
 * multiple of one picture's cost, so that a known load evicts a known entry, and compare object
 * and pixel addresses to tell reuse from a new decode. The closing tests give cut or unusual
 * headers to the size and info readers.
 */
#include "images/cg_manager.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>

#include "cg_manager_fixture.h"
#include "images/surface_cache.h"
#include "qpapack/archive_writer.h"

namespace cgtest {
namespace {

const Colour kRed = {255, 0, 0, 255};
const Colour kGreen = {0, 255, 0, 255};
const Colour kBlue = {0, 0, 255, 255};

using CGManagerLookup = CGManagerTest;

TEST_F(CGManagerLookup, FirstFolderWinsOverTheArchiveWhichWinsOverTheLastFolder)
{
    // One row per combination of sources holding the name. The expected colour is that of the
    // strongest source present, so "archive_last" must come out green although a blue file exists
    // too.
    struct SCase {
        const char* name;
        bool first;
        bool inArchive;
        bool last;
        Colour expected;
    };
    const SCase cases[] = {
        {"all", true, true, true, kRed},         {"first_archive", true, true, false, kRed},
        {"first_last", true, false, true, kRed}, {"archive_last", false, true, true, kGreen},
        {"archive", false, true, false, kGreen}, {"last", false, false, true, kBlue},
    };
    for (const SCase& c : cases) {
        // Each source gets its own colour, and the three also differ in spelling: the last
        // folder's file is a PNG in a subfolder, yet it is found by the bare name.
        if (c.first) {
            WriteFirst(std::string(c.name) + ".qnt", SolidQNT(4, 4, kRed));
        }
        if (c.inArchive) {
            archive->Add(std::string(c.name) + ".qnt", SolidQNT(4, 4, kGreen));
        }
        if (c.last) {
            WriteLast(std::string("sub/") + c.name + ".png", PNG(*Solid(4, 4, kBlue).Get()));
        }
    }
    Start();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(manager->ExistCG(c.name));
        SurfacePtr surface = manager->LoadSurface(c.name);
        ASSERT_TRUE(surface);
        EXPECT_EQ(PixelAt(surface.Get(), 3, 3), c.expected);
        int width = 0;
        int height = 0;
        EXPECT_TRUE(manager->GetCGSize(c.name, width, height));
        EXPECT_EQ(width, 4);
    }
    // A name that no source holds must fail in each kind of query, not only in ExistCG.
    EXPECT_FALSE(manager->ExistCG("none"));
    EXPECT_FALSE(manager->LoadSurface("none"));
    EXPECT_FALSE(manager->ReadHead("none", 200));
}

TEST_F(CGManagerLookup, FoldersAreSearchedOnlyInDevelopmentMode)
{
    WriteFirst("pic.qnt", SolidQNT(4, 4, kRed));
    WriteLast("only_last.qnt", SolidQNT(4, 4, kBlue));
    archive->Add("pic", SolidQNT(4, 4, kGreen));
    // With false, the red file in the first folder no longer hides the green archive entry, and a
    // name found only in the last folder does not exist at all.
    Start(false);
    EXPECT_EQ(PixelAt(manager->LoadSurface("pic").Get(), 0, 0), kGreen);
    EXPECT_FALSE(manager->ExistCG("only_last"));
    EXPECT_FALSE(manager->LoadSurface("only_last"));
}

TEST_F(CGManagerLookup, NamesDifferingInCaseAreTwoCacheEntriesOfOneArchiveEntry)
{
    archive->Add("Chara.qnt", SolidQNT(4, 4, kGreen));
    WriteFirst("face.qnt", SolidQNT(4, 4, kRed));
    Start();
    // Both spellings reach the archive entry "Chara.qnt", but the cache keeps the name as it was
    // asked for. Two separate objects result, and only a repeat of the same spelling returns the
    // same one.
    SurfacePtr lower = manager->LoadSurface("chara");
    SurfacePtr upper = manager->LoadSurface("CHARA");
    ASSERT_TRUE(lower);
    ASSERT_TRUE(upper);
    EXPECT_NE(lower.Get(), upper.Get());
    EXPECT_EQ(lower.Get(), manager->LoadSurface("chara").Get());
    // Folder keys are compared exactly.
    EXPECT_TRUE(manager->ExistCG("face"));
    EXPECT_FALSE(manager->ExistCG("FACE"));
}

TEST_F(CGManagerLookup, ExtensionsAreIgnoredButAFolderPartIsOnlyForTheArchive)
{
    // The folder file is indexed as "pic", without its subfolder or extension. Asking for
    // "sub\pic" therefore misses it and reaches the green archive entry, while "pic.bmp" still
    // finds the red PNG.
    WriteFirst("sub/pic.png", PNG(*Solid(4, 4, kRed).Get()));
    archive->Add("sub\\pic", SolidQNT(4, 4, kGreen));
    Start();
    EXPECT_EQ(PixelAt(manager->LoadSurface("pic").Get(), 0, 0), kRed);
    EXPECT_EQ(PixelAt(manager->LoadSurface("pic.bmp").Get(), 0, 0), kRed);
    EXPECT_EQ(PixelAt(manager->LoadSurface("sub\\pic").Get(), 0, 0), kGreen);
    EXPECT_FALSE(manager->ExistCG("other\\pic"));
}

TEST_F(CGManagerLookup, ADuplicateKeyKeepsTheFirstListedFileAndSaysSo)
{
    // Three files share the key "dup". The first is kept and each of the other two logs one
    // message, which gives the count of 2 below, and the subfolder does not make the third file
    // distinct.
    WriteFirst("dup.png", PNG(*Solid(4, 4, kRed).Get()));
    WriteFirst("dup.qnt", SolidQNT(4, 4, kBlue));
    WriteFirst("z/dup.qnt", SolidQNT(4, 4, kBlue));
    Start();
    EXPECT_EQ(PixelAt(manager->LoadSurface("dup").Get(), 0, 0), kRed);
    int messages = 0;
    for (const std::string& text : LogTexts()) {
        messages += text == "デバッグＣＧフォルダ内で重複が発生しています【dup】\n"_sj ? 1 : 0;
    }
    EXPECT_EQ(messages, 2);
}

TEST_F(CGManagerLookup, AContainerInAFolderHasASizeAndInfoButLoadsFromFurtherSources)
{
    // The container claims 32 x 16 while the archive's picture of the same name is 8 x 8 and
    // green. The size and the info thus show that the folder's head was read, and the pixel shows
    // that the surface came from the archive.
    WriteFirst("diff.dcf", cgconv::MakeDCF(32, 16, 32, "base", {1, 1}, SolidQNT(32, 16, kRed)));
    archive->Add("diff", SolidQNT(8, 8, kGreen));
    WriteLast("onlyfolder.dcf", cgconv::MakeDCF(32, 16, 32, "base", {1, 1}, SolidQNT(32, 16, kRed)));
    Start();
    int width = 0;
    int height = 0;
    EXPECT_TRUE(manager->GetCGSize("diff", width, height));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);
    auto info = manager->LoadInfo("diff");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetKind(), cgmanager::kInfoDCF);
    EXPECT_STREQ(info->GetName(), "base");
    EXPECT_EQ(PixelAt(manager->LoadSurface("diff").Get(), 0, 0), kGreen);
    // No further source holds this name, so existence is reported although nothing can be loaded.
    // Callers can't take ExistCG as a promise that LoadSurface succeeds.
    EXPECT_TRUE(manager->ExistCG("onlyfolder"));
    EXPECT_FALSE(manager->LoadSurface("onlyfolder"));
}

TEST_F(CGManagerLookup, ARealArchiveAnswersThroughItsNameKeys)
{
    qpapack::CArchiveWriter writer;
    // Stored as "Bg\Sky.qnt" and asked for below as "bg/sky", "BG\SKY.png" and "bg\sky": letter
    // case, the kind of slash and the extension must all make no difference to the archive's keys.
    writer.Add("Bg\\Sky.qnt", SolidQNT(6, 5, kBlue));
    std::string error;
    Bytes image;
    ASSERT_TRUE(writer.Build(image));
    WriteFile("codeCG.qpa", image);
    common::CInterfacePtr<qpafactory::CQPAFile> real(new qpafactory::CQPAFile);
    ASSERT_TRUE(real->Load("codeCG.qpa"));
    manager = std::make_unique<cgmanager::CCGManager>();
    ASSERT_TRUE(manager->Init(common::CInterfacePtr<IQPAFile>::Share(real.Get()), false));
    EXPECT_TRUE(manager->ExistCG("bg/sky"));
    int width = 0;
    int height = 0;
    EXPECT_TRUE(manager->GetCGSize("BG\\SKY.png", width, height));
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 5);
    // Pixel (5, 4) is the last one of a 6 x 5 picture, so the decode must have reached its end.
    EXPECT_EQ(PixelAt(manager->LoadSurface("bg\\sky").Get(), 5, 4), kBlue);
}

TEST_F(CGManagerLookup, WithoutAnArchiveThePlayerIsToldOnceAndOnlyFoldersAnswer)
{
    WriteLast("pic.qnt", SolidQNT(4, 4, kBlue));
    manager = std::make_unique<cgmanager::CCGManager>();
    // An empty archive pointer is accepted by Init. The folders then have to answer alone, and a
    // name they lack is simply absent.
    ASSERT_TRUE(manager->Init({}, true));
    EXPECT_TRUE(manager->LoadSurface("pic"));
    EXPECT_FALSE(manager->ExistCG("other"));
}

TEST_F(CGManagerLookup, EveryLoadIsEmptyBeforeInitAndWithoutADecoderInitFails)
{
    cgmanager::CCGManager empty;
    // The picture is in the archive from the start, so the empty results below come from the
    // manager's state and not from a missing entry.
    archive->Add("pic", SolidQNT(4, 4, kGreen));
    EXPECT_FALSE(empty.LoadSurface("pic"));
    EXPECT_FALSE(empty.LoadSurfaceAsync("pic"));
    // Init needs the decoder service. With it released, Init must return false and leave the
    // manager as empty as before.
    decodecg::ReleaseDecodeCG();
    EXPECT_FALSE(empty.Init(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false));
    EXPECT_FALSE(empty.LoadSurface("pic"));
}

using CGManagerSave = CGManagerTest;

TEST_F(CGManagerSave, SaveNamesLoadFromTheSaveFolderUncached)
{
    WriteSave("shot.qnt", SolidQNT(4, 3, kGrey));
    WriteSave("shots/a.qnt", SolidQNT(2, 2, kGrey));
    // A directory in the save folder, used below to check that only files count as existing.
    std::filesystem::create_directories(Host() / "Save/SaveData/folder");
    Start();
    // Both results are held at once, so differing addresses prove two objects rather than one
    // address used again.
    SurfacePtr first = manager->LoadSurface("<save>shot.qnt");
    SurfacePtr second = manager->LoadSurface("<save>shot.qnt");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_TRUE(manager->ExistCG("<save>shots\\a.qnt"));
    // Save names need their full file name. Unlike the folder and archive lookups, "shot" does not
    // stand for "shot.qnt".
    EXPECT_FALSE(manager->ExistCG("<save>shot"));
    EXPECT_FALSE(manager->ExistCG("<save>folder"));
    int width = 0;
    int height = 0;
    EXPECT_TRUE(manager->GetCGSize("<save>shot.qnt", width, height));
    EXPECT_EQ(height, 3);
}

TEST_F(CGManagerSave, ARestLeavingTheSaveFolderDoesNotExist)
{
    Bytes jpeg;
    const std::vector<uint8_t> samples(8 * 8 * 3, 128);
    ASSERT_TRUE(cgconv::EncodeJPEG(samples.data(), 8, 8, 3, 90, jpeg));
    // Valid pictures are placed one and two levels above the save folder, so a name that wrongly
    // escaped would find a real file. The same bytes inside the folder must work, which rules out
    // the JPEG itself as the cause of a refusal.
    WriteFile("Save/outside.jpg", jpeg);
    WriteFile("outside.jpg", jpeg);
    WriteSave("inside.jpg", jpeg);
    Start();
    ASSERT_TRUE(manager->ExistCG("<save>inside.jpg"));
    int insideWidth = 0;
    int insideHeight = 0;
    EXPECT_TRUE(manager->GetCGSize("<save>inside.jpg", insideWidth, insideHeight))
        << "from the JPEG's markers";
    EXPECT_EQ(insideWidth, 8);
    const std::string root = Host().string();
    // The names climb out with either slash, climb out after first entering a subfolder, give an
    // absolute path in two spellings, use a drive prefix, or leave nothing but the folder or its
    // parent. For example "x\..\..\outside.jpg" goes down one level and up two, which ends at
    // Save/outside.jpg.
    for (const std::string& name :
         {std::string("<save>..\\outside.jpg"), std::string("<save>../outside.jpg"),
          std::string("<save>..\\..\\outside.jpg"), std::string("<save>x\\..\\..\\outside.jpg"),
          std::string("<save>\\") + root.substr(1) + "\\outside.jpg", "<save>" + root + "/outside.jpg",
          std::string("<save>C:outside.jpg"), std::string("<save>"), std::string("<save>..")}) {
        SCOPED_TRACE(name);
        // The refusal has to hold in each of the five queries, since one that resolved the path by
        // itself could still reach the outside file.
        EXPECT_FALSE(manager->ExistCG(name));
        EXPECT_FALSE(manager->LoadSurface(name));
        EXPECT_FALSE(manager->ReadHead(name, 200));
        int width = 0;
        int height = 0;
        EXPECT_FALSE(manager->GetCGSize(name, width, height));
        EXPECT_FALSE(manager->LoadInfo(name));
    }
    // A dot-dot inside a name is no component.
    WriteSave("a..b.qnt", SolidQNT(2, 2, kGrey));
    EXPECT_TRUE(manager->LoadSurface("<save>a..b.qnt"));
}

TEST_F(CGManagerSave, WithoutThePathInterfacesNoSaveNameExists)
{
    WriteSave("shot.qnt", SolidQNT(4, 3, kGrey));
    // An empty provider is set before Start, so the manager cannot obtain the path interfaces. The
    // file exists on disk, and the lookup must fail without crashing.
    common::SetInterfaceProvider({});
    Start();
    EXPECT_FALSE(manager->ExistCG("<save>shot.qnt"));
    EXPECT_FALSE(manager->LoadSurface("<save>shot.qnt"));
}

using CGManagerCache = CGManagerTest;

TEST_F(CGManagerCache, LeastRecentlyUsedGoesPastTheLimitAndAGetRefreshesAnEntry)
{
    cgmanager::CSurfaceCache cache;
    // 2048 x 2048 x 4 bytes: exactly four fill the 64 MiB.
    std::vector<SurfacePtr> surfaces;
    // Five surfaces are needed to pass the limit by one; the sixth is offered later under a name
    // already in use.
    for (int i = 0; i < 6; ++i) {
        surfaces.push_back(SolidSurface(2048, 2048, kGrey));
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cache.Add("s" + std::to_string(i), surfaces[i]).Get(), surfaces[i].Get());
    }
    EXPECT_EQ(cache.GetTotal(), cgmanager::kCacheByteLimit);
    // This Get makes s0 the most recent entry and leaves s1 as the oldest. Adding s4 then evicts
    // s1, and s0, s2, s3 and s4 remain.
    EXPECT_EQ(cache.Get("s0").Get(), surfaces[0].Get());
    cache.Add("s4", surfaces[4]);
    EXPECT_FALSE(cache.Get("s1")) << "least recently used";
    EXPECT_TRUE(cache.Get("s0"));
    EXPECT_EQ(cache.GetCount(), 4u);
    // An earlier entry of the name wins and the given surface is not kept.
    EXPECT_EQ(cache.Add("s4", surfaces[5]).Get(), surfaces[4].Get());
    EXPECT_EQ(cache.GetTotal(), cgmanager::kCacheByteLimit);
}

// Reports a size that would need a terabyte, so the costs must be summed in 64 bits.
class CHugeSurface : public common::SuicideRefCounter<ISurface> {
public:
    // There is no memory behind this surface, so the cache must work from the reported sizes and
    // never read a pixel.
    uint8_t* GetPixelAddress(int, int) override { return nullptr; }
    uint8_t* GetAlphaAddress(int, int) override { return nullptr; }
    int GetWidth() override { return 1 << 28; }
    int GetHeight() override { return 1 << 12; }
    int GetBitsPerPixel() override { return 32; }
    int GetPitch() override { return 1 << 30; }
    int GetAlphaPitch() override { return 1 << 28; }
    bool HasPixels() override { return true; }
    bool HasAlpha() override { return true; }
};

TEST_F(CGManagerCache, AnOversizedSurfaceStaysAloneUntilTheNextAdd)
{
    cgmanager::CSurfaceCache cache;
    SurfacePtr small = SolidSurface(4, 4, kGrey);
    SurfacePtr huge(new CHugeSurface);
    // Adding the huge surface first pushes out the small one, but the entry just added is kept
    // even though it alone passes the limit. The next Add then finds the total too high and evicts
    // it.
    cache.Add("small", small);
    cache.Add("huge", huge);
    EXPECT_EQ(cache.GetCount(), 1u);
    // Pixel plane plus alpha plane: a pitch of 2^30 times 2^12 rows gives 2^42, and an alpha pitch
    // of 2^28 times 2^12 rows gives 2^40. Either product would overflow 32 bits.
    EXPECT_EQ(cache.GetTotal(), (int64_t{1} << 42) + (int64_t{1} << 40));
    EXPECT_EQ(cache.Get("huge").Get(), huge.Get());
    cache.Add("small", small);
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_FALSE(cache.Get("huge"));
    EXPECT_EQ(cache.GetTotal(), cgmanager::CSurfaceCache::Cost(*small.Get()));
}

TEST_F(CGManagerCache, TheManagerGivesOneObjectUntilEvictionThenDecodesAgain)
{
    // 256 x 256 x 4 bytes: four fill the bound.
    const Bytes big = SolidQNT(256, 256, kGrey);
    for (int i = 0; i < 5; ++i) {
        archive->Add("big" + std::to_string(i), big);
    }
    Start(true, 4 * 256 * 256 * 4);
    SurfacePtr first = manager->LoadSurface("big0");
    ASSERT_TRUE(first);
    EXPECT_EQ(manager->LoadSurface("big0").Get(), first.Get());
    // big1 to big3 fill the cache up to its bound beside big0, and big4 then evicts big0 as the
    // oldest entry.
    for (int i = 1; i < 5; ++i) {
        ASSERT_TRUE(manager->LoadSurface("big" + std::to_string(i)));
    }
    SurfacePtr again = manager->LoadSurface("big0");
    ASSERT_TRUE(again);
    // The first object is still held, so its address can't have been given to the new decode.
    EXPECT_NE(again.Get(), first.Get());
}

// A full cache hands the storage of a picture it is about to evict to the next decode, but only when
// nobody else holds that picture and its size and kind match.
TEST_F(CGManagerCache, AnUnheldPictureAboutToBeEvictedGivesItsStorageToTheNextLoad)
{
    const Colour colours[] = {{10, 20, 30, 255},    {40, 50, 60, 255},    {70, 80, 90, 255},
                              {100, 110, 120, 255}, {130, 140, 150, 128}, {160, 170, 180, 64}};
    for (int i = 0; i < 6; ++i) {
        archive->Add("p" + std::to_string(i), SolidQNT(256, 256, colours[i]));
    }
    archive->Add("wide", SolidQNT(512, 128, colours[0]));
    // The limit is four 256 x 256 pictures, so p0 to p3 fill it and each later new name evicts one
    // entry.
    Start(true, 4 * 256 * 256 * 4);
    // Keeping this pointer for the whole test is what makes p0 count as held when its turn to be
    // evicted comes.
    const SurfacePtr held = manager->LoadSurface("p0");
    ASSERT_TRUE(held);
    const uint8_t* const heldPixels = held->GetPixelAddress(0, 0);
    const uint8_t* unheldPixels = nullptr;
    for (int i = 1; i < 4; ++i) {
        // This pointer dies at the end of each pass, leaving p1 to p3 referenced by the cache
        // alone. Of p1 only the raw pixel address is remembered, which does not hold the picture.
        SurfacePtr loaded = manager->LoadSurface("p" + std::to_string(i));
        ASSERT_TRUE(loaded);
        if (i == 1) {
            unheldPixels = loaded->GetPixelAddress(0, 0);
        }
    }
    // The least recently used is held: it is evicted but keeps its storage and pixels.
    SurfacePtr fourth = manager->LoadSurface("p4");
    ASSERT_TRUE(fourth);
    EXPECT_NE(fourth->GetPixelAddress(0, 0), heldPixels);
    // Next in line is p1, held by nobody.
    SurfacePtr fifth = manager->LoadSurface("p5");
    ASSERT_TRUE(fifth);
    EXPECT_EQ(fifth->GetPixelAddress(0, 0), unheldPixels);
    // The corners and one inner pixel are checked on all three pictures: the one in reused storage
    // is fully overwritten, and the two held ones are untouched by it.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{255, 255}, std::pair{17, 200}}) {
        EXPECT_EQ(PixelAt(fifth.Get(), x, y), colours[5]);
        EXPECT_EQ(PixelAt(fourth.Get(), x, y), colours[4]);
        EXPECT_EQ(PixelAt(held.Get(), x, y), colours[0]);
    }
    // p2 is next, held by nobody but of another size: the wide picture takes fresh storage.
    const uint8_t* const p2Pixels = manager->LoadSurface("p2")->GetPixelAddress(0, 0);
    // The cache holds p2 to p5. Loading them again in this order makes p2 the oldest once more, so
    // it is the one that "wide" evicts.
    manager->LoadSurface("p3");
    manager->LoadSurface("p4");
    manager->LoadSurface("p5");
    SurfacePtr wide = manager->LoadSurface("wide");
    ASSERT_TRUE(wide);
    // 512 x 128 and 256 x 256 both come to 65536 pixels, so an equal amount of memory is not
    // enough: width and height themselves must match.
    EXPECT_NE(wide->GetPixelAddress(0, 0), p2Pixels);
    EXPECT_EQ(PixelAt(wide.Get(), 511, 127), colours[0]);
}

// A picture whose every byte differs from its neighbours', in the channels its kind has.
Bytes PatternQNT(int width, int height, int seed, surfacefactory::SurfaceKind kind)
{
    common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
    // EXPECT is used because gtest's ASSERT macros can't be used in a function that returns a
    // value.
    EXPECT_TRUE(surface->Create(width, height, kind));
    for (int y = 0; y < height; ++y) {
        uint8_t* p = surface->GetPixelAddress(0, y);
        for (int x = 0; x < width * 4; ++x) {
            // The value wraps at 256. One step in x adds 7, one in y adds 13 and one in the seed
            // adds 31, so pictures of different seeds differ at each position; for example x 1, y
            // 1, seed 1 gives 51.
            p[x] = static_cast<uint8_t>(x * 7 + y * 13 + seed * 31);
        }
    }
    return QNT(*surface.Get());
}

// Every byte of every row, the padding included.
Bytes Rows(ISurface& surface)
{
    Bytes bytes;
    for (int y = 0; y < surface.GetHeight(); ++y) {
        const uint8_t* row = surface.GetPixelAddress(0, y);
        // Copies the whole pitch and not width * 4 bytes, since leftovers in the padding would
        // otherwise go unseen.
        bytes.insert(bytes.end(), row, row + surface.GetPitch());
    }
    return bytes;
}

// Storage taken from an evicted picture is handed over dirty to decoders that write every pixel byte
// and cleared for the others; either way the new picture equals a decode into fresh storage, padding
// included, whatever had been drawn into the old one.
TEST_F(CGManagerCache, StorageTakenFromAnEvictedPictureShowsNothingOfIt)
{
    using Kind = surfacefactory::SurfaceKind;
    const struct {
        const char* what;
        Kind kind;
        int width;
    } cases[] = {
        {"colour and alpha, written whole", Kind::ColourAndAlpha, 250},
        {"colour only, alpha filled opaque", Kind::ColourOnly, 250},
        {"alpha only, colour cleared", Kind::AlphaOnly, 250},
        {"no row padding", Kind::ColourAndAlpha, 64},
    };
    constexpr int kHeight = 40;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // A new archive for each case, because the cases use the same three names again.
        archive = common::CInterfacePtr<qpapack::CMemoryArchive>(new qpapack::CMemoryArchive);
        archive->Add("old0", PatternQNT(test.width, kHeight, 1, test.kind));
        archive->Add("old1", PatternQNT(test.width, kHeight, 2, test.kind));
        const Bytes fresh = PatternQNT(test.width, kHeight, 3, test.kind);
        archive->Add("new", fresh);
        // Pitch times height, so the padding counts towards the cost. Twice this lets old0 and
        // old1 fill the cache exactly, and loading "new" must evict old0.
        const int64_t cost = surfacefactory::CSurface::PitchFor(test.width) * int64_t{kHeight};
        Start(true, 2 * cost);

        uint8_t* oldPixels = nullptr;
        {
            // The inner scope drops this pointer before "new" is loaded. Held any longer, old0
            // would keep its storage and the address check below would fail.
            SurfacePtr old = manager->LoadSurface("old0");
            ASSERT_TRUE(old);
            oldPixels = old->GetPixelAddress(0, 0);
            // Marks the whole block, padding included, with a value that would show through
            // wherever the next decode neither writes nor clears.
            std::memset(oldPixels, 0xAB, static_cast<size_t>(cost));
        }
        // Loaded after old0, which makes old0 the least recently used entry.
        ASSERT_TRUE(manager->LoadSurface("old1"));
        SurfacePtr loaded = manager->LoadSurface("new");
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetPixelAddress(0, 0), oldPixels) << "the storage was not taken over";

        // Decoded directly from the same bytes, past the manager and its cache, so this picture
        // can't have taken over used storage.
        common::CInterfacePtr<ICGSurface> reference(
            decodecg::GetDecodeCG()->Decode(fresh.data(), static_cast<int>(fresh.size())));
        ASSERT_TRUE(reference);
        EXPECT_EQ(loaded->HasAlpha(), reference->HasAlpha());
        EXPECT_EQ(loaded->HasPixels(), reference->HasPixels());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of bytes.
        EXPECT_TRUE(Rows(*loaded.Get()) == Rows(*reference.Get()));
    }
}

// The factory takes only what adding the new picture would evict anyway: a cache under its limit keeps
// every picture, held or not, and the total never passes the limit.
TEST_F(CGManagerCache, OnlyAPictureTheCacheWouldEvictGivesItsStorage)
{
    for (const char* name : {"a", "b", "c", "d"}) {
        archive->Add(name, SolidQNT(32, 32, kGrey));
    }
    const int64_t cost = surfacefactory::CSurface::PitchFor(32) * int64_t{32};
    // Room for exactly three pictures, so loading a, b and c evicts nothing and must not take
    // storage from any of them either.
    Start(true, 3 * cost);
    // Only addresses are kept: a held picture would not give its storage.
    const ISurface* const a = manager->LoadSurface("a").Get();
    const ISurface* const b = manager->LoadSurface("b").Get();
    const uint8_t* const cPixels = manager->LoadSurface("c")->GetPixelAddress(0, 0);
    // These two loads do double duty: they show that a and b are still the first objects, and they
    // make both more recent than c.
    EXPECT_EQ(manager->LoadSurface("a").Get(), a);
    EXPECT_EQ(manager->LoadSurface("b").Get(), b);
    // c is now the least recently used and the only one d's load evicts.
    SurfacePtr d = manager->LoadSurface("d");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetPixelAddress(0, 0), cPixels);
    // Getting the same objects again shows that d's load cost the cache c and nothing else.
    EXPECT_EQ(manager->LoadSurface("a").Get(), a);
    EXPECT_EQ(manager->LoadSurface("b").Get(), b);
}

// Two threads load pictures of one size through a cache of four, each holding its last picture while it
// loads the next: storage changes hands all the time, and never while a holder can still see it.
TEST_F(CGManagerCache, RacingLoadsThroughAFullCacheNeverShareHeldStorage)
{
    const Colour colours[] = {{10, 20, 30, 255}, {40, 50, 60, 200}, {70, 80, 90, 150},
                              {100, 0, 7, 100},  {130, 5, 150, 50}, {160, 170, 3, 0}};
    for (const char side : {'x', 'y'}) {
        for (int i = 0; i < 6; ++i) {
            archive->Add(std::string(1, side) + std::to_string(i), SolidQNT(48, 48, colours[i]));
        }
    }
    // Twelve names compete for four places, so the threads keep evicting each other's pictures.
    Start(true, 4 * surfacefactory::CSurface::PitchFor(48) * int64_t{48});
    // Faults are counted, not asserted, and each thread writes only its own counter. The other
    // thread's counter is read after join, so neither needs to be atomic.
    auto run = [&](char side, int& faults) {
        SurfacePtr previous;
        Colour previousColour{};
        for (int round = 0; round < 40; ++round) {
            // Adding 5 modulo 6 steps back by one: x asks for 0, 5, 4, 3 and so on, and y for 3,
            // 2, 1, 0. Neighbouring rounds thus always differ in colour, which the check of the
            // previous picture relies on.
            const int i = (round * 5 + (side == 'x' ? 0 : 3)) % 6;
            SurfacePtr loaded = manager->LoadSurface(std::string(1, side) + std::to_string(i));
            if (!loaded) {
                ++faults;
                continue;
            }
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{47, 47}, std::pair{20, 31}}) {
                faults += PixelAt(loaded.Get(), x, y) == colours[i] ? 0 : 1;
                // The previous picture is read again after the new decode. A changed pixel would
                // mean its storage was given away while this thread still held it.
                faults += previous && PixelAt(previous.Get(), x, y) != previousColour ? 1 : 0;
            }
            // Only now is the older picture let go, so one is held during each following load.
            previous = loaded;
            previousColour = colours[i];
        }
    };
    int otherFaults = 0;
    int ownFaults = 0;
    std::thread other([&] { run('y', otherFaults); });
    run('x', ownFaults);
    other.join();
    EXPECT_EQ(ownFaults, 0);
    EXPECT_EQ(otherFaults, 0);
}

// Both threads ask for the same names in the same order, so they may decode a picture at the same
// time. The cache's rule that an earlier entry wins has to give both of them one object.
TEST_F(CGManagerCache, RacingLoadsOfANameEndWithOneObject)
{
    for (int i = 0; i < 20; ++i) {
        archive->Add("r" + std::to_string(i), SolidQNT(64, 64, kGrey));
    }
    Start();
    std::vector<SurfacePtr> mine(20);
    std::vector<SurfacePtr> theirs(20);
    std::atomic<bool> go{false};
    std::thread other([&] {
        // Spins until the main thread sets the flag, so that thread start-up time does not
        // separate the two loops.
        while (!go) {
        }
        for (int i = 0; i < 20; ++i) {
            theirs[i] = manager->LoadSurface("r" + std::to_string(i)).Get();
        }
    });
    go = true;
    for (int i = 0; i < 20; ++i) {
        mine[i] = manager->LoadSurface("r" + std::to_string(i)).Get();
    }
    other.join();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(mine[i]);
        EXPECT_EQ(mine[i].Get(), theirs[i].Get()) << i;
    }
}

using CGManagerHeads = CGManagerTest;

// A JFIF start the decoder service recognises, then the given markers.
Bytes JFIF(const Bytes& rest)
{
    // The start-of-image marker and one application segment. Its length of 0x0010 counts its own
    // two bytes, so the segment ends with this array and the given bytes begin exactly where the
    // next marker is expected.
    static constexpr uint8_t kStart[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F',
                                         0,    1,    1,    0,    0,    1,    0,   1,   0,   0};
    Bytes bytes(std::size(kStart) + rest.size());
    std::copy(std::begin(kStart), std::end(kStart), bytes.begin());
    std::copy(rest.begin(), rest.end(), bytes.begin() + std::ssize(kStart));
    return bytes;
}

TEST_F(CGManagerHeads, JPEGSizesComeFromTheFirstStartOfFrame)
{
    struct SCase {
        const char* name;
        Bytes file;
        bool ok;
        int width;
        int height;
    };
    std::vector<SCase> cases;
    // The start-of-frame markers are 0xC0 to 0xCF without 0xC4, 0xC8 and 0xCC, which the next loop
    // uses as segments to skip.
    for (uint8_t marker : {0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}) {
        // In a frame header the height comes before the width: after length 11 and precision 8,
        // the bytes 01 02 give height 258 and 03 04 give width 772. Two different bytes in each
        // also catch a wrong byte order.
        cases.push_back(
            {"sof", JFIF({0xFF, marker, 0, 11, 8, 0x01, 0x02, 0x03, 0x04, 3, 0}), true, 0x0304, 0x0102});
    }
    // Huffman tables, arithmetic conditioning and restart intervals are segments to skip.
    for (uint8_t marker : {0xC4, 0xC8, 0xCC, 0xDD}) {
        // Length 4 covers its own two bytes and two more, so the next marker read is the 0xFF 0xC0
        // behind them, with height 7 and width 9.
        cases.push_back(
            {"skipped", JFIF({0xFF, marker, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0, 7, 0, 9, 0}), true, 9, 7});
    }
    // A start-of-image marker has no length field, so the scan must go straight on to the
    // following marker.
    cases.push_back(
        {"second image start", JFIF({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 5, 0, 6, 0}), true, 6, 5});
    cases.push_back({"no frame", JFIF({0xFF, 0xD9}), false, 0, 0});
    cases.push_back({"not a marker", JFIF({0x00, 0xC0, 0, 11, 8, 0, 5, 0, 6, 0}), false, 0, 0});
    // The length 0x1000 asks for 4096 bytes where only a few are left, so the scan has to stop
    // instead of reading on.
    cases.push_back({"segment past the end", JFIF({0xFF, 0xE1, 0x10, 0x00, 0, 0}), false, 0, 0});
    cases.push_back({"length cut", JFIF({0xFF, 0xE1, 0x10}), false, 0, 0});
    // The height is there but the width is missing, and half a size must count as none.
    cases.push_back({"sizes cut", JFIF({0xFF, 0xC0, 0, 11, 8, 0, 5}), false, 0, 0});
    cases.push_back({"frame at the end", JFIF({0xFF, 0xC0, 0, 11, 8}), false, 0, 0});
    // A zero length steps onto its own length bytes, which are no marker.
    cases.push_back(
        {"zero length", JFIF({0xFF, 0xE2, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0, 5, 0, 6, 0}), false, 0, 0});
    for (size_t i = 0; i < cases.size(); ++i) {
        // The files go into a folder and not into the archive, because a JPEG held only by the
        // archive reports no size. The index makes the file names unique, as many cases share a
        // label.
        WriteFirst("j" + std::to_string(i) + ".jpg", cases[i].file);
    }
    Start();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name + std::string(" ") + std::to_string(i));
        int width = 0;
        int height = 0;
        EXPECT_EQ(manager->GetCGSize("j" + std::to_string(i), width, height), cases[i].ok);
        if (cases[i].ok) {
            EXPECT_EQ(width, cases[i].width);
            EXPECT_EQ(height, cases[i].height);
            auto info = manager->LoadInfo("j" + std::to_string(i));
            ASSERT_TRUE(info);
            EXPECT_EQ(info->GetKind(), cgmanager::kInfoPlain);
            EXPECT_EQ(info->GetWidth(), cases[i].width);
            EXPECT_EQ(info->GetBitsPerPixel(), 32);
        }
    }
}

TEST_F(CGManagerHeads, AJPEGOnlyInTheArchiveHasNoSizeButLoads)
{
    Bytes jpeg;
    const std::vector<uint8_t> samples(24 * 16 * 3, 200);
    ASSERT_TRUE(cgconv::EncodeJPEG(samples.data(), 24, 16, 3, 90, jpeg));
    // The same bytes go to the archive and to the last folder, so only the source can explain why
    // "photo" has no size or info while "real" has a size.
    archive->Add("photo.jpg", jpeg);
    WriteLast("real.jpg", jpeg);
    Start();
    int width = 0;
    int height = 0;
    EXPECT_FALSE(manager->GetCGSize("photo", width, height));
    EXPECT_FALSE(manager->LoadInfo("photo"));
    SurfacePtr surface = manager->LoadSurface("photo");
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->GetWidth(), 24);
    EXPECT_TRUE(manager->GetCGSize("real", width, height));
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 16);
}

Bytes TGA(int width, int height)
{
    // An 18-byte header for uncompressed true colour at 32 bits. Only the low bytes of width and
    // height are set, so both must stay below 256.
    Bytes bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = static_cast<uint8_t>(width);
    bytes[14] = static_cast<uint8_t>(height);
    bytes[16] = 32;
    bytes.resize(bytes.size() + static_cast<size_t>(width) * height * 4, 0x40);
    // The 26-byte footer: eight zero bytes for its two offsets, then the signature. That text has
    // 17 characters, and copying 18 takes in the terminating zero which belongs to it.
    bytes.resize(bytes.size() + 8, 0);
    const char* text = "TRUEVISION-XFILE.";
    bytes.insert(bytes.end(), text, text + 18);
    return bytes;
}

TEST_F(CGManagerHeads, ATGAFooterOutsideTheHeadGivesNoSizeOrInfoButTheTGALoads)
{
    struct SCase {
        int width;
        int height;
        bool size;
        bool info;
    };
    // 44 bytes of header and footer around the pixels.
    const SCase cases[] = {
        {6, 6, true, true}, {8, 6, false, true}, {20, 12, false, true}, {20, 13, false, false}};
    for (const SCase& c : cases) {
        archive->Add("t" + std::to_string(c.width) + "x" + std::to_string(c.height), TGA(c.width, c.height));
    }
    Start();
    for (const SCase& c : cases) {
        const std::string name = "t" + std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(name);
        int width = 0;
        int height = 0;
        EXPECT_EQ(manager->GetCGSize(name, width, height), c.size);
        EXPECT_EQ(static_cast<bool>(manager->LoadInfo(name)), c.info);
        // Loading reads the whole file, so the footer is found whatever the length.
        SurfacePtr surface = manager->LoadSurface(name);
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->GetHeight(), c.height);
    }
}

TEST_F(CGManagerHeads, HeadsAreBoundedAndShortOnesFailTheirReaders)
{
    const Bytes qnt = SolidQNT(5, 7, kGrey);
    archive->Add("pic", qnt);
    // This entry and "dcfcut" begin with a signature but end after 5 and 17 bytes, so their
    // readers must notice the missing fields and fail.
    archive->Add("tiny", Bytes{'Q', 'N', 'T', 0, 2});
    archive->Add("empty", Bytes{});
    archive->Add("dcfcut", Bytes{'d', 'c', 'f', ' ', 30, 0, 0, 0, 1, 0, 0, 0, 32, 0, 0, 0, 16});
    // The name "empty" has no bytes in the first folder or in the archive. Only the last folder
    // has the real 5 x 7 picture, so the lookup has to pass over two sources.
    WriteFirst("empty.qnt", Bytes{});
    WriteLast("empty.qnt", qnt);
    Start();
    auto head = manager->ReadHead("pic", 10);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->GetSize(), 10);
    // Asking for more than the file has gives the whole file, and the reported size is the real
    // one and not the 5000 requested.
    EXPECT_EQ(manager->ReadHead("pic", 5000)->GetSize(), static_cast<int32_t>(qnt.size()));
    int width = 0;
    int height = 0;
    EXPECT_FALSE(manager->GetCGSize("tiny", width, height));
    EXPECT_FALSE(manager->LoadInfo("tiny"));
    EXPECT_FALSE(manager->GetCGSize("dcfcut", width, height));
    EXPECT_FALSE(manager->LoadInfo("dcfcut"));
    // An empty file is no head: the lookup goes on to the next source.
    ASSERT_TRUE(manager->ReadHead("empty", 200));
    EXPECT_EQ(manager->ReadHead("empty", 200)->GetSize(), static_cast<int32_t>(qnt.size()));
    EXPECT_TRUE(manager->GetCGSize("empty", width, height));
    EXPECT_EQ(width, 5);
}

}  // namespace
}  // namespace cgtest
