// The font pack reader and the renderer over arbitrary pack files: the input is
// written as the pack, then every font's nearest sizes, glyph widths, glyph reads
// and renders are asked for codes taken from the input's last bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "graphics/surface_factory.h"
#include "images/graph_implement.h"
#include "images/text_surface_creater.h"

namespace {

constexpr char kPackName[] = "fuzzFont.fnl";

// One scratch game folder per run, removed when the program ends.
struct ScratchFolder {
    ScratchFolder()
        : path(std::filesystem::temp_directory_path() /
               ("veyra-fuzz-fontpack-" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(path);
        std::string engine = path.string();
        std::replace(engine.begin(), engine.end(), '/', '\\');
        filesystem::SetBaseFolder(engine);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFolder folder;
    if (std::FILE* file = std::fopen((folder.path / kPackName).c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    // Up to eight codes from the last 16 bytes: one-byte and two-byte forms.
    std::vector<std::uint32_t> codes = {0x41, 0x8140};
    for (std::size_t i = size >= 16 ? size - 16 : 0; i + 1 < size; i += 2) {
        codes.push_back(data[i] < 0x80 ? data[i + 1] : (std::uint32_t{data[i]} << 8) | data[i + 1]);
    }

    textsurface::CTextSurfaceCreater creater;
    creater.SetSurfaceFactory(common::CInterfacePtr<ISurfaceFactory>(new surfacefactory::CSurfaceFactory));
    creater.SetGraph(common::CInterfacePtr<IGraph>(new graph::CGraphImplement));
    creater.SetFontPackPath(kPackName);
    if (!creater.OpenFontPack()) {
        return 0;
    }
    textsurface::CExternalFontPack& pack = creater.GetFontPack();
    const int fonts = static_cast<int>(std::min<std::size_t>(pack.GetFonts().size(), 4));
    for (int font = -1; font <= fonts; ++font) {
        for (std::int32_t wanted : {1, 48, 64, 96, INT32_MAX}) {
            const std::int32_t nearest = pack.GetNearestSize(font, wanted);
            for (std::uint32_t code : codes) {
                std::int32_t width = 0;
                std::vector<std::uint8_t> bitmap;
                pack.GetGlyphWidth(font, nearest, code, width);
                pack.ReadGlyph(font, nearest, code, width, bitmap);
                std::string text;
                if (code > 0xFF) {
                    text += static_cast<char>(code >> 8);
                }
                text += static_cast<char>(code & 0xFF);
                // Keep renders small: the size bound, not the fuzzer, decides large ones.
                const std::int32_t textSize = std::clamp(nearest / 4, 1, 64);
                const textsurface::CTextSurfaceProperty property(textsurface::kExternalFontBase + font,
                                                                 textSize, 1, 2, 3, (code & 3) * 0.5f,
                                                                 (code & 12) * 0.25f, 4, 5, 6);
                creater.Render(property, text);
                creater.Measure(property, text, width);
            }
        }
    }
    return 0;
}
