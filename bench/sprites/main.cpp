// Sprites per frame through the sprite engine against SDL2's own renderer on OpenGL: the same 20,000
// alpha-blended sprites from one atlas, moved every frame, no frame limiter, each frame finished on the GPU.
// Prints milliseconds per frame of each and their ratio.
//
//   bench_sprites [ours|sdl]     (both when no side is named)
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ours.h"
#include "scene.h"
#include "sdl_peer.h"

int main(int argc, char** argv)
{
    const char* side = argc > 1 ? argv[1] : "";
    const bool runOurs = argc < 2 || std::strcmp(side, "ours") == 0;
    const bool runSdl = argc < 2 || std::strcmp(side, "sdl") == 0;
    if (argc > 2 || (!runOurs && !runSdl)) {
        std::fprintf(stderr, "usage: bench_sprites [ours|sdl]\n");
        return 2;
    }
    std::printf("%d sprites of %dx%d from a %dx%d atlas, %dx%d view, %d warm-up and %d timed frames\n",
                spritebench::kSpriteCount, spritebench::kSpriteSide, spritebench::kSpriteSide,
                spritebench::kAtlasSide, spritebench::kAtlasSide, spritebench::kViewWidth,
                spritebench::kViewHeight, spritebench::kWarmUpFrames, spritebench::kTimedFrames);
    spritebench::SRunResult ours;
    if (runOurs) {
        ours = spritebench::RunSpriteEngine();
        if (ours.msPerFrame < 0) {
            return 1;
        }
        std::printf("sprite engine:         %8.3f ms per frame (mean colour %.2f)\n", ours.msPerFrame,
                    ours.meanColour);
    }
    spritebench::SRunResult sdl;
    if (runSdl) {
        sdl = spritebench::RunSdlPeer();
        if (sdl.msPerFrame < 0) {
            return 1;
        }
        std::printf("SDL_Renderer (opengl): %8.3f ms per frame (mean colour %.2f)\n", sdl.msPerFrame,
                    sdl.meanColour);
    }
    if (runOurs && runSdl) {
        const double ratio = ours.msPerFrame / sdl.msPerFrame;
        std::printf("ratio ours/SDL: %.3f\n", ratio);
        // The line bench/run collects: name, ours, peer, ratio and the target.
        std::printf("figure sprites.frame %.3fms %.3fms %.3f <=1.5\n", ours.msPerFrame, sdl.msPerFrame,
                    ratio);
        // A side that draws something else would make the ratio meaningless.
        if (std::fabs(ours.meanColour - sdl.meanColour) > 0.02 * sdl.meanColour + 0.5) {
            std::printf("warning: the two sides' last frames differ\n");
            return 1;
        }
    }
    return 0;
}
