/*
 * Draws the moving parts through SDL's OpenGL renderer in a hidden window and times the frames.
 * The picture is uploaded once as a texture. Each frame then asks PlaceParts for the positions,
 * clears, copies one cell per part and presents, and glFinish waits for the graphics card. After
 * the timed loop the last frame is drawn again and read back for its mean colour. A failed setup
 * returns the default result, whose negative time marks a side that did not run.
 */
#include "scene.h"

#include <SDL.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "scene.h"

namespace partsbench {

SRunResult RunSdlPeer()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return {};
    }
    // SDL reads these hints when the renderer is created, so they must come before
    // SDL_CreateRenderer. With vsync on, presents would wait for the display and hide the drawing
    // cost.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Window* window = SDL_CreateWindow("parts sprites", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          kViewWidth, kViewHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer =
        window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_Texture* atlas = renderer != nullptr
                             ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                                 kPictureSide, kPictureSide)
                             : nullptr;
    using FinishFunction = void (*)();
    // Looked up after the renderer, because SDL can only resolve GL functions once a GL library is
    // loaded.
    const auto finish = reinterpret_cast<FinishFunction>(SDL_GL_GetProcAddress("glFinish"));
    SDL_RendererInfo info{};
    // The driver hint is only a preference, so the name is checked to make sure the figures are
    // for OpenGL. The null tests come first, which keeps SDL_GetRendererInfo from getting a null
    // renderer.
    if (atlas == nullptr || finish == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 ||
        SDL_strcmp(info.name, "opengl") != 0) {
        std::fprintf(stderr, "SDL renderer \"opengl\": %s\n", SDL_GetError());
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        return {};
    }
    const std::vector<uint32_t> pixels = MakePicture();
    SDL_UpdateTexture(atlas, nullptr, pixels.data(), kPictureSide * 4);
    SDL_SetTextureBlendMode(atlas, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(atlas, SDL_ScaleModeLinear);

    std::vector<SPlace> places;
    auto draw = [&](int frame) {
        PlaceParts(frame, places);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
        SDL_RenderClear(renderer);
        for (const SPlace& place : places) {
            const SDL_Rect source{place.u, place.v, kPartSide, kPartSide};
            const SDL_Rect target{place.x, place.y, kPartSide, kPartSide};
            SDL_RenderCopy(renderer, atlas, &source, &target);
        }
    };
    using Clock = std::chrono::steady_clock;
    Clock::time_point start;
    Clock::duration submitting{};
    Clock::duration waiting{};
    const int frames = kWarmUpFrames + kTimedFrames;
    for (int frame = 0; frame < frames; ++frame) {
        // Frames 0 to 19 warm up; at frame 20 the clock and both sums restart, leaving frames 20
        // to 219 to be divided by kTimedFrames.
        if (frame == kWarmUpFrames) {
            start = Clock::now();
            submitting = waiting = Clock::duration();
        }
        const auto begun = Clock::now();
        draw(frame);
        SDL_RenderPresent(renderer);
        const auto submitted = Clock::now();
        // Presenting may return while the card is still drawing. Blocking here keeps one frame's
        // work from spilling into the next and gives the wait its own figure.
        finish();
        submitting += submitted - begun;
        waiting += Clock::now() - submitted;
    }
    SRunResult result;
    auto perFrame = [](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() / kTimedFrames;
    };
    result.msPerFrame = perFrame(Clock::now() - start);
    result.msDraw = perFrame(submitting);
    result.msFinish = perFrame(waiting);

    // The last frame once more, read back before its present.
    draw(frames - 1);
    // SDL does not keep the back buffer's contents after a present, hence the extra draw. It comes
    // after the times are taken, so it costs them nothing.
    std::vector<uint32_t> frame(static_cast<size_t>(kViewWidth) * kViewHeight);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.data(), kViewWidth * 4) ==
        0) {
        result.meanColour = MeanColour(frame);
    }

    SDL_DestroyTexture(atlas);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return result;
}

}  // namespace partsbench
