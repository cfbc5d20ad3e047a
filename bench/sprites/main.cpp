// Sprites per frame through the sprite engine against SDL2's own renderer on OpenGL: the same 20,000
// alpha-blended sprites from one atlas, moved every frame, no frame limiter, each frame finished on the GPU.
// Prints milliseconds per frame of each and their ratio.
//
//   bench_sprites [ours|sdl]     (both when no side is named)
#include <cstdio>
#include <cstring>

#include "scene.h"
#include "sdl_peer.h"

int main(int argc, char** argv)
{
    const char* side = argc > 1 ? argv[1] : "";
    const bool runSdl = argc < 2 || std::strcmp(side, "sdl") == 0;
    if (!runSdl) {
        std::fprintf(stderr, "usage: bench_sprites [sdl]\n");
        return 2;
    }
    std::printf("%d sprites of %dx%d from a %dx%d atlas, %dx%d view, %d warm-up and %d timed frames\n",
                spritebench::kSpriteCount, spritebench::kSpriteSide, spritebench::kSpriteSide,
                spritebench::kAtlasSide, spritebench::kAtlasSide, spritebench::kViewWidth,
                spritebench::kViewHeight, spritebench::kWarmUpFrames, spritebench::kTimedFrames);
    const double sdl = spritebench::RunSdlPeer();
    if (sdl < 0) {
        return 1;
    }
    std::printf("SDL_Renderer (opengl): %.3f ms per frame\n", sdl);
    return 0;
}
