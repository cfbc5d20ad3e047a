// A page of 30 lines of 40 Japanese characters (kana and level-1 kanji, a fixed seed) at size 24 in IPA
// Gothic. Ours: the text set on a text part with a fresh text surface manager, then one draw into the
// sprite engine's list (layout, glyphs, packing onto pages, quads). Peer: Pango with cairo laying out
// and rendering the same text into a 1280 x 720 ARGB32 surface. Then the per-frame redraw of the laid
// out page with two highlights, which is what a message window pays every frame.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../figure.h"
#include "base/sjis_literal.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "images/text_surface_manager.h"
#include "pango_peer.h"
#include "parts/core/draw_state.h"
#include "parts/core/projection.h"
#include "parts/sprites/text_sprite.h"
#include "platform/codepage.h"

namespace {

constexpr int kColumns = 40;
constexpr int kRows = 30;
constexpr int kSize = 24;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr int kRepeats = 5;
constexpr int kFrames = 200;
constexpr const char* kPeerFamily = "IPAGothic";

// Kana and the first 1,000 level-1 kanji, each line's characters drawn with Zipf weights so that
// common characters repeat as they do in prose.
std::string MakePage()
{
    std::vector<std::string> alphabet;
    auto add = [&](uint32_t code) {
        if (platform::SjisCodeOrdinal(static_cast<uint16_t>(code)) >= 0) {
            alphabet.push_back(std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
        }
    };
    for (uint32_t code = 0x829F; code <= 0x82F1; ++code) {
        add(code);
    }
    for (uint32_t code = 0x8340; code <= 0x8396; ++code) {
        add(code);
    }
    std::size_t kanji = 0;
    for (uint32_t code = 0x889F; code <= 0x9872 && kanji < 1000; ++code) {
        const auto trail = code & 0xFF;
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) {
            continue;
        }
        const std::size_t before = alphabet.size();
        add(code);
        kanji += alphabet.size() - before;
    }
    std::mt19937 random(20261214);
    std::shuffle(alphabet.begin(), alphabet.end(), random);
    std::vector<double> weights(alphabet.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        weights[i] = 1.0 / static_cast<double>(i + 1);
    }
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::string page;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            page += alphabet[pick(random)];
        }
        if (row + 1 < kRows) {
            page += '\n';
        }
    }
    return page;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

template <class F>
double Best(int repeats, F&& run)
{
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
    }
    return best;
}

void FreshTextSurfaces()
{
    textsurface::CreateTextSurfaceManager();
    textsurface::SetSurfaceFactory(surfacefactory::GetSurfaceFactory());
    textsurface::SetGraph(graph::GetGraph());
}

partsengine::SPartsDrawState PageState()
{
    partsengine::SPartsDrawState state;
    partsengine::SPartsDrawParameters placed;
    placed.x = 20;
    placed.y = 0;
    state.Combine(placed);
    return state;
}

}  // namespace

int main()
{
    surfacefactory::CreateSurfaceFactory();
    graph::CreateGraph();
    vosket::CreateSpriteEngine();
    partsengine::SetPartsScreenSize(kScreenWidth, kScreenHeight);
    partsengine::CreateDefaultProjection(kScreenWidth, kScreenHeight);
    vosket::CSpriteEngine& engine = *vosket::GetSpriteEngine();

    const std::string page = MakePage();
    std::string utf8;
    if (!platform::SjisToUtf8(page, utf8)) {
        std::fputs("bench_text_sprite: the page does not convert to UTF-8\n", stderr);
        return 1;
    }
    // Font type 0 is the engine's Gothic face, IPA Gothic on Linux.
    const textsurface::CTextSurfaceProperty property(0, kSize, 255, 255, 255, 0.0f, 0.0f, 0, 0, 0);
    const partsengine::SPartsDrawState state = PageState();

    size_t pieces = 0;
    int32_t width = 0, height = 0;
    const double ours = Best(kRepeats, [&] {
        FreshTextSurfaces();
        common::CInterfacePtr<partsengine::CTextSprite> text(new partsengine::CTextSprite);
        text->SetTextProperty(property);
        text->SetText(page);
        text->Place(state);
        engine.ClearSprites();
        text->QueueSprites();
        partsengine::EngineSpriteList sprites;
        text->CollectSprites(sprites);
        pieces = sprites.size();
        text->MeasureContent(width, height);
    });
    bool peerOk = true;
    const double peer = Best(kRepeats, [&] {
        peerOk = PangoRenderPage(utf8, kPeerFamily, kSize, kScreenWidth, kScreenHeight) && peerOk;
    });
    if (!peerOk) {
        std::fputs("bench_text_sprite: Pango could not render the page\n", stderr);
        return 1;
    }
    std::printf("%d lines of %d characters, size %d; ours %d x %d in %zu pieces; Pango face %s\n", kRows,
                kColumns, kSize, width, height, pieces, PangoFaceOf(kPeerFamily, kSize).c_str());
    std::printf("ours %.2f ms, Pango %.2f ms\n", ours * 1e3, peer * 1e3);
    std::printf("text page ours/Pango: %.2f (target at most 1.5, goal 1.0)\n", ours / peer);
    bench::PrintTimeFigure("text_sprite.page_vs_pango", ours * 1e3, peer * 1e3, "<=1.5");

    // The page laid out once; every frame draws it again with two highlights and hands it on.
    FreshTextSurfaces();
    common::CInterfacePtr<partsengine::CTextSprite> text(new partsengine::CTextSprite);
    text->SetTextProperty(property);
    text->SetText(page);
    text->AddHighlight(45, 30, 40, 40, 160);
    text->AddHighlight(600, 80, 160, 40, 40);
    const double frames = Best(3, [&] {
        for (int frame = 0; frame < kFrames; ++frame) {
            text->Tick(16);
            text->Place(state);
            engine.ClearSprites();
            text->QueueSprites();
        }
    });
    const double frameMs = frames * 1e3 / kFrames;
    std::printf("redraw of the laid-out page with two highlights: %.3f ms a frame (target below 1)\n",
                frameMs);
    bench::PrintFigure("text_sprite.redraw_with_highlights", frameMs, 1.0, "ms", frameMs, "<=1");
    engine.ClearSprites();
    vosket::ReleaseSpriteEngine();
    textsurface::DestroyDashTextSurfaceCreater();
    textsurface::DestroyTextSurfaceManager();
    return 0;
}
