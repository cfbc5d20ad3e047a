// fontpack: writes a font pack from font files, one pack font per file, each in the
// given sizes (scaled pixels, four times the shown size) for the given Shift_JIS ranges.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fontpack/font_pack_writer.h"

namespace {

// Exit code 2 marks a mistake in the arguments; main keeps 1 for fonts that cannot be rendered and
// output that cannot be written.
int Usage()
{
    std::fputs(
        "usage: fontpack OUT.fnl -s SIZE[,SIZE...] [-r RANGE]... FONTFILE[:INDEX]...\n"
        "Sizes are glyph heights in scaled pixels (4 x the text size). Ranges are\n"
        "hexadecimal Shift_JIS codes, \"20-7E\" or \"8140\"; by default 20-7E, A1-DF,\n"
        "8140-84BE and 889F-9FFC. Each font file becomes one pack font, in order.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        return Usage();
    }
    const std::string output = argv[1];
    std::vector<uint32_t> sizes;
    std::vector<fontpack::SCodeRange> ranges;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options and font files may be mixed in any order, and repeated -s or -r options add to
        // their lists. An option that is the last argument has no value, so it fails this test and
        // ends in the '-' branch, which prints the usage.
        if (arg == "-s" && i + 1 < argc) {
            std::string list = argv[++i];
            // For "64,96" at goes 0, 3, 6 and the loop ends. The test is <= so that an empty piece
            // after a trailing comma is seen too: "64,96," gives "" as its third piece, which
            // strtol reads as 0 and the size check refuses.
            for (std::size_t at = 0; at <= list.size();) {
                std::size_t comma = list.find(',', at);
                if (comma == std::string::npos) {
                    comma = list.size();
                }
                const long size = std::strtol(list.substr(at, comma - at).c_str(), nullptr, 10);
                if (size < 1) {
                    std::fprintf(stderr, "fontpack: bad size in %s\n", list.c_str());
                    return 2;
                }
                sizes.push_back(static_cast<uint32_t>(size));
                at = comma + 1;
            }
        } else if (arg == "-r" && i + 1 < argc) {
            fontpack::SCodeRange range;
            if (!fontpack::ParseRange(argv[++i], range)) {
                std::fprintf(stderr, "fontpack: bad range %s\n", argv[i]);
                return 2;
            }
            ranges.push_back(range);
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    // The argument count alone does not show that both a size and a font file were given, so this
    // is tested after parsing.
    if (sizes.empty() || files.empty()) {
        return Usage();
    }
    // The defaults are used only when there is no -r at all; a single -r replaces all four ranges.
    if (ranges.empty()) {
        ranges = {{0x20, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x84BE}, {0x889F, 0x9FFC}};
    }
    std::vector<fontpack::SFont> fonts;
    for (const std::string& spec : files) {
        std::string path = spec;
        int index = 0;
        const std::size_t colon = spec.rfind(':');
        // Only a colon with nothing but digits after it splits off an index: "a.ttc:1" becomes
        // "a.ttc" and 1, while "C:\a.ttf" keeps its drive colon.
        if (colon != std::string::npos && colon + 1 < spec.size() &&
            spec.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
            path = spec.substr(0, colon);
            index = std::atoi(spec.c_str() + colon + 1);
        }
        fontpack::SFont font;
        // Each font gets the same sizes in the order given. One failure ends the run before the
        // output is opened, so an older pack stays as it was.
        for (uint32_t size : sizes) {
            fontpack::SSize rendered;
            std::string error;
            if (!fontpack::RenderSize(path, index, size, ranges, rendered, error)) {
                std::fprintf(stderr, "fontpack: %s\n", error.c_str());
                return 1;
            }
            font.sizes.push_back(std::move(rendered));
        }
        fonts.push_back(std::move(font));
    }
    const std::vector<uint8_t> pack = fontpack::WritePack(fonts);
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
    if (!out) {
        std::fprintf(stderr, "fontpack: cannot write %s\n", output.c_str());
        return 1;
    }
    // The number of sizes is that of each font, not the sum over the fonts.
    std::printf("fontpack: %zu fonts, %zu sizes, %zu bytes\n", fonts.size(), sizes.size(), pack.size());
    return 0;
}
