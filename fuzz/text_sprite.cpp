// Text parts' saved blocks, with the text and its inline tags inside them: byte
// 0 picks the save version 34 + (byte mod 12), the rest is the block. It is
// loaded (which lays the text out on glyph pages), drawn with two anchors and a
// surface area, hit-tested, saved, loaded again and compared, and dumped.
// Glyphs come from a small font pack; inputs asking for other fonts or for
// glyphs above 64 pixels are passed over so that a run stays short.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "fontpack/font_pack_writer.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "images/text_surface_manager.h"
#include "parts/core/draw_state.h"
#include "parts/core/gui_model.h"
#include "parts/core/projection.h"
#include "parts/sprites/sprite_support.h"
#include "parts/sprites/text_sprite.h"
#include "seed_writer.h"
#include "vm/main_system_interfaces.h"

namespace {

using TextHolder = common::CInterfacePtr<partsengine::CTextSprite>;

// Turns away inputs that would draw slowly, then takes a text sprite through loading, drawing, hit
// tests, saving, reloading and dumping, and traps when a save fails or the reloaded sprite saves
// differently. Both entry points call Services before making a sprite; it sets up the surface
// factory, graph, font pack and text surface manager once per process. Bounded looks at the raw
// bytes before that, so a refused input costs little. The seed writer shares SaveOf and shapes its
// blocks to the layout the target reads.
constexpr int32_t kPackFont = textsurface::kExternalFontBase;
constexpr int32_t kMaxSize = 64;

class CSettings : public IRyn0Ini2 {
public:
    int GetIniFileVersion() override { return 0; }
    const char* GetGameName() override { return ""; }
    const char* GetRegName() override { return ""; }
    const char* GetCodeName() override { return "fuzz.qcf"; }
    const char* GetDLLFolder() override { return ""; }
    const char* GetLoadDLL(int) override { return nullptr; }
    const char* GetSaveFolder() override { return ""; }
    bool UseJoypad() override { return false; }
    int GetViewWidth() override { return 0; }
    int GetViewHeight() override { return 0; }
    int GetSubViewWidth() override { return 0; }
    int GetSubViewHeight() override { return 0; }
};

fontpack::SGlyph Solid(uint32_t code, int width)
{
    fontpack::SGlyph glyph;
    glyph.code = code;
    glyph.width = width;
    // One byte per pixel, fully inked, over 64 rows: the glyph height must agree with the size 64
    // stated for the pack.
    std::vector<uint8_t> ink(static_cast<size_t>(width) * 64, 255);
    glyph.rows = fontpack::PackRows(ink.data(), width, 64, width);
    return glyph;
}

// Made once per process: a pack with A, B, あ and the full-width dash, on a 640 x 360 parts screen.
struct SServices {
    SServices()
        : folder(std::filesystem::temp_directory_path() /
                 ("veyra-fuzz-text-" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(folder);
        std::string engine = folder.string();
        // The engine's paths use backslashes, while the host folder keeps its own form for the
        // standard library calls.
        std::replace(engine.begin(), engine.end(), '/', '\\');
        filesystem::SetBaseFolder(engine);
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        // 0x82A0 and 0x815C are the Shift-JIS codes of あ and the full-width dash, the two
        // characters the seeds use besides A and B.
        const std::vector<uint8_t> pack = fontpack::WritePack({fontpack::SFont{{fontpack::SSize{
            64, {}, {Solid('A', 24), Solid('B', 32), Solid(0x82A0, 64), Solid(0x815C, 64)}}}}});
        if (std::FILE* file = std::fopen((folder / "fuzzFont.fnl").c_str(), "wb")) {
            std::fwrite(pack.data(), 1, pack.size(), file);
            std::fclose(file);
        }
        // Answers for the settings interface alone and gives null for other ids. It is in place
        // only while the text surface manager is created and initialised; the empty provider set
        // afterwards drops the captured this.
        common::SetInterfaceProvider([this](const common::InterfaceId& id) -> void* {
            return id == IID_IRyn0Ini2 ? &settings : nullptr;
        });
        textsurface::CreateTextSurfaceManager();
        textsurface::InitTextSurfaceManager();
        common::SetInterfaceProvider({});
        partsengine::SetPartsScreenSize(640, 360);
        partsengine::CreateDefaultProjection(640, 360);
    }
    ~SServices() { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    CSettings settings;
};

SServices& Services()
{
    // Built on first use and destroyed at process exit, which also removes the folder with the
    // font pack.
    static SServices services;
    return services;
}

int32_t WordAt(const std::uint8_t* data, std::size_t size, std::size_t at)
{
    // A word that does not fit in full reads as 0, so callers need no length check of their own.
    // The memcpy allows any alignment, which matters because the block starts one byte into the
    // input.
    if (at + 4 > size) {
        return 0;
    }
    uint32_t word = 0;
    std::memcpy(&word, data + at, 4);
    return static_cast<int32_t>(word);
}

// Every number after the key in the bytes.
bool AnyValue(const std::uint8_t* data, std::size_t size, const char* key, bool (*refused)(long))
{
    // The copy gives strtol a terminating zero even when the number is the last thing in the
    // input.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        // Without digits strtol gives 0, so "size=x" passes the size test, while "size=100" gives
        // 100 and is refused.
        const long value = std::strtol(text.c_str() + at + std::strlen(key), nullptr, 10);
        if (refused(value)) {
            return true;
        }
    }
    return false;
}

// Fonts of the pack at sizes it draws quickly: the block's two decorations and every tag.
bool Bounded(const std::uint8_t* data, std::size_t size)
{
    // The decorations start at bytes 0 and 48 of the block, each with its font type and then its
    // size as 32-bit words, so the words at 0, 4, 48 and 52 are read.
    for (const std::size_t decoration : {std::size_t{0}, std::size_t{48}}) {
        const int32_t type = WordAt(data, size, decoration);
        const int32_t fontSize = WordAt(data, size, decoration + 4);
        if (type < kPackFont || fontSize > kMaxSize) {
            return false;
        }
    }
    // Searches the raw bytes instead of parsing tags, so a match counts wherever it stands, even
    // outside a tag. This may refuse harmless inputs.
    return !AnyValue(data, size, "size=", [](long v) { return v > kMaxSize; }) &&
           !AnyValue(data, size, "type=", [](long v) { return v < kPackFont; });
}

std::vector<uint8_t> SaveOf(const partsengine::CTextSprite& text)
{
    fileimage::CFileImageMaker maker;
    if (!text.Save(maker)) {
        std::fprintf(stderr, "text sprite: a loaded block does not save\n");
        __builtin_trap();
    }
    return maker.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || !Bounded(data + 1, size - 1)) {
        return 0;
    }
    Services();
    // Gives 34 to 45: byte 4 means version 38, and byte 12 wraps round to 34 again.
    const int32_t version = 34 + data[0] % 12;
    TextHolder text(new partsengine::CTextSprite);
    fileimage::CFileImageAnalyser analyser(data + 1, size - 1);
    if (!text->Load(version, analyser, false)) {
        return 0;
    }
    partsengine::SPartsDrawState state;
    partsengine::SPartsDrawParameters placed;
    placed.x = 40;
    placed.y = 30;
    state.Combine(placed);
    // One sprite serves all three anchors, so later passes run on whatever the earlier placing and
    // ticks left in it.
    for (const uint8_t anchor : {uint8_t{1}, uint8_t{5}, uint8_t{9}}) {
        state.originMode = anchor;
        text->Place(state);
        text->QueueSprites();
        text->HitTest(44, 33, state, anchor == 5);
        text->Tick(70);
    }
    text->Width();
    text->Height();
    float corners[8];
    text->GetDrawnCorners(corners);
    const std::vector<uint8_t> saved = SaveOf(*text.Get());
    // The second sprite loads with kPartsSaveVersion, not the input's version, because Save takes
    // no version and writes one layout. The comparison is therefore between two saves, never with
    // the raw input.
    TextHolder again(new partsengine::CTextSprite);
    fileimage::CFileImageAnalyser back(saved);
    // Everything a load keeps is saved again: the second block is the first.
    if (!again->Load(partsengine::kPartsSaveVersion, back, false) || SaveOf(*again.Get()) != saved) {
        std::fprintf(stderr, "text sprite: a saved block does not read back the same\n");
        __builtin_trap();
    }
    std::string dump;
    text->Dump("", dump);
    // Left until after the comparison, as dropping a line changes the text that a save would
    // write.
    text->RemoveFirstLine();
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    using namespace partsengine;
    Services();
    // Both properties use the pack's font at sizes within kMaxSize, as Bounded demands; a seed
    // outside those limits would be skipped by the target.
    const textsurface::CTextSurfaceProperty pack(kPackFont, 16, 255, 255, 255, 0, 0, 0, 0, 0);
    const textsurface::CTextSurfaceProperty ruby(kPackFont, 8, 200, 200, 255, 0, 0, 0, 0, 0);
    auto seed = [&](const char* name, const std::string& body, int version, auto&& configure) {
        TextHolder text(new CTextSprite);
        text->SetTextProperty(pack);
        text->SetRubyTextProperty(ruby);
        text->SetTagProcessing(true);
        configure(*text.Get());
        text->SetText(body);
        std::vector<uint8_t> bytes = SaveOf(*text.Get());
        if (version < kByteFieldsVersion) {
            // The text position was a word before.
            const size_t at = 48 + 48 + 1 + 4 + 4;
            // Save wrote the position as one byte at offset 105. Three zero bytes behind it widen
            // it to a little-endian word of the same value, so 02 becomes 02 00 00 00.
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1, {0, 0, 0});
        }
        // Added last, since the offset above counts from the start of the block. Version 38 is
        // stored as 4, which the target turns back into 38.
        bytes.insert(bytes.begin(), static_cast<uint8_t>(version - 34));
        return fuzzharness::WriteSeed(folder, name, bytes);
    };
    const std::string a = "あ"_sj;
    const std::string dash = "―"_sj;
    bool ok = seed("plain", "AB\nBA", kPartsSaveVersion, [](CTextSprite&) {});
    // Once a seed has failed, the later ones are neither built nor written.
    ok = ok && seed("tags",
                    "A${font size=32 r=10 tracking=2}B${/font}${pos 右上}"_sj + a + "${time 40}AB${/time}\n" +
                        dash + dash + dash,
                    kPartsSaveVersion, [](CTextSprite& t) {
                        t.SetSurfaceArea(2, 3, 40, 20);
                        t.AddHighlight(1, 3, 255, 0, 0);
                    });
    ok = ok && seed("ruby", "B${ruby text=\"" + a + a + "\" size=12}AB${/ruby}A${ruby text=x}B", 38,
                    [](CTextSprite& t) {
                        t.SetShowLineBreaks(true);
                        t.SetTimePerCharacter(30);
                    });
    if (!ok) {
        std::fputs("text sprite: a seed could not be made\n", stderr);
    }
    return ok;
}
