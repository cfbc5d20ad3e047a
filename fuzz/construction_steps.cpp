// Construction sprites' saved blocks: byte 0 picks the save version 34 + (byte mod 12), the rest is the
// block. It is loaded (which builds every step), saved, loaded again and compared, and dumped. CGs come
// from an archive in memory and text from a small font pack; surfaces are bounded at 512 per side so a
// run stays short.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "cgconv/container_writers.h"
#include "cgconv/picture_writers.h"
#include "fontpack/font_pack_writer.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "images/cg_components.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "images/text_surface_manager.h"
#include "parts/construction/construction_commands.h"
#include "parts/construction/construction_sprite.h"
#include "parts/construction/construction_worker.h"
#include "qpapack/memory_archive.h"
#include "seed_writer.h"
#include "vm/main_system_interfaces.h"

namespace {

// A side of exactly 512 still passes, since WithinBounds turns down only larger ones.
constexpr int32_t kMaxSide = 512;

// The first two channels hold x * 8 and y * 8, so neighbouring pixels differ and a paste from the
// wrong place changes the result. The products wrap at 256, from a coordinate of 32 on; the
// largest picture made here is 24 by 16, which reaches 184 and 120.
common::CInterfacePtr<surfacefactory::CSurface> Picture(int width, int height, uint8_t alpha)
{
    common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
    surface->Create(width, height, surfacefactory::SurfaceKind::ColourAndAlpha);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = surface->GetPixelAddress(x, y);
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = 90;
            p[3] = alpha;
        }
    }
    return surface;
}

// Gives the encoded bytes as a plain vector. With no encoder or no result it gives an empty vector
// instead of failing, and the archive entry made from it is then empty.
std::vector<uint8_t> QNT(ISurface& surface)
{
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    common::CInterfacePtr<IMemory> bytes(encoder ? encoder->Encode(&surface) : nullptr);
    return bytes ? std::vector<uint8_t>(bytes->GetData(), bytes->GetData() + bytes->GetSize())
                 : std::vector<uint8_t>();
}

// Answers the settings questions asked while the text surface manager is set up. The code name is
// the one answer with content; the others are empty, zero, false or null.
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

// Makes a glyph with every pixel inked, 64 rows high to match the one font size in the pack. The
// ink buffer holds one byte per pixel, so a width of 24 needs 24 * 64 = 1536 bytes.
fontpack::SGlyph Solid(uint32_t code, int width)
{
    fontpack::SGlyph glyph;
    glyph.code = code;
    glyph.width = width;
    std::vector<uint8_t> ink(static_cast<size_t>(width) * 64, 255);
    glyph.rows = fontpack::PackRows(ink.data(), width, 64, width);
    return glyph;
}

// The services a build uses, made once per process: the CGs "cg" (opaque) and "glass" (alpha), the
// container "framed" with margins, and a pack with A, B and the full-width dash.
struct SServices {
    // The random suffix gives each process a folder of its own. The destructor removes the whole
    // folder, so two runs sharing one would delete each other's font file.
    SServices()
        : folder(std::filesystem::temp_directory_path() /
                 ("veyra-fuzz-construction-" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(folder);
        // The base folder is handed over with backslashes, while the folder member keeps the
        // platform's own form for fopen and remove_all.
        std::string engine = folder.string();
        std::replace(engine.begin(), engine.end(), '/', '\\');
        filesystem::SetBaseFolder(engine);
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        decodecg::CreateDecodeCG();
        // The archive is filled before the CG manager is given it, and the member keeps it for the
        // life of the process.
        archive = common::CInterfacePtr<qpapack::CMemoryArchive>(new qpapack::CMemoryArchive);
        archive->Add("cg", QNT(*Picture(24, 16, 255).Get()));
        archive->Add("glass", QNT(*Picture(8, 8, 100).Get()));
        // The numbers have to agree with the picture inside: 4 + 14 + 2 = 20 across and 2 + 6 + 4
        // = 12 down.
        archive->Add("framed",
                     cgconv::MakePCF(20, 12, 32, "framed", 4, 2, 2, 4, QNT(*Picture(14, 6, 255).Get())));
        cgmanager::CreateCGManager();
        cgmanager::InitCGManager(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false);
        // 0x815C is the Shift-JIS code of the dash and has to match the bytes 81 5C in the text
        // seed below. A character outside these three has no glyph in this pack.
        const std::vector<uint8_t> pack = fontpack::WritePack({fontpack::SFont{
            {fontpack::SSize{64, {}, {Solid('A', 24), Solid('B', 32), Solid(0x815C, 40)}}}}});
        // The font file is written before the text surface manager is initialised. If it cannot be
        // opened, the setup carries on without it.
        if (std::FILE* file = std::fopen((folder / "fuzzFont.fnl").c_str(), "wb")) {
            std::fwrite(pack.data(), 1, pack.size(), file);
            std::fclose(file);
        }
        // The provider knows just the settings interface and gives null for every other id. It is
        // needed only while the text manager is created and initialised, and is cleared again
        // afterwards so that no later lookup reaches this object through it.
        common::SetInterfaceProvider([this](const common::InterfaceId& id) -> void* {
            return id == IID_IRyn0Ini2 ? &settings : nullptr;
        });
        textsurface::CreateTextSurfaceManager();
        textsurface::InitTextSurfaceManager();
        common::SetInterfaceProvider({});
    }
    // The one instance is a function static, so this runs at normal process exit and not after
    // each input.
    ~SServices() { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    common::CInterfacePtr<qpapack::CMemoryArchive> archive;
    CSettings settings;
    // Every sprite here is constructed with this worker's address. Sprites are locals of the two
    // entry points, so a worker inside the static services outlives them.
    partsengine::CConstructionWorker worker;
};

SServices& Services()
{
    // Built on the first call, by whichever entry point comes first, and reused by every later
    // input, so the encoding and font work is paid for once.
    static SServices services;
    return services;
}

// Sizes a step asks a surface to take: creations and the scaled CG pastes.
bool WithinBounds(const partsengine::CConstructionProcessList& list)
{
    // Elements 4 and 5 of the destination are the width and height. A creation always counts, but
    // a paste counts only with interpolation 1 or 2: command 13 with a width of 4000 passes at
    // interpolation 0 and is refused at 1. Only the upper bound is tested, so zero and negative
    // sides go on to the load.
    for (const partsengine::CConstructionProcess& step : list) {
        const bool creates = step.command == 0 || step.command == 1;
        const bool scales =
            (step.command == 13 || step.command == 14 || step.command == 20 || step.command == 22) &&
            (step.interpolation == 1 || step.interpolation == 2);
        if ((creates || scales) && (step.destination[4] > kMaxSide || step.destination[5] > kMaxSide)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    SServices& services = Services();
    // The remainder keeps the version within 34 to 45: byte 11 gives 45 and byte 12 gives 34
    // again.
    const int32_t version = 34 + data[0] % 12;
    {
        // Read once without building to keep the surfaces bounded.
        fileimage::CFileImageAnalyser probe(data + 1, size - 1);
        partsengine::CConstructionProcessList list;
        // A block this list cannot load is not dropped here; it still goes to the sprite's own
        // Load, so that refusals are exercised there too.
        if (list.Load(version, probe) && !WithinBounds(list)) {
            return 0;
        }
    }
    common::CInterfacePtr<partsengine::CConstructionSprite> sprite(
        new partsengine::CConstructionSprite(&services.worker));
    // A fresh analyser starts again at the first byte of the block, because the probe has already
    // been read from.
    fileimage::CFileImageAnalyser analyser(data + 1, size - 1);
    // A refused block is an ordinary outcome for arbitrary bytes, so it ends the run without a
    // report.
    if (!sprite->Load(version, analyser, false)) {
        return 0;
    }
    fileimage::CFileImageMaker maker;
    sprite->Save(maker);
    common::CInterfacePtr<partsengine::CConstructionSprite> again(
        new partsengine::CConstructionSprite(&services.worker));
    // Save is given no version, so its output is read back as kConstructionSaveVersion and not as
    // the input's version. A block that came in as version 34 therefore also checks that its steps
    // survive the move to the current layout.
    fileimage::CFileImageAnalyser back(maker.bytes);
    // Everything a load keeps is saved again: the second list is the first.
    if (!again->Load(partsengine::kConstructionSaveVersion, back, false) ||
        !(again->GetSteps() == sprite->GetSteps())) {
        std::fprintf(stderr, "construction steps: a saved block does not read back the same\n");
        // The trap ends the process, which makes the fuzzer keep this input. A second load that
        // fails counts the same as one that gives different steps.
        __builtin_trap();
    }
    std::string dump;
    // The text itself is not checked; the call is there to run the dump over whatever steps were
    // loaded.
    sprite->Dump("", dump);
    return 0;
}

namespace {

// Sets the fields for every kind of shape at once, whether or not the given command uses them, so
// one helper serves all the families. The destination list is copied without a length check and
// must not be longer than step.destination; the callers here pass six values.
partsengine::CConstructionProcess Shape(int32_t command, std::initializer_list<int32_t> destination,
                                        int32_t r, int32_t g, int32_t b, int32_t a)
{
    partsengine::CConstructionProcess step;
    step.command = command;
    std::copy(destination.begin(), destination.end(), step.destination);
    step.color1[0] = r;
    step.color1[1] = g;
    step.color1[2] = b;
    step.color1[3] = a;
    step.lineWidth = 3;
    step.radiusX = 9;
    step.radiusY = 6;
    step.arcStart = 20;
    step.arcSweep = 200;
    step.rotation = 15;
    step.round1 = true;
    step.round2 = true;
    // Taken as x, y pairs these are (4, 4), (40, 8), (30, 30) and (6, 24), all inside the 48 by 32
    // surface each seed starts with.
    step.points = {4, 4, 40, 8, 30, 30, 6, 24};
    return step;
}

}  // namespace

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    using partsengine::CConstructionProcess;
    struct SSeed {
        const char* name;
        std::vector<CConstructionProcess> steps;
    };
    // The loops below reach these three entries by position: 0 for fills, 1 for text, 2 for CGs. A
    // new seed belongs after them, and the text entry must keep its text step first, since that
    // step is copied as a template.
    std::vector<SSeed> seeds = {
        {"fills_and_filters",
         {CConstructionProcess::Fill(48, 32, 10, 20, 30), CConstructionProcess::BlendFill(20, 20, 200, 0, 0),
          CConstructionProcess::FillWithAlpha(10, 10, 0, 0, 255, 128),
          CConstructionProcess::Gradation(48, 32, 0, 0, 0, 255, 255, 255),
          CConstructionProcess::AlphaGradationV(0, 48, 32, 255, 0),
          CConstructionProcess::AlphaGradationH(0, 48, 32, 0, 255)}},
        {"text",
         {CConstructionProcess::Text(2, 2,
                                     "AB\n\x81\x5C\x81\x5C"
                                     "A",
                                     textsurface::CTextSurfaceProperty(textsurface::kExternalFontBase, 16,
                                                                       255, 255, 0, 0, 0, 0, 0, 0),
                                     1, 2)}},
        {"cg_parts", {CConstructionProcess::CGPartCopy("cg", 20, 10, 24, 16)}},
    };
    // The fill supplies the area and first colour, and only the command number changes. The second
    // colour and the blur are set for all of them.
    for (int32_t command : {5, 9, 15, 16, 17, 27, 28}) {
        CConstructionProcess step = CConstructionProcess::Fill(48, 32, 30, 60, 90);
        step.command = command;
        step.color2[0] = 250;
        step.blur = 2;
        seeds[0].steps.push_back(step);
    }
    for (int32_t command : {8, 23, 24}) {
        // This is a copy, not a reference, because the push_back below may move the vector's
        // elements.
        CConstructionProcess step = seeds[1].steps[0];
        step.command = command;
        step.color1[3] = 90;
        seeds[1].steps.push_back(step);
    }
    // Even commands paste "glass" and odd ones "framed". The remainder by 3 spreads the
    // interpolation over 0 to 2 and gives the four scaling commands 13, 14, 20 and 22 the values
    // 1, 2, 2 and 1, so each of them really scales.
    for (int32_t command : {11, 12, 13, 14, 19, 20, 21, 22, 29}) {
        CConstructionProcess step =
            CConstructionProcess::CGPartCopy(command % 2 == 0 ? "glass" : "framed", 30, 20, 8, 8);
        step.command = command;
        step.interpolation = static_cast<uint8_t>(command % 3);
        seeds[2].steps.push_back(step);
    }
    // The ranges join without gaps: each first plus its count is the next first (30 + 4 = 34, 34 +
    // 5 = 39), up to 127. A changed count must keep that chain, or commands are left out or
    // covered twice.
    const struct {
        const char* name;
        int32_t first;
        int32_t count;
    } families[] = {{"lines", 30, 4},         {"polylines", 34, 5},     {"rectangles", 39, 4},
                    {"polygons", 43, 5},      {"circles", 48, 10},      {"ellipses", 58, 10},
                    {"arcs", 68, 10},         {"pies", 78, 10},         {"rectangle_fills", 88, 5},
                    {"polygon_fills", 93, 5}, {"circle_fills", 98, 10}, {"ellipse_fills", 108, 10},
                    {"pie_fills", 118, 10}};
    for (const auto& family : families) {
        SSeed seed{family.name, {}};
        // Commands 18 and 10 lie outside the ranges, so each is added by hand at the front of a
        // related family. They carry their extent in different places: 18 in elements 2 and 3, 10
        // in elements 4 and 5.
        if (family.first == 30) {
            seed.steps.push_back(Shape(18, {2, 3, 40, 30, 0, 0}, 200, 100, 50, 255));
        }
        if (family.first == 39) {
            seed.steps.push_back(Shape(10, {2, 3, 0, 0, 30, 20}, 200, 100, 50, 255));
        }
        for (int32_t i = 0; i < family.count; ++i) {
            seed.steps.push_back(
                Shape(family.first + i, {24, 16, 40, 30, 30, 20}, 40 * i, 255 - 20 * i, 90, 160));
        }
        seeds.push_back(seed);
    }
    SServices& services = Services();
    bool ok = true;
    for (const SSeed& seed : seeds) {
        common::CInterfacePtr<partsengine::CConstructionSprite> sprite(
            new partsengine::CConstructionSprite(&services.worker));
        // The surface is created first, so the steps after it have something to draw on.
        sprite->AddCreateSurface(48, 32);
        for (const CConstructionProcess& step : seed.steps) {
            sprite->AddStep(step);
        }
        sprite->SetSurfaceArea(0, 0, 40, 30);
        fileimage::CFileImageMaker maker;
        // This is the inverse of the version choice in the fuzz entry: the byte is the current
        // version less 34, which maps back to the same version as long as that is at most 45. It
        // must be written before Save, since the entry takes byte 0 off first.
        maker.WriteChar(static_cast<int8_t>(partsengine::kConstructionSaveVersion - 34));
        sprite->Save(maker);
        // WriteSeed stands before ok, so one failed file does not stop the rest from being
        // written, yet the result stays false.
        ok = fuzzharness::WriteSeed(folder, seed.name, maker.bytes) && ok;
    }
    return ok;
}
