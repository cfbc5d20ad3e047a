// The input method's composition as the engine draws it: at the composition
// point, in the composition font scaled with the view, with the segment being
// converted and the cursor marked; from the host's editing events to pixels.
#include "mainsystem/composition_drawing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "graphics/graph_engine.h"
#include "mainsystem/window_input.h"
#include "platform/font_face.h"
#include "platform/gpu/gl_device.h"
#include "platform/gpu/offscreen_window.h"
#include "platform/text_input.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "support/gpu_required.h"

namespace compositiondrawingtest {

using mainwindow::CCompositionDrawing;
using mainwindow::SOverlayBox;

const char* Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

class CNoScreensaver : public IDisableScreensaver {
public:
    void SetEnabled(bool) override {}
    bool IsEnabled() override { return false; }
};

// The host window whose editing events feed the window's input objects.
class CompositionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::StartVideo().started);
        std::string error;
        ASSERT_TRUE(host.Create(platform::WindowDescription{}, error)) << error;
        host.Show();
        Pump();
    }
    void TearDown() override
    {
        platform::textinput::Close();
        Pump();
    }
    void Pump()
    {
        platform::Message message;
        while (host.PeekMessage(message)) {
            input.OnMessage(message, false);
        }
    }
    void Compose(const char* utf8, int start, int length)
    {
        ASSERT_TRUE(platform::textinput::synthetic::Compose(host.Handle(), utf8, start, length));
        Pump();
    }
    mainwindow::CInputString& Text() { return input.GetInputString(); }

    platform::Window host;
    CNoScreensaver screensaver;
    mainwindow::CWindowInput input{host, &screensaver};
};

// The ink of `sjis` as the face draws it at `em` pixels.
std::vector<uint8_t> Ink(const std::string& sjis, int em, int& width)
{
    std::unique_ptr<platform::CFontFace> face = platform::CFontFace::Create("ＭＳ ゴシック"_sj, em);
    if (!face) {
        width = 0;
        return {};
    }
    width = face->MeasureAdvance(sjis);
    std::vector<uint8_t> bits(static_cast<size_t>(width) * static_cast<size_t>(em), 0);
    face->Draw(sjis, bits.data(), width, width, em);
    return bits;
}

// The colour the boxes leave at a pixel, 0 where none covers it.
uint32_t ColourAt(const std::vector<SOverlayBox>& boxes, int x, int y)
{
    uint32_t colour = 0;
    for (const SOverlayBox& box : boxes) {
        if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) {
            colour = box.colour;
        }
    }
    return colour;
}

TEST_F(CompositionTest, NothingIsDrawnWhileNothingIsComposed)
{
    CCompositionDrawing& drawing = input.GetCompositionDrawing();
    EXPECT_TRUE(drawing.Boxes().empty());
    // The input method composes only once opened.
    Compose(Utf8(u8"にほん"), 3, 0);
    EXPECT_TRUE(drawing.Boxes().empty());
    Text().OpenIME();
    Compose(Utf8(u8"にほん"), 3, 0);
    EXPECT_FALSE(drawing.Boxes().empty());
    // Committing ends it, and so does closing.
    ASSERT_TRUE(platform::synthetic::Text(host, Utf8(u8"日本")));
    Pump();
    EXPECT_TRUE(drawing.Boxes().empty());
    Compose(Utf8(u8"にほん"), 3, 0);
    EXPECT_FALSE(drawing.Boxes().empty());
    Text().CloseIME();
    EXPECT_TRUE(drawing.Boxes().empty());
}

// The text stands at the composition point in the font's scaled height; the
// segment being converted is drawn light on its mark, the rest dark on white,
// and the cursor is a bar after the segment.
TEST_F(CompositionTest, TheTextIsDrawnAtThePointInTheScaledFont)
{
    Text().OpenIME();
    Text().SetViewPlacement(10, 20, 1.5f, 1.5f);
    Text().SetFont(24, "ＭＳ ゴシック"_sj, 400);
    Text().SetPosition(100, 50);
    Compose(Utf8(u8"日本語"), 1, 2);
    const std::string sjis = "日本語"_sj;
    const int em = 36;  // 24 at a scale of 1.5
    const int left = 160;
    const int top = 95;
    int width = 0;
    const std::vector<uint8_t> ink = Ink(sjis, em, width);
    ASSERT_GT(width, 0) << "the face is installed";
    int oneWidth = 0;
    Ink("日"_sj, em, oneWidth);

    const std::vector<SOverlayBox>& boxes = input.GetCompositionDrawing().Boxes();
    int inked = 0;
    for (int y = 0; y < em; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inSegment = x >= oneWidth;
            const bool isInk = ink[static_cast<size_t>(y) * static_cast<size_t>(width) + x] != 0;
            const uint32_t expected =
                isInk ? (inSegment ? CCompositionDrawing::kSegmentInk : CCompositionDrawing::kInk)
                      : (inSegment ? CCompositionDrawing::kSegment : CCompositionDrawing::kBackground);
            const uint32_t colour = ColourAt(boxes, left + x, top + y);
            inked += isInk ? 1 : 0;
            ASSERT_EQ(colour, expected) << "at " << x << ", " << y;
        }
    }
    EXPECT_GT(inked, em * 3) << "three characters' worth of ink";
    EXPECT_EQ(ColourAt(boxes, left - 1, top + 5), 0u) << "nothing left of the point";
    EXPECT_EQ(ColourAt(boxes, left + 5, top - 1), 0u) << "nothing above the point";
    // Underlined: thin under the whole text, thick under the segment.
    EXPECT_EQ(ColourAt(boxes, left + 2, top + em), CCompositionDrawing::kInk);
    EXPECT_EQ(ColourAt(boxes, left + 2, top + em + 1), CCompositionDrawing::kBackground);
    EXPECT_EQ(ColourAt(boxes, left + oneWidth + 2, top + em + 1), CCompositionDrawing::kInk);
    // The cursor after the segment, over the whole line.
    EXPECT_EQ(ColourAt(boxes, left + width, top), CCompositionDrawing::kInk);
    EXPECT_EQ(ColourAt(boxes, left + width, top + em - 1), CCompositionDrawing::kInk);

    // A new scale moves and resizes it without a new call from the program.
    Text().SetViewPlacement(0, 0, 1.0f, 1.0f);
    const std::vector<SOverlayBox>& moved = input.GetCompositionDrawing().Boxes();
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.front().left, 100);
    EXPECT_EQ(moved.front().top, 50);
    EXPECT_EQ(moved.front().bottom - moved.front().top, 24 + 2);
}

TEST_F(CompositionTest, TheCursorStandsWhereTheInputMethodPutsIt)
{
    Text().OpenIME();
    Text().SetFont(20, "ＭＳ 明朝"_sj, 400);
    Text().SetPosition(0, 0);
    std::unique_ptr<platform::CFontFace> face = platform::CFontFace::Create("ＭＳ 明朝"_sj, 20);
    ASSERT_TRUE(face);
    const std::string text = "aにほ"_sj;
    struct Case {
        int start;
        std::string before;
    };
    const Case cases[] = {{0, ""}, {1, "a"}, {2, "aに"_sj}, {3, text}};
    for (const Case& c : cases) {
        Compose(Utf8(u8"aにほ"), c.start, 0);
        const std::vector<SOverlayBox>& boxes = input.GetCompositionDrawing().Boxes();
        ASSERT_FALSE(boxes.empty());
        const SOverlayBox& cursor = boxes.back();
        EXPECT_EQ(cursor.left, face->MeasureAdvance(c.before)) << c.start;
        EXPECT_EQ(cursor.right - cursor.left, 1);
        EXPECT_EQ(cursor.bottom - cursor.top, 20);
    }
}

// A bold weight thickens every stroke by a pixel; a face the desktop does not
// have draws in the standard one.
TEST_F(CompositionTest, BoldAndUnknownFaces)
{
    Text().OpenIME();
    Text().SetPosition(0, 0);
    Compose(Utf8(u8"本"), 1, 0);
    const auto inkCount = [&] {
        int count = 0;
        for (const SOverlayBox& box : input.GetCompositionDrawing().Boxes()) {
            if (box.colour == CCompositionDrawing::kInk && box.bottom - box.top == 1 && box.top < 24) {
                count += box.right - box.left;
            }
        }
        return count;
    };
    Text().SetFont(24, "ＭＳ ゴシック"_sj, 400);
    const int regular = inkCount();
    Text().SetFont(24, "ＭＳ ゴシック"_sj, 700);
    const int bold = inkCount();
    EXPECT_GT(bold, regular);
    Text().SetFont(24, "NoSuchFace", 400);
    EXPECT_EQ(inkCount(), regular);
}

// A point or a font the program gives far out of range draws off the screen
// or at the largest line, never past the ends of int.
TEST_F(CompositionTest, FarPointsAndHugeFontsStayInRange)
{
    Text().OpenIME();
    Compose(Utf8(u8"にほん"), 3, 0);
    Text().SetViewPlacement(2147483000, -2147483000, 1.0f, 1.0f);
    Text().SetPosition(2147483000, -2147483000);
    Text().SetFont(2147483647, "ＭＳ ゴシック"_sj, 400);
    const std::vector<SOverlayBox>& boxes = input.GetCompositionDrawing().Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().left, CCompositionDrawing::kFarPoint);
    EXPECT_EQ(boxes.front().top, -CCompositionDrawing::kFarPoint);
    EXPECT_EQ(boxes.front().bottom - boxes.front().top, CCompositionDrawing::kMaxLineHeight + 2);
}

// The whole way: the host's editing events, the window's input objects, the
// view's frame on a real OpenGL device, read back before the swap.
class FrameBeforeSwap final : public mainwindow::IFramePacing {
public:
    bool SleepWhileInactive() override { return false; }
    bool IsWindowActive() override { return true; }
    bool LimitFrame() override
    {
        beforePresent();
        return true;
    }
    void Sleep(uint32_t) override {}
    std::function<void()> beforePresent;
};

class ClearingPlugin final : public common::NotifyRefCounter<IGraphPlugin> {
public:
    bool Prepare() override { return true; }
    bool Draw() override { return engine->Clear(0xFF336699u); }
    bool End() override { return engine->RemovePlugin(this); }
    bool WantsFrame() override { return true; }
    void OnCountChanged(int32_t) override {}

    IGraphEngine* engine = nullptr;
};

class CompositionDrawn : public CompositionTest {};

TEST_F(CompositionDrawn, EditingEventsReachThePixelsOfARealFrame)
{
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    platform::gpu::OffscreenWindow window(kWidth, kHeight);
    std::shared_ptr<platform::gpu::IDeviceFactory> devices(platform::gpu::CreateOpenGlDeviceFactory());
    graphengined3d11::CGraphEngine* engine = nullptr;
    auto pacing = std::make_shared<FrameBeforeSwap>();
    std::vector<uint8_t> backBuffer;
    mainwindow::CMainView::SServices services;
    services.engines = [&](const common::CSize& view, const common::CSize& client, uint64_t handle,
                           uint64_t module, bool development, IDXOption* option) -> IGraphEngine* {
        engine = new graphengined3d11::CGraphEngine(view, client, handle, module, option, development,
                                                    {devices, graphengined3d11::CreateBuiltInShaderSource()});
        return engine;
    };
    services.pacing = pacing;
    services.clientSize = [](uint64_t, int& width, int& height) {
        width = kWidth;
        height = kHeight;
        return true;
    };
    services.composition = &input.GetCompositionDrawing();
    pacing->beforePresent = [&] {
        backBuffer.assign(static_cast<size_t>(kWidth) * kHeight * 4, 0x55);
        ASSERT_TRUE(engine->Device()->ReadBack(0, backBuffer.data(), kWidth * 4));
    };
    ClearingPlugin plugin;  // outlives the view, which ends its drawers
    mainwindow::CMainView view(services);
    view.SetSize(kWidth, kHeight);
    common::CInterfacePtr<IGraphEngine> counted(
        static_cast<IGraphEngine*>(view.GetGraphEngine(window.Handle(), false)));
    ASSERT_TRUE(counted);
    VEYRA_NEED_GPU(counted->Initialize());
    plugin.engine = counted.Get();
    counted->AddPlugin(&plugin);
    counted.Reset();
    const auto pixel = [&](int x, int y) {
        const uint8_t* p = &backBuffer[(static_cast<size_t>(y) * kWidth + x) * 4];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    };
    constexpr uint32_t kFrame = 0x336699;

    Text().OpenIME();
    Text().SetFont(32, "ＭＳ ゴシック"_sj, 400);
    Text().SetPosition(200, 120);
    Compose(Utf8(u8"漢字"), 2, 0);
    ASSERT_TRUE(view.Present(window.Handle(), 0, false));
    int width = 0;
    const std::vector<uint8_t> ink = Ink("漢字"_sj, 32, width);
    ASSERT_GT(width, 0);
    int inked = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool isInk = ink[static_cast<size_t>(y) * static_cast<size_t>(width) + x] != 0;
            inked += isInk ? 1 : 0;
            ASSERT_EQ(pixel(200 + x, 120 + y), isInk ? 0x000000u : 0xFFFFFFu) << "at " << x << ", " << y;
        }
    }
    EXPECT_GT(inked, 64);
    EXPECT_EQ(pixel(199, 130), kFrame);
    EXPECT_EQ(pixel(200 + width, 130), 0x000000u) << "the cursor after the text";
    EXPECT_EQ(pixel(210, 152), 0x000000u) << "the underline";

    // Committed, the composition leaves the frame as the game drew it.
    ASSERT_TRUE(platform::synthetic::Text(host, Utf8(u8"漢字")));
    Pump();
    ASSERT_TRUE(view.Present(window.Handle(), 0, false));
    EXPECT_EQ(pixel(210, 130), kFrame);
    EXPECT_EQ(pixel(200 + width, 130), kFrame);
}

}  // namespace compositiondrawingtest
