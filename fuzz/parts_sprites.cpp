// Low-level parts blocks of the parts save data with the sprite kinds made
// here: byte 0 picks the save version 34 + (byte mod 12), the rest is the
// block. It is loaded, drawn and hit-tested, saved, loaded again and compared,
// and dumped. CGs come from an archive in memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "cgconv/container_writers.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "images/cg_components.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "parts/core/draw_state.h"
#include "parts/core/gui_model.h"
#include "parts/core/projection.h"
#include "parts/sprites/cg_detection_sprite.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/gauge_sprite.h"
#include "parts/sprites/layer3d_sprite.h"
#include "parts/sprites/ll_parts.h"
#include "parts/sprites/loop_cg_sprite.h"
#include "parts/sprites/movie_sprite.h"
#include "parts/sprites/numeral_sprite.h"
#include "parts/sprites/rectangle_detection_sprite.h"
#include "qpapack/memory_archive.h"
#include "seed_writer.h"

namespace {

using partsengine::CLLParts;
using LLHolder = common::CInterfacePtr<CLLParts>;

common::CInterfacePtr<surfacefactory::CSurface> Picture(int width, int height)
{
    common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
    surface->Create(width, height, surfacefactory::SurfaceKind::ColourAndAlpha);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = surface->GetPixelAddress(x, y);
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = 90;
            // Opaque and clear pixels alternate like a chessboard, so a test that looks at alpha
            // gets the other answer one pixel further on. The colours run with x and y and stay
            // below 256 at the sizes used here: 23 * 8 = 184 across a 24-pixel picture.
            p[3] = static_cast<uint8_t>((x + y) % 2 == 0 ? 255 : 0);
        }
    }
    return surface;
}

std::vector<uint8_t> QNT(ISurface& surface)
{
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    common::CInterfacePtr<IMemory> bytes(encoder ? encoder->Encode(&surface) : nullptr);
    // The encoded bytes are copied out, since the memory object is let go on return. Without an
    // encoder or a result the answer is an empty vector, and that is what the archive is then
    // given.
    return bytes ? std::vector<uint8_t>(bytes->GetData(), bytes->GetData() + bytes->GetSize())
                 : std::vector<uint8_t>();
}

// Made once per process: the CGs "pic", "d0" to "d11" (the numeral and loop
// glyphs) and "framed" with margins, on a 640 x 360 parts screen.
struct SServices {
    SServices()
    {
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        decodecg::CreateDecodeCG();
        archive = common::CInterfacePtr<qpapack::CMemoryArchive>(new qpapack::CMemoryArchive);
        archive->Add("pic", QNT(*Picture(24, 16).Get()));
        for (int i = 0; i < 12; ++i) {
            archive->Add("d" + std::to_string(i), QNT(*Picture(6 + i % 3, 9).Get()));
        }
        // The picture inside is 14 x 6; margins of 4 and 2 bring it to 20 across, and 2 and 4
        // bring it to 12 down, which matches the stated size.
        archive->Add("framed", cgconv::MakePCF(20, 12, 32, "framed", 4, 2, 2, 4, QNT(*Picture(14, 6).Get())));
        cgmanager::CreateCGManager();
        cgmanager::InitCGManager(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false);
        partsengine::SetPartsScreenSize(640, 360);
        partsengine::CreateDefaultProjection(640, 360);
    }

    common::CInterfacePtr<qpapack::CMemoryArchive> archive;
};

SServices& Services()
{
    // Set up on the first call and kept until the process ends, so the many runs of a fuzzer pay
    // for it once. Both entry points call this before they make a part.
    static SServices services;
    return services;
}

std::vector<uint8_t> SaveOf(CLLParts& parts)
{
    fileimage::CFileImageMaker maker;
    // A block that loaded has to save as well, so a refusal here is a finding and stops the
    // process.
    if (!parts.Save(maker)) {
        std::fprintf(stderr, "parts sprites: a loaded block does not save\n");
        __builtin_trap();
    }
    return maker.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    Services();
    // Gives 34 to 45: a first byte of 250 leaves 10 and so version 44. The seed writer does the
    // reverse, version - 34, which comes back unchanged as long as the version is at most 45.
    const int32_t version = 34 + data[0] % 12;
    LLHolder parts(new CLLParts(1, nullptr));
    fileimage::CFileImageAnalyser analyser(data + 1, size - 1);
    if (!parts->Load(version, analyser)) {
        return 0;
    }
    partsengine::SPartsDrawState state;
    partsengine::SPartsDrawParameters placed;
    placed.x = 40;
    placed.y = 30;
    placed.rotationY = 20;
    state.Combine(placed);
    partsengine::CGUIModel model;
    // Drawing, hit tests and Tick all come before the save, so the comparison below also covers
    // whatever they changed in the part.
    for (int32_t shown = 1; shown < partsengine::kStateSlotCount; ++shown) {
        parts->SetCurrentState(shown);
        parts->PlaceStates(model, state, 3, 2);
        parts->QueueStateSprites();
        if (partsengine::SpritePtr sprite = parts->GetSprite(shown)) {
            // The part is placed at 40, 30, so this point is 4 to the right and 3 below, before
            // the turn about y; both settings of the last flag are tried.
            sprite->HitTest(44, 33, state, true);
            sprite->HitTest(44, 33, state, false);
            sprite->Tick(70);
        }
    }
    const std::vector<uint8_t> saved = SaveOf(*parts.Get());
    LLHolder again(new CLLParts(1, nullptr));
    fileimage::CFileImageAnalyser back(saved);
    // Everything a load keeps is saved again: the second block is the first.
    if (!again->Load(partsengine::kPartsSaveVersion, back) || SaveOf(*again.Get()) != saved) {
        std::fprintf(stderr, "parts sprites: a saved block does not read back the same\n");
        __builtin_trap();
    }
    std::string dump;
    parts->Dump("", dump);
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    using namespace partsengine;
    Services();
    auto seed = [&](const char* name, CLLParts& parts, int version) {
        fileimage::CFileImageMaker maker;
        parts.Save(maker);
        std::vector<uint8_t> bytes = maker.bytes;
        // Version 38 is stored as 4. Just this byte follows the version asked for; the block after
        // it is whatever Save writes.
        bytes.insert(bytes.begin(), static_cast<uint8_t>(version - 34));
        return fuzzharness::WriteSeed(folder, name, bytes);
    };
    bool ok = true;

    LLHolder pictures(new CLLParts(1, nullptr));
    static_cast<CCGSprite*>(pictures->GetStateSprite(kSpriteKindCG, 0).Get())->SetCG("framed", 0);
    // The cast is not checked, so its class must belong to the kind asked for in the same line.
    // The raw pointer relies on the part keeping the sprite.
    auto cg = static_cast<CCGSprite*>(pictures->GetStateSprite(kSpriteKindCG, 1).Get());
    ok = ok && cg->SetCG("pic", 1);
    cg->SetSurfaceArea(2, 1, 10, 8);
    auto loop = static_cast<CLoopCGSprite*>(pictures->GetStateSprite(kSpriteKindLoopCG, 2).Get());
    ok = ok && loop->SetSequence("d%d", 3, 4, 50);
    auto area = static_cast<CCGDetectionSprite*>(pictures->GetStateSprite(kSpriteKindCGDetection, 3).Get());
    ok = ok && area->SetCG("pic");
    pictures->SetStateFallback(true);
    ok = ok && seed("cg_loop_cg_area", *pictures.Get(), kPartsSaveVersion);

    LLHolder gauges(new CLLParts(1, nullptr));
    auto h = static_cast<CHGaugeSprite*>(gauges->GetStateSprite(kSpriteKindHGauge, 1).Get());
    ok = ok && h->SetCG("pic");
    h->SetFraction(30, 80);
    h->SetReverse(true);
    auto v = static_cast<CVGaugeSprite*>(gauges->GetStateSprite(kSpriteKindVGauge, 2).Get());
    ok = ok && v->SetCG("framed");
    v->SetFraction(1, 3);
    auto rect = static_cast<CRectangleDetectionSprite*>(
        gauges->GetStateSprite(kSpriteKindRectangleDetection, 3).Get());
    // The corners go row by row, upper left, upper right, lower left, lower right, and not round
    // the outline. None of the sides is level or upright, and one corner has a negative x.
    const SPoint2 corners[4] = {{0, 0}, {30, 2}, {-2, 20}, {33, 24}};
    rect->SetQuadrilateral(corners);
    ok = ok && seed("gauges_rectangle", *gauges.Get(), kPartsSaveVersion);

    LLHolder numerals(new CLLParts(1, nullptr));
    auto byCG = static_cast<CNumeralSprite*>(numerals->GetStateSprite(kSpriteKindNumeral, 1).Get());
    byCG->SetCG("d%d");
    byCG->SetValue(-1234567);
    byCG->SetCommaDisplay(true);
    byCG->SetDigitCount(9);
    auto strip = static_cast<CNumeralSprite*>(numerals->GetStateSprite(kSpriteKindNumeral, 2).Get());
    // Twelve widths of 2 use up the 24 pixels of "pic" exactly.
    strip->SetCGStrip("pic", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    strip->SetValue(905);
    strip->SetZeroPadding(false);
    strip->SetDigitCount(5);
    auto text = static_cast<CNumeralSprite*>(numerals->GetStateSprite(kSpriteKindNumeral, 3).Get());
    text->SetTextProperty(textsurface::CTextSurfaceProperty(0, 20, 255, 0, 0, 1.0f, 2.0f, 0, 0, 255));
    text->SetFullWidth(true);
    text->SetValue(42);
    ok = ok && seed("numerals", *numerals.Get(), kPartsSaveVersion);
    ok = ok && seed("numerals_version_38", *numerals.Get(), 38);

    // Without a movie file or a 3-D engine both stay unmade: the blocks of
    // the released forms, which name nothing to open.
    LLHolder released(new CLLParts(1, nullptr));
    released->EnsureSprite(kSpriteKindMovie, 1);
    released->EnsureSprite(kSpriteKind3DLayer, 2);
    ok = ok && seed("movie_layer3d", *released.Get(), kPartsSaveVersion);

    // Once ok is false the remaining seed calls are skipped, so one message covers the first
    // failure and everything after it.
    if (!ok) {
        std::fputs("parts sprites: a seed could not be made\n", stderr);
    }
    return ok;
}
