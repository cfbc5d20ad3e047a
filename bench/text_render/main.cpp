// Pages of Japanese text drawn character by character: through the text surface
// manager (a fresh one per run, so every distinct character is rendered once) and by
// plain FreeType rendering every glyph as it is drawn. Prints the ratio of the times.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../figure.h"
#include "base/sjis_literal.h"
#include "freetype_peer.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "images/graph_implement.h"
#include "images/text_surface_manager.h"
#include "platform/codepage.h"
#include "platform/font_face.h"

namespace {

constexpr int kPages = 20;
constexpr int kColumns = 40;
constexpr int kRows = 30;
constexpr int kSize = 24;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr int kRepeats = 3;

using Page = std::vector<std::string>;

// Kana and the first 1,000 level-1 kanji, drawn with Zipf weights so that common
// characters repeat as they do in prose.
std::vector<Page> MakePages()
{
    std::vector<std::string> alphabet;
    // Codes without an ordinal are dropped silently, so callers can pass whole ranges. The string
    // holds the lead byte first, then the trail byte, as Shift_JIS text is stored.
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
        // The loop counts straight through the codes, so it also meets values that are no valid
        // trail byte: after 0x88FC it skips everything up to 0x8940.
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) {
            continue;
        }
        // The growth of the alphabet tells whether add accepted the code, so gaps in the table do
        // not use up the limit of 1,000.
        const std::size_t before = alphabet.size();
        add(code);
        kanji += alphabet.size() - before;
    }
    // The fixed seed gives the same pages on each start of the program, which keeps timings
    // comparable.
    std::mt19937 random(20261214);
    // The position after shuffling is the character's rank. Without the shuffle the largest
    // weights would all fall on the first kana, as the alphabet is built in code order.
    std::shuffle(alphabet.begin(), alphabet.end(), random);
    std::vector<double> weights(alphabet.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Rank 1 weighs 1, rank 2 weighs 0.5 and rank 10 weighs 0.1; the distribution normalises
        // the sum itself.
        weights[i] = 1.0 / static_cast<double>(i + 1);
    }
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::vector<Page> pages(kPages);
    for (Page& page : pages) {
        for (int i = 0; i < kColumns * kRows; ++i) {
            page.push_back(alphabet[pick(random)]);
        }
    }
    return pages;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs the callable kRepeats times and keeps the shortest wall-clock time in seconds, so a run
// slowed by other work does not count. Whatever the callable constructs and destroys is part of
// the time.
template <class F>
double Best(F&& run)
{
    double best = 1e30;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
    }
    return best;
}

// The factory and graph are made once, outside the timing. The manager is local to the timed
// callable, so each repeat pays again for the first rendering of its characters, while repeats
// within the run can profit from what the manager holds.
double Ours(const std::vector<Page>& pages, std::size_t count,
            const textsurface::CTextSurfaceProperty& property, ISurface& screen)
{
    common::CInterfacePtr<ISurfaceFactory> factory(new surfacefactory::CSurfaceFactory);
    common::CInterfacePtr<IGraph> graph(new graph::CGraphImplement);
    return Best([&] {
        textsurface::CTextSurfaceManager manager;
        manager.SetSurfaceFactory(factory);
        manager.SetGraph(graph);
        for (std::size_t p = 0; p < count; ++p) {
            for (int i = 0; i < kColumns * kRows; ++i) {
                auto glyph = manager.GetTextSurface(pages[p][static_cast<std::size_t>(i)], property);
                if (!glyph) {
                    continue;
                }
                // Cells run left to right, then down: i = 85 is column 5 of row 2, at x = 120, y =
                // 48.
                const int x = (i % kColumns) * kSize;
                const int y = (i / kColumns) * kSize;
                const int w = std::min(glyph->GetWidth(), kScreenWidth - x);
                // The 30 rows of 24 pixels fill the 720 lines exactly, so the last row, at y =
                // 696, has just 24 left. A taller glyph surface is cut there to keep the blend
                // inside the screen.
                const int h = std::min(glyph->GetHeight(), kScreenHeight - y);
                graph->BlendAlpha(&screen, x, y, glyph.Get(), 0, 0, w, h);
            }
        }
    });
}

double Peer(const std::vector<Page>& pages, std::size_t count, CFreeTypePeer& peer, ISurface& screen)
{
    return Best([&] {
        for (std::size_t p = 0; p < count; ++p) {
            for (int i = 0; i < kColumns * kRows; ++i) {
                std::u16string unicode;
                // The conversion from Shift_JIS sits inside the timed loop, so its cost counts
                // towards the peer's time.
                platform::SjisToUtf16(pages[p][static_cast<std::size_t>(i)], unicode);
                // Takes the first UTF-16 unit as the code point, which is enough for characters
                // outside the surrogate range; an empty result draws code point 0.
                peer.Draw(screen, (i % kColumns) * kSize, (i / kColumns) * kSize,
                          unicode.empty() ? 0 : unicode[0]);
            }
        }
    });
}

}  // namespace

int main()
{
    platform::SFontFile file;
    if (!platform::FindFontFile("ＭＳ ゴシック"_sj, file)) {
        std::fputs("bench_text_render: IPAGothic is not installed (fonts-ipafont-gothic)\n", stderr);
        return 1;
    }
    // The path and the index both come from the lookup, since one font file can hold several
    // faces.
    auto peer = CFreeTypePeer::Open(file.path, file.index, kSize);
    if (!peer) {
        std::fprintf(stderr, "bench_text_render: FreeType cannot open %s\n", file.path.c_str());
        return 1;
    }
    surfacefactory::CSurface screen;
    if (!screen.Create(kScreenWidth, kScreenHeight, surfacefactory::SurfaceKind::ColourAndAlpha)) {
        return 1;
    }
    const std::vector<Page> pages = MakePages();
    const textsurface::CTextSurfaceProperty plain(0, kSize, 255, 255, 255, 0.0f, 0.0f, 0, 0, 0);
    // Differs from the plain property only in the two values 1.0 and 2.0, reported below as weight
    // 1 and edge 2.
    const textsurface::CTextSurfaceProperty styled(0, kSize, 255, 255, 255, 1.0f, 2.0f, 0, 0, 0);
    std::printf("%d pages of %d x %d characters, size %d, face %s\n", kPages, kColumns, kRows, kSize,
                file.path.c_str());

    // All measurements draw onto the same screen, which is not cleared in between.
    const double peerAll = Peer(pages, pages.size(), *peer, screen);
    const double oursAll = Ours(pages, pages.size(), plain, screen);
    std::printf("ours %.1f ms, FreeType %.1f ms\n", oursAll * 1e3, peerAll * 1e3);
    std::printf("ours / FreeType: %.2f (target at most 1.5, goal below 1.0)\n", oursAll / peerAll);
    bench::PrintTimeFigure("text_render.pages_vs_freetype", oursAll * 1e3, peerAll * 1e3, "<=1.5");

    // One page of 1,200 characters offers less repetition than twenty, so the first rendering of
    // each glyph weighs more in this ratio.
    const double peerFirst = Peer(pages, 1, *peer, screen);
    const double oursFirst = Ours(pages, 1, plain, screen);
    std::printf("first page alone: ours %.1f ms, FreeType %.1f ms, ratio %.2f\n", oursFirst * 1e3,
                peerFirst * 1e3, oursFirst / peerFirst);

    const double oursStyled = Ours(pages, pages.size(), styled, screen);
    // The divisor is still the time of the unstyled FreeType pages, so the ratio includes the
    // extra cost of the styling.
    std::printf("weight 1, edge 2: ours %.1f ms, ratio to plain FreeType %.2f\n", oursStyled * 1e3,
                oursStyled / peerAll);
    return 0;
}
