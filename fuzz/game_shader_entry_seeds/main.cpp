// Writes the seed corpus of the game-shader entry target: the byte code of every game-shader fixture (vertex
// and pixel shaders of the mesh, skinned, instanced, shadow-map and filter paths, models 4.0 and 5.0).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game_shader_fixtures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_game_shader_entry_seeds FOLDER\n", stderr);
        return 2;
    }
    for (const gameshaders::SGameShader& shader : gameshaders::AllGameShaders()) {
        std::ofstream out(std::string(argv[1]) + "/" + shader.name + ".dxbc", std::ios::binary);
        out.write(reinterpret_cast<const char*>(shader.dxbc.data()),
                  static_cast<std::streamsize>(shader.dxbc.size()));
    }
    return 0;
}
