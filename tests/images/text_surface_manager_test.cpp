#include "images/text_surface_manager.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "base/debug_output.h"
#include "text_fixture.h"
#include "vm/main_system_interfaces.h"

namespace {

using fontpack::SFont;
using fontpack::SSize;
using textsurface::CTextSurfaceProperty;
using texttest::kPackFont;

CTextSurfaceProperty Colour(int32_t red, int32_t green = 0, int32_t edgeBlue = 0,
                            int32_t fontType = kPackFont, int32_t size = 64)
{
    return CTextSurfaceProperty(fontType, size, red, green, 0, 0, 0, 0, 0, edgeBlue);
}

// The manager with its use stamps reachable.
class CManager : public textsurface::CTextSurfaceManager {
public:
    using CTextSurfaceManager::SetStampCounter;
};

class TextSurfaceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_manager.SetSurfaceFactory(texttest::NewFactory());
        m_manager.SetGraph(texttest::NewGraph());
        m_manager.SetFontPackPath("codeFont.fnl");
    }

    void WritePack(const std::vector<SFont>& fonts)
    {
        m_folder.Write("codeFont.fnl", fontpack::WritePack(fonts));
    }

    texttest::CGameFolder m_folder;
    CManager m_manager;
};

TEST(TextSurfacePropertyTest, ClampsColoursAndOrdersFieldByField)
{
    const CTextSurfaceProperty p(1, 20, -5, 300, 128, 1.5f, 2.0f, 256, -1, 7);
    EXPECT_EQ(p.GetColour(0), 0);
    EXPECT_EQ(p.GetColour(1), 255);
    EXPECT_EQ(p.GetColour(2), 128);
    EXPECT_EQ(p.GetColour(3), 255);
    EXPECT_EQ(p.GetEdgeColour(0), 255);
    EXPECT_EQ(p.GetEdgeColour(1), 0);
    EXPECT_EQ(p.GetEdgeColour(3), 255);
    const CTextSurfaceProperty defaults;
    EXPECT_EQ(defaults.GetSize(), 16);
    EXPECT_EQ(defaults.GetColour(0), 255);
    EXPECT_EQ(defaults.GetEdgeColour(0), 0);

    // Each pair differs in one field; the earlier field decides even against later ones.
    const CTextSurfaceProperty base(0, 16, 1, 1, 1, 1.0f, 1.0f, 1, 1, 1);
    const CTextSurfaceProperty larger[] = {
        {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},        {0, 17, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 16, 2, 0, 0, 0, 0, 0, 0, 0},       {0, 16, 1, 2, 0, 0, 0, 0, 0, 0},
        {0, 16, 1, 1, 2, 0, 0, 0, 0, 0},       {0, 16, 1, 1, 1, 2.0f, 0, 0, 0, 0},
        {0, 16, 1, 1, 1, 1.0f, 1.5f, 0, 0, 0}, {0, 16, 1, 1, 1, 1.0f, 1.0f, 2, 0, 0},
        {0, 16, 1, 1, 1, 1.0f, 1.0f, 1, 2, 0}, {0, 16, 1, 1, 1, 1.0f, 1.0f, 1, 1, 2},
    };
    for (const CTextSurfaceProperty& p2 : larger) {
        EXPECT_TRUE(base < p2);
        EXPECT_TRUE(p2 > base);
        EXPECT_FALSE(p2 < base);
    }
    EXPECT_FALSE(base < base);
    // A weight that is not a number keeps the order strict.
    const CTextSurfaceProperty nan(0, 16, 0, 0, 0, std::nanf(""), std::nanf(""), 0, 0, 0);
    EXPECT_TRUE(nan == CTextSurfaceProperty(0, 16, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(TextSurfacePropertyTest, FontNamesAndDrawHeight)
{
    EXPECT_STREQ(CTextSurfaceProperty::GetFontName(0), "ＭＳ ゴシック"_sj);
    EXPECT_STREQ(CTextSurfaceProperty::GetFontName(1), "ＭＳ 明朝"_sj);
    EXPECT_STREQ(CTextSurfaceProperty::GetFontName(2), "@ＭＳ ゴシック"_sj);
    EXPECT_STREQ(CTextSurfaceProperty::GetFontName(3), "@ＭＳ 明朝"_sj);
    EXPECT_STREQ(CTextSurfaceProperty::GetFontName(7), "ＭＳ ゴシック"_sj);
    EXPECT_STREQ(CTextSurfaceProperty::GetFontName(-1), "ＭＳ ゴシック"_sj);
    EXPECT_STREQ(CTextSurfaceProperty::GetFontName(256), "外部フォント"_sj);
    EXPECT_EQ(CTextSurfaceProperty(0, 15, 0, 0, 0, 0, 0, 0, 0, 0).GetDrawHeight(), 16);
    EXPECT_EQ(CTextSurfaceProperty(0, 16, 0, 0, 0, 1.5f, 2.5f, 0, 0, 0).GetDrawHeight(), 22);
    EXPECT_EQ(CTextSurfaceProperty(0, 16, 0, 0, 0, 40.0f, 0, 0, 0, 0).GetDrawHeight(), 48);
    EXPECT_EQ(CTextSurfaceProperty(0, INT32_MAX, 0, 0, 0, 0, 0, 0, 0, 0).GetDrawHeight(), INT32_MAX);
}

TEST_F(TextSurfaceManagerTest, SameLookTwiceIsTheSameSurface)
{
    auto first = m_manager.GetTextSurface("A", Colour(1));
    ASSERT_TRUE(first);
    const int64_t used = m_manager.GetUsedBytes();
    EXPECT_EQ(used, 32 * 64 * 4);
    auto second = m_manager.GetTextSurface("A", Colour(1));
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(m_manager.GetUsedBytes(), used);
    EXPECT_EQ(m_manager.GetCachedCount(), 1u);
    // Edge colour alone makes another entry; so does the text.
    auto edged = m_manager.GetTextSurface("A", Colour(1, 0, 9));
    EXPECT_NE(edged.Get(), first.Get());
    m_manager.GetTextSurface("B", Colour(1));
    EXPECT_EQ(m_manager.GetCachedCount(), 3u);
}

TEST_F(TextSurfaceManagerTest, FailuresCacheNothing)
{
    EXPECT_FALSE(m_manager.GetTextSurface("", Colour(1, 0, 0, 0, 16)));
    EXPECT_FALSE(m_manager.GetTextSurface("A", Colour(1, 0, 0, 0, 0)));
    EXPECT_FALSE(m_manager.GetTextSurface("A", Colour(1, 0, 0, 0, INT32_MAX)));
    // A tiny pack size stretched to a huge request would pass the surface factory's limit.
    WritePack({SFont{{SSize{4, {}, {texttest::SolidGlyph(0x41, 4, 4)}}}}});
    EXPECT_FALSE(m_manager.GetTextSurface("A", Colour(1, 0, 0, kPackFont, 100000)));
    auto stretched = m_manager.GetTextSurface("A", Colour(1, 0, 0, kPackFont, 40));
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->GetWidth(), 40);
    m_manager.Clear();
    CManager bare;
    EXPECT_FALSE(bare.GetTextSurface("A", Colour(1)));
    EXPECT_EQ(m_manager.GetCachedCount(), 0u);
    EXPECT_EQ(m_manager.GetUsedBytes(), 0);
}

// 1024 blank cells of 64 x 64 fill the cache to exactly 16 MiB. The stamps start
// just below 2^31 so that the newest half of the entries pass it.
TEST_F(TextSurfaceManagerTest, TrimsLeastRecentlyUsedFirstAcrossTheOld32BitLimit)
{
    m_manager.SetStampCounter((int64_t{1} << 31) - 600);
    std::vector<common::CInterfacePtr<ISurface>> kept;
    for (int i = 0; i < 1024; ++i) {
        auto s = m_manager.GetTextSurface("\x82\xA0", Colour(i & 255, i >> 8));
        ASSERT_TRUE(s);
        ASSERT_EQ(s->GetWidth(), 64);
        if (i == 0) {
            kept.push_back(s);
        }
        if (i == 1000) {
            // A hit renews the oldest entry: it is now among the newest.
            EXPECT_EQ(m_manager.GetTextSurface("\x82\xA0", Colour(0)).Get(), kept[0].Get());
        }
    }
    EXPECT_EQ(m_manager.GetUsedBytes(), textsurface::kCacheHighWater);
    EXPECT_EQ(m_manager.GetCachedCount(), 1024u);
    // The next request trims first: 513 entries go, the last one taking the total below 8 MiB.
    m_manager.GetTextSurface("A", Colour(0));
    EXPECT_EQ(m_manager.GetCachedCount(), 1024u - 513u + 1u);
    EXPECT_EQ(m_manager.GetUsedBytes(), textsurface::kCacheLowWater - 64 * 64 * 4 + 32 * 64 * 4);
    // Entries 1-513 went; the renewed entry 0 and entries from 514 on stayed.
    const std::size_t count = m_manager.GetCachedCount();
    EXPECT_EQ(m_manager.GetTextSurface("\x82\xA0", Colour(0)).Get(), kept[0].Get());
    m_manager.GetTextSurface("\x82\xA0", Colour(514 & 255, 514 >> 8));
    m_manager.GetTextSurface("\x82\xA0", Colour(1023 & 255, 1023 >> 8));
    EXPECT_EQ(m_manager.GetCachedCount(), count);
    m_manager.GetTextSurface("\x82\xA0", Colour(513 & 255, 513 >> 8));
    EXPECT_EQ(m_manager.GetCachedCount(), count + 1);
    // A surface still held by a caller outlives its entry.
    EXPECT_EQ(kept[0]->GetWidth(), 64);
}

TEST_F(TextSurfaceManagerTest, PackSizesChooseTheRenderingSizeAndScale)
{
    WritePack({SFont{{SSize{48, {}, {texttest::SolidGlyph(0x8140, 48, 48)}}}},
               SFont{{SSize{50, {}, {texttest::SolidGlyph(0x8140, 50, 50)}}}}, SFont{{SSize{0, {}, {}}}}});
    const struct {
        int32_t fontType;
        int32_t size;
        int width;
        int height;
        int centreAlpha;
    } cases[] = {
        {kPackFont, 12, 12, 12, 255},    // the pack's own size: no scaling
        {kPackFont, 10, 10, 10, 255},    // rendered at 12, scaled by 40/48
        {kPackFont, 16, 16, 16, 255},    // the largest size serves larger requests: 12 scaled by 64/48
        {kPackFont + 1, 12, 11, 11, 0},  // 50 looked up again as 48: a blank cell scaled by 48/50
        {kPackFont + 2, 12, 12, 12, 0},  // only a size of 0: never divided by, a blank cell
        {kPackFont + 3, 12, 12, 12, 0},  // no such font
    };
    for (const auto& c : cases) {
        auto s = m_manager.GetTextSurface("\x81\x40", Colour(1, 0, 0, c.fontType, c.size));
        ASSERT_TRUE(s) << c.fontType << " " << c.size;
        EXPECT_EQ(std::make_pair(s->GetWidth(), s->GetHeight()), std::make_pair(c.width, c.height))
            << c.fontType << " " << c.size;
        EXPECT_EQ(texttest::Alpha(*s.Get(), c.width / 2, c.height / 2), c.centreAlpha)
            << c.fontType << " " << c.size;
    }
    int32_t width = 0;
    EXPECT_TRUE(m_manager.MeasureTextWidth(Colour(1, 0, 0, kPackFont + 1, 12), "\x81\x40", width));
    EXPECT_EQ(width, 12);
}

// A size far above the pack's is stretched only as far as its caller shows it: the cut surface is the
// whole surface's top-left corner (up to its last source pixel), is not kept (its key names the whole
// character), and the caller still learns the whole width. A caller that shows all of it gets what the
// plain call gives.
TEST_F(TextSurfaceManagerTest, AStretchMakesOnlyTheCornerItsCallerShows)
{
    // A 4 x 4 cell at 4 pixels: ink in its top-left quarter and a bar along its bottom row.
    WritePack({SFont{{SSize{
        16,
        {},
        {texttest::ArtGlyph(
            0x8140, {"########........", "########........", "########........", "########........",
                     "########........", "########........", "########........", "########........",
                     "................", "................", "................", "................",
                     "................", "................", "....####........", "....####........"})}}}}});
    auto* recording = new texttest::CSizeRecordingFactory;
    m_manager.SetSurfaceFactory(common::CInterfacePtr<ISurfaceFactory>(recording));
    const CTextSurfaceProperty huge = Colour(1, 0, 0, kPackFont, 40);
    int32_t width = 0;
    auto cut = m_manager.GetTextSurface("\x81\x40", huge, 30, 20, width);
    ASSERT_TRUE(cut);
    EXPECT_EQ(std::make_pair(cut->GetWidth(), cut->GetHeight()), std::make_pair(30, 20));
    EXPECT_EQ(std::make_pair(recording->widest, recording->tallest), std::make_pair(30, 20));
    EXPECT_EQ(width, 40);
    EXPECT_EQ(m_manager.GetCachedCount(), 0u);
    EXPECT_EQ(m_manager.GetUsedBytes(), 0);
    // Nothing shown at all still measures the character.
    EXPECT_TRUE(m_manager.GetTextSurface("\x81\x40", huge, 0, -5, width));
    EXPECT_EQ(width, 40);

    auto whole = m_manager.GetTextSurface("\x81\x40", huge);
    ASSERT_TRUE(whole);
    ASSERT_EQ(std::make_pair(whole->GetWidth(), whole->GetHeight()), std::make_pair(40, 40));
    // The cut reads no source pixel past those it shows, so only the span of the last one it reads (rows
    // 10 on, which the whole surface blends into the blank row below) is held instead of fading.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(std::memcmp(cut->GetPixelAddress(x, y), whole->GetPixelAddress(x, y), 4), 0)
                << x << " " << y;
        }
    }
    EXPECT_EQ(texttest::Alpha(*cut.Get(), 5, 19), 255);
    EXPECT_EQ(texttest::Alpha(*cut.Get(), 25, 19), 0);
    EXPECT_EQ(m_manager.GetTextSurface("\x81\x40", huge, 40, 40, width).Get(), whole.Get());
    EXPECT_EQ(width, 40);
    m_manager.Clear();
    auto shownWhole = m_manager.GetTextSurface("\x81\x40", huge, 41, 1000, width);
    EXPECT_EQ(std::make_pair(shownWhole->GetWidth(), shownWhole->GetHeight()), std::make_pair(40, 40));
    EXPECT_EQ(m_manager.GetCachedCount(), 1u);
}

TEST_F(TextSurfaceManagerTest, FontTypeSevenDrawsTheGothicFace)
{
    auto gothic = m_manager.GetTextSurface("あ"_sj, Colour(1, 0, 0, 0, 24));
    auto seven = m_manager.GetTextSurface("あ"_sj, Colour(1, 0, 0, 7, 24));
    ASSERT_TRUE(gothic);
    ASSERT_TRUE(seven);
    ASSERT_NE(gothic.Get(), seven.Get());
    for (int y = 0; y < 24; ++y) {
        EXPECT_EQ(std::memcmp(gothic->GetPixelAddress(0, y), seven->GetPixelAddress(0, y), 24 * 4), 0) << y;
    }
}

// The main thread and the construction worker render, measure and make dashes at once.
TEST_F(TextSurfaceManagerTest, TwoThreadsShareTheManager)
{
    textsurface::CDashTextSurfaceCreater dash;
    dash.SetSurfaceFactory(texttest::NewFactory());
    dash.SetGraph(texttest::NewGraph());
    const char* const texts[] = {"あ"_sj, "い"_sj, "A", "漢"_sj, "字"_sj, "1"};
    std::atomic<int> failures{0};
    auto work = [&](int seed) {
        for (int i = 0; i < 60; ++i) {
            const CTextSurfaceProperty property(i % 2, 16 + (i + seed) % 5, seed, i, 0, (i % 3) * 0.5f,
                                                (i % 4) * 0.75f, 0, 0, 0);
            const char* text = texts[(i + seed) % 6];
            auto s = m_manager.GetTextSurface(text, property);
            int32_t width = 0;
            m_manager.MeasureTextWidth(property, text, width);
            if (!s || s->GetWidth() != width) {
                ++failures;
            }
            auto line = m_manager.CreateTextCanvas(dash, 3 * width, property.GetDrawHeight(), property);
            if (!line || line->GetWidth() != 3 * width) {
                ++failures;
            }
        }
    };
    std::thread worker(work, 1);
    work(2);
    worker.join();
    EXPECT_EQ(failures.load(), 0);
}

class CSettings : public IRyn0Ini2 {
public:
    int GetIniFileVersion() override { return 0; }
    const char* GetGameName() override { return ""; }
    const char* GetRegName() override { return ""; }
    const char* GetCodeName() override { return "game.v2.qcf"; }
    const char* GetDLLFolder() override { return ""; }
    const char* GetLoadDLL(int) override { return nullptr; }
    const char* GetSaveFolder() override { return ""; }
    bool UseJoypad() override { return false; }
    int GetViewWidth() override { return 0; }
    int GetViewHeight() override { return 0; }
    int GetSubViewWidth() override { return 0; }
    int GetSubViewHeight() override { return 0; }
};

TEST(TextSurfaceComponentTest, InitNamesThePackAfterTheProgramAndNeedsEveryService)
{
    texttest::CGameFolder folder;
    folder.Write("game.v2Font.fnl",
                 fontpack::WritePack({SFont{{SSize{64, {}, {texttest::SolidGlyph(0x41, 24, 64)}}}}}));
    CSettings settings;
    surfacefactory::ReleaseSurfaceFactory();
    graph::ReleaseGraph();
    ASSERT_TRUE(textsurface::CreateTextSurfaceManager());
    EXPECT_FALSE(textsurface::InitTextSurfaceManager()) << "no main system";
    common::SetInterfaceProvider(
        [&](const common::InterfaceId& id) -> void* { return id == IID_IRyn0Ini2 ? &settings : nullptr; });
    EXPECT_FALSE(textsurface::InitTextSurfaceManager()) << "no surface factory";
    surfacefactory::CreateSurfaceFactory();
    EXPECT_FALSE(textsurface::InitTextSurfaceManager()) << "no pixel operations";
    EXPECT_FALSE(textsurface::CreateTextCanvas(32, 32, CTextSurfaceProperty()));
    graph::CreateGraph();
    EXPECT_TRUE(textsurface::InitTextSurfaceManager());

    auto s = textsurface::GetTextSurface("A", Colour(1, 0, 0, kPackFont, 16));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetWidth(), 6);
    EXPECT_EQ(texttest::Alpha(*s.Get(), 2, 8), 255);
    EXPECT_TRUE(textsurface::CreateTextCanvas(32, 32, CTextSurfaceProperty()));
    int32_t width = 0;
    EXPECT_TRUE(textsurface::MeasureTextWidth(Colour(1, 0, 0, kPackFont, 16), "A", width));
    EXPECT_EQ(width, 6);

    textsurface::DestroyDashTextSurfaceCreater();
    textsurface::DestroyTextSurfaceManager();
    EXPECT_FALSE(textsurface::GetTextSurface("A", Colour(1)));
    EXPECT_FALSE(textsurface::CreateTextCanvas(32, 32, CTextSurfaceProperty()));
    EXPECT_EQ(s->GetWidth(), 6) << "a surface handed out outlives the manager";
    common::SetInterfaceProvider({});
    graph::ReleaseGraph();
    surfacefactory::ReleaseSurfaceFactory();
}

}  // namespace
