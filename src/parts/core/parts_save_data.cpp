/*
 * Saves scenes and single parts as arrays of 32-bit integers, loads them back, and writes
 * uncompressed images for a viewer. A save starts a byte stream with the version, lets the scene
 * or part append its data, and packs the result behind one head integer. A load unpacks the array,
 * checks the version, and reads into a scene or part kept apart from the live ones, which change
 * only after that reading succeeds. Blocks carry no names here, so each reader must take them in
 * the order in which the writer put them.
 */
#include "parts/core/parts_save_data.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/zlib_compressor.h"
#include "graphics/sprite.h"
#include "graphics/surface.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_model.h"
#include "parts/core/gui_view.h"
#include "parts/core/parts_services.h"
#include "parts/core/parts_sprite.h"

namespace partsengine {

namespace {

// Lays bytes out as a head integer followed by the data, rounded up to whole integers. Five bytes
// need (5 + 3) / 4 + 1 = 3 elements: the head and two for the data, whose last three bytes stay 0
// from the assign.
bool Pack(const uint8_t* data, size_t size, int32_t head, std::vector<int32_t>& array)
{
    const size_t elements = (size + 3) / 4 + 1;
    if (elements > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    array.assign(elements, 0);
    array[0] = head;
    if (size > 0) {
        std::memcpy(array.data() + 1, data, size);
    }
    return true;
}

}  // namespace

bool StorePartsStream(const std::vector<uint8_t>& stream, bool compress, std::vector<int32_t>& array)
{
    // TakePartsStream applies the same limit to the size in the head, so a compressed stream
    // stored here is not refused there for being too large.
    if (stream.size() > static_cast<size_t>(kMaxPartsStreamSize)) {
        return false;
    }
    // A head of 0 marks plain data; otherwise the head is the size before compression, which the
    // loader needs for its buffer.
    if (!compress) {
        return Pack(stream.data(), stream.size(), 0, array);
    }
    auto compressor = grendo::CreateZlibCompressor(static_cast<int32_t>(grendo::ECompressorKind::Default));
    if (!compressor) {
        return false;
    }
    auto packed = compressor->Compress(stream.data(), static_cast<int32_t>(stream.size()));
    if (!packed || packed->GetSize() <= 0) {
        return false;
    }
    return Pack(packed->GetData(), static_cast<size_t>(packed->GetSize()),
                static_cast<int32_t>(stream.size()), array);
}

bool TakePartsStream(const std::vector<int32_t>& array, std::vector<uint8_t>& stream)
{
    // There must be a head and at least one integer of data.
    if (array.size() < 2) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(array.data() + 1);
    const size_t stored = (array.size() - 1) * 4;
    const int32_t unpacked = array[0];
    if (unpacked == 0) {
        // The exact byte count of plain data is not stored, so the padding comes back with it:
        // five bytes saved return as eight. Readers must stop by their own counts, not at the end
        // of the stream.
        stream.assign(bytes, bytes + stored);
        return true;
    }
    // The claimed size is tested before the buffer is allocated, so a damaged head cannot ask for
    // far more memory than the stored bytes could inflate to. The product is formed in 64 bits to
    // keep it from overflowing.
    if (unpacked < 0 || unpacked > kMaxPartsStreamSize ||
        static_cast<int64_t>(unpacked) >
            static_cast<int64_t>(grendo::kMaxDeflateRatio) * static_cast<int64_t>(stored)) {
        return false;
    }
    std::vector<uint8_t> out(static_cast<size_t>(unpacked));
    // The padding after the compressed block belongs to it, so only an
    // inflate that stops by itself and fills the size exactly is accepted.
    size_t produced = 0;
    if (!grendo::InflateWhole(out.data(), out.size(), bytes, stored, produced) || produced != out.size()) {
        return false;
    }
    // The caller's stream changes only on success.
    stream = std::move(out);
    return true;
}

// Both failures return false, but only a version that was read and is too old shows the program a
// message.
bool ReadPartsVersion(fileimage::CFileImageAnalyser& in, int32_t& version, CPartsServices& services)
{
    if (!in.ReadInt(version)) {
        return false;
    }
    if (version < kPartsOldestSaveVersion) {
        services.ShowProgramError("バージョン３４未満のパーツデータはロードすることが出来ません"_sj);
        return false;
    }
    return true;
}

namespace {

// Filter for the selective save: a part is kept only if its own save flag and those of all its
// ancestors are set, so a flagged child under an unflagged parent is left out. Parts whose first
// state is a 3-D layer are never kept.
bool KeepSelected(CGUIComponent& part)
{
    if (part.GetPartsType(1) == kSpriteKind3DLayer) {
        return false;
    }
    std::unordered_set<const CGUIComponent*> seen;
    std::shared_ptr<CGUIComponent> holder;
    // The set ends the climb if the parent links form a loop. The holder owns the parent being
    // looked at, because the raw pointer alone would not keep it alive.
    for (CGUIComponent* at = &part; at != nullptr && seen.insert(at).second;) {
        if (!at->Model().saveFlag) {
            return false;
        }
        holder = at->GetParent();
        at = holder.get();
    }
    return true;
}

fileimage::CFileImageMaker StartStream(const CGUIEngine& engine)
{
    fileimage::CFileImageMaker maker;
    // Reserving only saves reallocations; the stream can still grow beyond it.
    if (engine.GetLargestSaveSize() > 0) {
        maker.bytes.reserve(static_cast<size_t>(engine.GetLargestSaveSize()));
    }
    maker.WriteInt(kPartsSaveVersion);
    return maker;
}

bool Finish(CGUIEngine& engine, const fileimage::CFileImageMaker& maker, bool compress,
            std::vector<int32_t>& array)
{
    if (!StorePartsStream(maker.bytes, compress, array)) {
        return false;
    }
    // Notes the size before compression, since StartStream reserves room for the uncompressed
    // stream.
    engine.NoteSaveSize(maker.bytes.size());
    return true;
}

// The scene's 3-D layers bind their new plug-ins to its own parts, not to the
// main scene's parts of the same numbers.
bool LoadScene(CGUIEngine& engine, CGUIScene& scene, int32_t version, fileimage::CFileImageAnalyser& in)
{
    // The scope must last through the whole load, as layers bind while they are being read.
    CLayerBindScope scope(engine, scene);
    return scene.Load(version, in);
}

// The stream and its version, the program told when it is too old.
bool OpenStream(CGUIEngine& engine, const std::vector<int32_t>& array, std::vector<uint8_t>& stream,
                fileimage::CFileImageAnalyser& in, int32_t& version)
{
    if (!TakePartsStream(array, stream)) {
        return false;
    }
    // The bytes are owned by the caller, so they outlive this call along with the analyser that
    // was pointed at them.
    in.Set(stream.data(), stream.size());
    return ReadPartsVersion(in, version, engine.Services());
}

}  // namespace

bool SavePartsData(CGUIEngine& engine, std::vector<int32_t>& array, bool compress)
{
    fileimage::CFileImageMaker maker = StartStream(engine);
    // The order, scene and then free numbers, is the one LoadPartsData reads. The caller's array
    // is not touched if either fails.
    if (!engine.MainScene().Save(maker, nullptr) || !engine.FreeNumbers().Save(maker)) {
        return false;
    }
    return Finish(engine, maker, compress, array);
}

bool SavePartsDataSelective(CGUIEngine& engine, std::vector<int32_t>& array)
{
    fileimage::CFileImageMaker maker = StartStream(engine);
    // The free numbers are not written, so this array suits LoadPartsDataIntoSecondScene, which
    // reads a scene alone, and not LoadPartsData, which goes on to read the numbers.
    if (!engine.MainScene().Save(maker, &KeepSelected)) {
        return false;
    }
    return Finish(engine, maker, true, array);
}

bool LoadPartsData(CGUIEngine& engine, const std::vector<int32_t>& array)
{
    std::vector<uint8_t> stream;
    fileimage::CFileImageAnalyser in;
    int32_t version = 0;
    if (!OpenStream(engine, array, stream, in, version)) {
        return false;
    }
    // The scene and a copy of the free numbers are filled on the side. Both replace the engine's
    // own only after both have loaded, so a failure leaves the running scene and its numbers as
    // they were.
    std::unique_ptr<CGUIScene> scene = engine.MakeScene();
    common::CIDManager numbers = engine.FreeNumbers();
    if (!LoadScene(engine, *scene, version, in) || !numbers.Load(version, in)) {
        engine.DropScene(std::move(scene));
        return false;
    }
    engine.ReplaceMainScene(std::move(scene));
    engine.FreeNumbers() = std::move(numbers);
    return true;
}

// Reads just the scene block, leaves the main scene and the free numbers alone, and replaces the
// second scene only when the load succeeded. Free numbers that follow in a full save are not read.
bool LoadPartsDataIntoSecondScene(CGUIEngine& engine, const std::vector<int32_t>& array)
{
    std::vector<uint8_t> stream;
    fileimage::CFileImageAnalyser in;
    int32_t version = 0;
    if (!OpenStream(engine, array, stream, in, version)) {
        return false;
    }
    std::unique_ptr<CGUIScene> scene = engine.MakeScene();
    if (!LoadScene(engine, *scene, version, in)) {
        engine.DropScene(std::move(scene));
        return false;
    }
    engine.ReplaceSecondScene(std::move(scene));
    return true;
}

bool SaveOneParts(CGUIEngine& engine, int32_t number, std::vector<int32_t>& array)
{
    fileimage::CFileImageMaker maker = StartStream(engine);
    if (!engine.MainScene().SavePart(number, maker)) {
        return false;
    }
    return Finish(engine, maker, true, array);
}

// Reads the image twice: once into a throwaway part to prove it, then into the real one. The child
// list is checked in between, before the real part is changed.
bool LoadOneParts(CGUIEngine& engine, int32_t number, const std::vector<int32_t>& array)
{
    std::vector<uint8_t> stream;
    fileimage::CFileImageAnalyser in;
    int32_t version = 0;
    if (number < 1 || !OpenStream(engine, array, stream, in, version)) {
        return false;
    }
    // A part outside any registry proves the image first: it touches no
    // other part and no alpha clipper count, and a 3-D layer it reads binds
    // its plug-in to it alone, ending before the scope does.
    const fileimage::CFileImageAnalyser start = in;
    std::vector<int32_t> children;
    {
        auto scratch = std::make_unique<CGUIComponent>(number, nullptr, &engine.Services(), nullptr);
        CLayerBindScope scope(engine, *scratch);
        if (!scratch->Load(version, in)) {
            scratch.reset();
            return false;
        }
        // The list is moved out because the throwaway part is destroyed before the tree check
        // needs it.
        children = std::move(scratch->Model().children);
        scratch.reset();
    }
    CGUIScene& scene = engine.MainScene();
    // Must be asked before GetComponent, which can make the part. A refused image then removes
    // only a part that this call added.
    const bool existed = scene.HasComponent(number);
    std::shared_ptr<CGUIComponent> part = scene.GetComponent(number);
    if (!part) {
        return false;
    }
    // The image's child list, which takes the place of the part's own, must
    // keep the scene a tree the walks can finish.
    if (!scene.Stack().IsSoundTree(part.get(), &children)) {
        if (!existed) {
            scene.Stack().Registry().Remove(number);
        }
        return false;
    }
    // Reads into the live part, keeping its number and its place in the registry.
    fileimage::CFileImageAnalyser again = start;
    if (!part->Load(version, again)) {
        return false;
    }
    part->FinishLoad();
    return true;
}

// Writes the same blocks as SavePartsData, but straight into the caller's buffer, with no head
// integer and no compression. After a false result the buffer may hold part of the data.
bool WritePartsTreeForViewer(CGUIEngine& engine, fileimage::CFileImageMaker& maker)
{
    if (engine.GetLargestSaveSize() > 0 &&
        maker.bytes.capacity() < static_cast<size_t>(engine.GetLargestSaveSize())) {
        maker.bytes.reserve(static_cast<size_t>(engine.GetLargestSaveSize()));
    }
    maker.WriteInt(kPartsSaveVersion);
    return engine.MainScene().Save(maker, nullptr) && engine.FreeNumbers().Save(maker);
}

namespace {

// Pixels as the viewer shows them: four bytes a pixel in the surface's order,
// rows top first without the surface's padding, alpha as the picture is drawn:
// from its own plane when it has one, opaque for a surface without alpha (the
// sprite shader ignores the fourth byte of those, which a control's generated
// picture leaves at 0 under its text).
void WriteSurfacePixels(ISurface& surface, int32_t width, int32_t height, fileimage::CFileImageMaker& maker)
{
    // Relies on IsWholeSurface having passed, so that a row lies inside the pitch and its byte
    // count fits the 32-bit size given to WriteBytes.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const bool opaque = !surface.HasAlpha();
    std::vector<uint8_t> row(rowBytes);
    for (int32_t y = 0; y < height; ++y) {
        // The address is asked for on every row, which skips the padding between rows. The row is
        // copied so that setting alpha does not alter the surface itself.
        std::memcpy(row.data(), surface.GetPixelAddress(0, y), rowBytes);
        if (opaque) {
            for (int32_t x = 0; x < width; ++x) {
                row[static_cast<size_t>(x) * 4 + 3] = 0xFF;
            }
        } else if (const uint8_t* alpha = surface.GetAlphaAddress(0, y)) {
            // For a width of 2, the plane's two values go to bytes 3 and 7 of the row. A surface
            // that has alpha but no plane keeps its own fourth bytes.
            for (int32_t x = 0; x < width; ++x) {
                row[static_cast<size_t>(x) * 4 + 3] = alpha[x];
            }
        }
        maker.WriteBytes(row.data(), static_cast<int32_t>(row.size()));
    }
}

bool IsWholeSurface(ISurface& surface, int32_t width, int32_t height)
{
    // The width limit keeps width * 4 within 32 bits, and the pitch test also turns away negative
    // pitches. Surfaces that are not 32 bits a pixel are reported as absent rather than converted.
    return width > 0 && height > 0 && width <= std::numeric_limits<int32_t>::max() / 4 &&
           surface.GetBitsPerPixel() == 32 && surface.GetPitch() >= static_cast<int64_t>(width) * 4 &&
           surface.GetPixelAddress(0, 0) != nullptr;
}

// Writes the count of distinct surfaces behind one state's sprites, then for each a present flag,
// followed by width, height and pixels if it is set.
void WriteStateSurfaces(const CGUIComponent& part, int32_t state, fileimage::CFileImageMaker& maker)
{
    std::vector<SpritePtr> sprites;
    part.CollectStateSprites(sprites, state);
    std::vector<ISurface*> surfaces;
    for (const SpritePtr& sprite : sprites) {
        if (!sprite) {
            continue;
        }
        EngineSpriteList engineSprites;
        sprite->CollectSprites(engineSprites);
        for (const auto& engineSprite : engineSprites) {
            ISurface* surface = engineSprite ? engineSprite->surface.Get() : nullptr;
            // Each surface is written once, in the order first met, and a missing one counts as an
            // entry. The sequence A, none, A, B, none gives three entries: A, none, B.
            if (std::find(surfaces.begin(), surfaces.end(), surface) == surfaces.end()) {
                surfaces.push_back(surface);
            }
        }
    }
    maker.WriteInt(static_cast<int32_t>(surfaces.size()));
    for (ISurface* surface : surfaces) {
        const int32_t width = surface != nullptr ? surface->GetWidth() : 0;
        const int32_t height = surface != nullptr ? surface->GetHeight() : 0;
        const bool present = surface != nullptr && IsWholeSurface(*surface, width, height);
        // An unreadable surface still gets its flag, so the number of entries matches the count
        // above.
        maker.WriteBool(present);
        if (present) {
            maker.WriteInt(width);
            maker.WriteInt(height);
            WriteSurfacePixels(*surface, width, height, maker);
        }
    }
}

}  // namespace

bool WritePartDetailsForViewer(CGUIEngine& engine, int32_t number, fileimage::CFileImageMaker& maker)
{
    // Written before the lookup, so the buffer already holds the version when an unknown number
    // returns false.
    maker.WriteInt(kPartsSaveVersion);
    std::shared_ptr<CGUIComponent> part = engine.MainScene().FindComponent(number);
    if (!part) {
        return false;
    }
    const CGUIView* view = part->GetView();
    const bool control = view != nullptr && view->GetViewType() < kPartsViewType;
    for (int32_t state = 1; state <= 3; ++state) {
        // A control writes surfaces for state 1 only. States 2 and 3 get a count of 0, so the
        // reader finds three lists for any kind of part.
        if (control && state > 1) {
            maker.WriteInt(0);
        } else {
            WriteStateSurfaces(*part, state, maker);
        }
    }
    return true;
}

}  // namespace partsengine
