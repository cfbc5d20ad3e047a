// Writes the seed corpus of the cursor settings target: files of every switch
// setting from the writer, and the same cut before its later switches.
#include <cstdio>
#include <string>
#include <vector>

#include "mainsystem/mouse_cursor.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_mouse_cursor_setting_seeds FOLDER\n");
        return 2;
    }
    for (int switches = 0; switches < 8; ++switches) {
        const std::vector<std::uint8_t> whole =
            ozrel::CMouseCursor::Serialise((switches & 1) != 0, (switches & 2) != 0, (switches & 4) != 0);
        for (const std::size_t size : {whole.size(), whole.size() - 4, whole.size() - 8}) {
            const std::string path =
                std::string(argv[1]) + "/switches" + std::to_string(switches) + "_" + std::to_string(size);
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr || std::fwrite(whole.data(), 1, size, file) != size) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            std::fclose(file);
        }
    }
    return 0;
}
