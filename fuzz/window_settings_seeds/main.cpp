// Writes the seed corpus of the window-settings target: the reader's number,
// then a file made by its writer.
#include <cstdio>
#include <string>
#include <vector>

#include "mainsystem/screenshot.h"
#include "mainsystem/window_setting.h"

// Writes one seed for each reader of the window-settings target, with an image built by the
// matching Make function from sample values. The reader bytes 0, 1 and 2 are unchanged by the
// target's remainder by 3, so each image reaches the reader that understands it.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_window_settings_seeds FOLDER\n");
        return 2;
    }
    mainwindow::SWindowSetting setting{common::CInterfacePtr<ISaveData>()};
    setting.width = 1280;
    setting.height = 720;
    setting.scale = 0.75f;
    struct Seed {
        const char* name;
        unsigned char reader;
        std::vector<std::uint8_t> image;
    };
    const Seed seeds[] = {
        {"window_setting", 0, mainwindow::MakeWindowSettingImage(setting)},
        {"folder", 1, mainwindow::MakeScreenshotFolderImage("C:\\Screenshot")},
        {"type", 2, mainwindow::MakeScreenshotTypeImage(1)},
    };
    for (const Seed& seed : seeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return 1;
        }
        // Must come before the image, since the target takes the first byte as its choice and
        // parses only what follows.
        std::fputc(seed.reader, file);
        std::fwrite(seed.image.data(), 1, seed.image.size(), file);
        std::fclose(file);
    }
    return 0;
}
