// The file-level operations of the resource manager: names, loose files and
// archive entries, ZLB entries, pictures and their alpha maps, motion lists,
// light parameters, particle effects and poly data from a triangle list.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/file.h"
#include "base/file_image.h"
#include "base/math3d.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/qpa_file.h"
#include "engine3d/core/light_param_list.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/core/zlb_entry.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"

using namespace sjis::literals;

namespace lumboengine {

std::string GetPolFileName(const std::string& model)
{
    return common::AddSeparator(model) + common::GetFileName(model) + ".pol";
}

std::string GetPngFileName(const std::string& name)
{
    return common::AddSeparator(name) + common::GetFileName(name) + ".png";
}

// CreateParticleEffect also starts from this name and swaps the extension for .wav to find the
// effect's sound.
std::string GetTxtexFileName(const std::string& name)
{
    return common::AddSeparator(name) + common::GetFileName(name) + ".txtex";
}

std::string GetMotionFileName(const std::string& folder, const std::string& motion)
{
    return common::AddSeparator(folder) + motion + ".mot";
}

// Open fills looseFiles_ with lower-cased full paths, so the folder is put in front and the whole
// is lower-cased here too; the letter case of a request doesn't matter. The disk itself is not
// asked, so a file added after Open is not seen.
bool CResourceManager::IsLooseFile(const std::string& name) const
{
    return developmentMode_ && looseFiles_.count(common::ToLower(folder_ + name)) != 0;
}

// Archive entries are looked for in their .zlb form only. Pictures, which LoadArchivePicture reads
// under .qnt, are not covered by this test.
bool CResourceManager::Exists(const std::string& name)
{
    if (IsLooseFile(name)) {
        return true;
    }
    IQPAFile* archive = archive_.Get();
    return archive != nullptr && archive->Exists((name + ".zlb").c_str());
}

// A loose file takes precedence over the archive, and if reading it fails there is no second try
// in the archive. A name found nowhere still gives true, so callers test the size as well.
bool CResourceManager::LoadFile(const std::string& name, CFileData& data)
{
    if (IsLooseFile(name)) {
        const std::string path = folder_ + name;
        return data.LoadFromFile(
            [&path](std::vector<uint8_t>& bytes) { return filesystem::ReadFileToVector(path, bytes); });
    }
    return data.LoadFromMemory(
        [this, &name](common::CInterfacePtr<IMemory>& block) { return ReadZlbEntry(name, block); });
}

// Same precedence as LoadFile, but the bytes come as a shared memory block. The two sources differ
// on absence: a loose file that cannot be read gives false, while a missing archive entry gives
// true and leaves the block as it was. GetWaveData therefore checks both the result and the block.
bool CResourceManager::ReadResource(const std::string& name, common::CInterfacePtr<IMemory>& block)
{
    if (IsLooseFile(name)) {
        block = ReadLooseFile(name);
        return static_cast<bool>(block);
    }
    return ReadZlbEntry(name, block);
}

common::CInterfacePtr<IMemory> CResourceManager::ReadLooseFile(const std::string& name)
{
    return filesystem::ReadFileToMemory(folder_ + name);
}

// There are three outcomes: true with a block when the entry was read, true with the block
// untouched when there is no archive or no such entry, and false after a report when an existing
// entry cannot be read. A caller has to pass an empty block to tell the first two apart.
bool CResourceManager::ReadArchiveEntry(const std::string& name, common::CInterfacePtr<IMemory>& block)
{
    IQPAFile* archive = archive_.Get();
    if (archive == nullptr || !archive->Exists(name.c_str())) {
        return true;
    }
    block = archive->Read(name.c_str());
    if (!block) {
        Report(common::Format("QPAデータ【 %s 】の取得に失敗しました"_sj, name));
        return false;
    }
    return true;
}

// Reads name.zlb and unpacks it into a new block. The caller's block is only assigned on success,
// and a missing entry is success without a block. Two inflaters are tried in turn, the fast one
// first.
bool CResourceManager::ReadZlbEntry(const std::string& name, common::CInterfacePtr<IMemory>& block)
{
    common::CInterfacePtr<IMemory> entry;
    if (!ReadArchiveEntry(name + ".zlb", entry)) {
        return false;
    }
    if (!entry) {
        return true;
    }
    const int32_t entrySize = entry->GetSize();
    SZlbHead head;
    if (entrySize <= 0 || !ReadZlbHead(entry->GetData(), static_cast<size_t>(entrySize), head)) {
        return false;
    }
    // The raw pointer is kept beside the owning one because ResizeForOverwrite is called on the
    // concrete class. Both point to the same object, and unpacked owns it.
    auto* memory = new common::CIMemory();
    common::CInterfacePtr<IMemory> unpacked(memory);
    // An entry with no packed bytes gives an empty block instead of none, and neither inflater is
    // run on it.
    if (head.packedSize == 0) {
        block = std::move(unpacked);
        return true;
    }
    const uint8_t* packed = entry->GetData() + kZlbHeadSize;
    const auto size = static_cast<int32_t>(head.unpackedSize);
    // The usual entry, one whole stream that fits, takes the fast inflater and
    // skips clearing the block first; only a short stream's tail is cleared.
    size_t produced = 0;
    if (memory->ResizeForOverwrite(size) &&
        grendo::InflateWhole(memory->GetData(), head.unpackedSize, packed, head.packedSize, produced)) {
        // ResizeForOverwrite leaves old memory contents in place, so the part the stream did not
        // fill must be cleared. With a stated size of 100 and 80 bytes produced, bytes 80 to 99
        // become 0.
        if (produced < head.unpackedSize) {
            std::memset(memory->GetData() + produced, 0, head.unpackedSize - produced);
        }
        block = std::move(unpacked);
        return true;
    }
    // Anything else is for the decompressor to accept or refuse (a stream that
    // runs past the stated size still gives its first bytes).
    IDecompressor* decompressor = decompressor_.Get();
    // The failed fast attempt may have left part of its output in the block, so it is cleared and
    // sized again before the second try. The decompressor exists only between Open and Close;
    // without it this path fails.
    if (decompressor == nullptr || !unpacked->ClearAndResize(size) ||
        !decompressor->Decompress(unpacked->GetData(), size, packed, static_cast<int32_t>(head.packedSize))) {
        return false;
    }
    block = std::move(unpacked);
    return true;
}

// The caller decides that the picture is loose; this goes straight to the disk. The upper size
// limit is there because the decoder takes its length as an int.
CResourceManager::SurfacePtr CResourceManager::LoadLoosePicture(const std::string& name)
{
    std::vector<uint8_t> bytes;
    IDecodeCG* decoder = decoder_.Get();
    if (decoder == nullptr || !filesystem::ReadFileToVector(folder_ + name, bytes) || bytes.empty() ||
        bytes.size() > static_cast<size_t>(INT32_MAX)) {
        return {};
    }
    return SurfacePtr(decoder->Decode(bytes.data(), static_cast<int>(bytes.size())));
}

CResourceManager::SurfacePtr CResourceManager::LoadArchivePicture(const std::string& name)
{
    common::CInterfacePtr<IMemory> block;
    IDecodeCG* decoder = decoder_.Get();
    // ReadArchiveEntry answers true for a missing entry, so the block has to be tested before its
    // size is read.
    if (decoder == nullptr || !ReadArchiveEntry(name + ".qnt", block) || !block || block->GetSize() <= 0) {
        return {};
    }
    return SurfacePtr(decoder->Decode(block->GetData(), block->GetSize()));
}

// Once the colour picture is loose, its alpha map must be loose too; the archive is not searched
// for it. A missing map is reported by name, whereas a picture that fails to decode gives an empty
// result without a message from here.
CResourceManager::SurfacePtr CResourceManager::LoadLoosePictureWithAlphaMap(const std::string& colour,
                                                                            const std::string& alphaMap,
                                                                            bool inverted)
{
    if (!IsLooseFile(alphaMap)) {
        Report(common::Format("アルファマップファイル【 %s 】が存在しませんでした"_sj, alphaMap));
        return {};
    }
    SurfacePtr picture = LoadLoosePicture(colour);
    if (!picture) {
        return {};
    }
    SurfacePtr map = LoadLoosePicture(alphaMap);
    if (!map) {
        return {};
    }
    return inverted ? CombineInvertedAlphaMap(picture.Get(), map.Get())
                    : CombineAlphaMap(picture.Get(), map.Get());
}

// Both pictures are read before either is tested. A missing entry gives an empty result without a
// report, unlike a missing loose map; only an entry that exists but cannot be read is reported, by
// ReadArchiveEntry.
CResourceManager::SurfacePtr CResourceManager::LoadArchivePictureWithAlphaMap(const std::string& colour,
                                                                              const std::string& alphaMap,
                                                                              bool inverted)
{
    SurfacePtr picture = LoadArchivePicture(colour);
    SurfacePtr map = LoadArchivePicture(alphaMap);
    if (!picture || !map) {
        return {};
    }
    return inverted ? CombineInvertedAlphaMap(picture.Get(), map.Get())
                    : CombineAlphaMap(picture.Get(), map.Get());
}

// Builds a new 32-bit surface from the colours of one picture and the alpha of the other, leaving
// both inputs as they are. The map is applied pixel for pixel and not scaled, so a 256 x 256
// picture with a 128 x 128 map is reported and refused.
CResourceManager::SurfacePtr CResourceManager::CombineAlphaMap(ISurface* colour, ISurface* map)
{
    if (colour == nullptr || map == nullptr || !colour->HasPixels()) {
        return {};
    }
    if (colour->GetWidth() != map->GetWidth() || colour->GetHeight() != map->GetHeight()) {
        Report(common::Format("統合されるテクスチャのサイズが一致しません。%d x %d != %d x %d"_sj,
                              colour->GetWidth(), colour->GetHeight(), map->GetWidth(), map->GetHeight()));
        return {};
    }
    ISurfaceFactory* factory = surfaceFactory_.Get();
    if (factory == nullptr) {
        return {};
    }
    SurfacePtr combined(factory->CreateSurface(colour->GetWidth(), colour->GetHeight(), 32));
    if (!combined || !CopySurfaceColour(combined.Get(), colour, graph_.Get()) ||
        !ApplyAlphaMap(combined.Get(), map, graph_.Get())) {
        return {};
    }
    return combined;
}

// Takes the same steps as CombineAlphaMap with the map inverted, but a size mismatch only gives an
// empty result and is not reported.
CResourceManager::SurfacePtr CResourceManager::CombineInvertedAlphaMap(ISurface* colour, ISurface* map)
{
    if (colour == nullptr || map == nullptr || !colour->HasPixels() ||
        colour->GetWidth() != map->GetWidth() || colour->GetHeight() != map->GetHeight()) {
        return {};
    }
    ISurfaceFactory* factory = surfaceFactory_.Get();
    if (factory == nullptr) {
        return {};
    }
    SurfacePtr combined(factory->CreateSurface(colour->GetWidth(), colour->GetHeight(), 32));
    if (!combined || !CopySurfaceColour(combined.Get(), colour, graph_.Get()) ||
        !ApplyInvertedAlphaMap(combined.Get(), map)) {
        return {};
    }
    return combined;
}

// The picture serves as its own alpha map: its colours are copied to a new surface, then its alpha
// goes through the same inverting step as a separate map. Sizes need no check because the surface
// is made from the picture's own.
CResourceManager::SurfacePtr CResourceManager::MakeOwnAlphaSurface(ISurface* picture)
{
    ISurfaceFactory* factory = surfaceFactory_.Get();
    IGraph* graph = graph_.Get();
    if (picture == nullptr || !picture->HasPixels() || factory == nullptr || graph == nullptr) {
        return {};
    }
    SurfacePtr made(factory->CreatePixelSurface(picture->GetWidth(), picture->GetHeight(), 32));
    if (!made || !CopySurfaceColour(made.Get(), picture, graph)) {
        return {};
    }
    if (picture->HasAlpha()) {
        if (!ApplyInvertedAlphaMap(made.Get(), picture)) {
            return {};
        }
    } else {
        // A picture without alpha has nothing to invert, so the whole surface gets alpha 0.
        graph->FillAlpha(made.Get(), 0, 0, made->GetWidth(), made->GetHeight(), 0);
    }
    return made;
}

// Level 0 and below are refused, so a caller that wants the full size keeps the surface it has.
CResourceManager::SurfacePtr CResourceManager::CreateReducedSurface(ISurface* surface, int level)
{
    ISurfaceFactory* factory = surfaceFactory_.Get();
    IGraph* graph = graph_.Get();
    if (surface == nullptr || level <= 0 || factory == nullptr || graph == nullptr) {
        return {};
    }
    // A shift by the width of the word or more is undefined; from 31 on every
    // side of a surface is 0 and so becomes 1.
    const int shift = std::min(level, 31);
    // Each side is halved once per level and never falls below 1. At level 3, 300 x 5 becomes 37 x
    // 1, since 5 >> 3 is 0.
    const int width = std::max(surface->GetWidth() >> shift, 1);
    const int height = std::max(surface->GetHeight() >> shift, 1);
    // The kind of surface follows the source: one with alpha gets a reduced copy from
    // CreateSurface, the rest from CreatePixelSurface. Both are 32 bits deep.
    const bool alpha = surface->HasPixels() && surface->HasAlpha();
    SurfacePtr reduced(alpha ? factory->CreateSurface(width, height, 32)
                             : factory->CreatePixelSurface(width, height, 32));
    if (!reduced) {
        return {};
    }
    graph->AreaScale(reduced.Get(), 0, 0, width, height, surface, 0, 0, surface->GetWidth(),
                     surface->GetHeight());
    return reduced;
}

// In development mode one loose .mot file settles the answer; otherwise the archive is asked for
// its HasMotion marker entry in the folder, which spares a search through its names.
bool CResourceManager::HasMotion(const std::string& folder)
{
    if (developmentMode_) {
        for (const std::string& file : filesystem::FindFiles(folder_ + folder)) {
            if (common::GetExtension(file) == "mot") {
                return true;
            }
        }
    }
    IQPAFile* archive = archive_.Get();
    return archive != nullptr && archive->Exists((folder + "\\HasMotion").c_str());
}

// Gives bare motion names without folder or extension, loose files first and then archive entries.
// The two lists are joined without removing duplicates, so a motion present in both places appears
// twice.
std::vector<std::string> CResourceManager::ListMotions(const std::string& folder)
{
    std::vector<std::string> motions;
    if (developmentMode_) {
        for (const std::string& file : filesystem::FindFiles(folder_ + folder)) {
            if (common::GetExtension(file) == "mot") {
                motions.push_back(common::RemoveExtension(common::GetFileName(file)));
            }
        }
    }
    if (IQPAFile* archive = archive_.Get()) {
        // The search goes by prefix, so asking for Chara\Girl can also find names in Chara\Girl2.
        // Comparing the whole folder part below drops those, and it needs the lower-cased folder.
        const std::string lowerFolder = common::ToLower(folder);
        const int32_t count = archive->FindStartingWith(folder.c_str());
        for (int32_t i = 0; i < count; ++i) {
            common::CStringWrapper found;
            archive->GetFoundName(&found, i);
            const std::string& name = found.GetString();
            // The archive answers its name keys, lower-cased.
            if (common::RemoveFileName(name) == lowerFolder && common::GetExtension(name) == "mot") {
                motions.push_back(common::RemoveExtension(common::GetFileName(name)));
            }
        }
    }
    return motions;
}

// A missing file, an empty one and one that does not parse all give the same NoLightParamList
// answer, so the caller cannot tell them apart.
LightParamListPtr CResourceManager::LoadLightParamList(const std::string& name)
{
    CFileData data;
    if (!LoadFile(name, data) || data.GetSize() == 0) {
        return NoLightParamList();
    }
    std::unique_ptr<CLightParamList> list = ReadLightParamFile(data.GetData(), data.GetSize());
    if (list == nullptr) {
        return NoLightParamList();
    }
    return LightParamListPtr(list.release(), [](CLightParamList* read) { delete read; });
}

// Makes a new effect on every call; only its sound bytes are shared, through GetWaveData. For
// Effect\Fire the sound is Effect\Fire\Fire.wav, and when there is none the effect is still
// returned, with an empty sound set.
std::shared_ptr<CParticleEffect> CResourceManager::CreateParticleEffect(const std::string& name)
{
    if (objectFactory_ == nullptr) {
        return {};
    }
    std::shared_ptr<CParticleEffect> effect = objectFactory_->MakeParticleEffect(name, FindDefinition(name));
    if (!effect) {
        return {};
    }
    objectFactory_->SetParticleEffectSound(
        *effect, GetWaveData(common::ChangeExtension(GetTxtexFileName(name), ".wav")));
    return effect;
}

namespace {

// Writes one object in the order the poly reader expects, so no field may be moved or left out.
// Every count goes directly before its items, and the colour list is written under the vertex
// count, which is why LoadPolyEntry insists on equal sizes.
void WritePolObject(fileimage::CFileImageMaker& image, const char* name,
                    const std::vector<std::array<float, 3>>& vertices,
                    const std::vector<std::array<float, 4>>& colours)
{
    constexpr float kInchesPerMetre = 39.37008f;
    const auto count = static_cast<int32_t>(vertices.size());
    image.WriteInt(0);
    image.WriteString(name);
    image.WriteInt(0);
    image.WriteInt(count);
    for (const auto& vertex : vertices) {
        // Positions come in metres and are stored in inches: 0.0254 becomes about 1.0.
        image.WriteFloat(vertex[0] * kInchesPerMetre);
        image.WriteFloat(vertex[1] * kInchesPerMetre);
        image.WriteFloat(vertex[2] * kInchesPerMetre);
        image.WriteShort(0);
    }
    image.WriteInt(3);
    for (int i = 0; i < 6; ++i) {
        image.WriteFloat(0.0f);
    }
    image.WriteInt(0);
    image.WriteInt(0);
    image.WriteInt(count);
    for (const auto& colour : colours) {
        image.WriteInt(
            static_cast<int32_t>(math3d::ColorToARGB({colour[0], colour[1], colour[2], colour[3]})));
    }
    image.WriteInt(0);
    image.WriteInt(0);
    // Every three vertices in a row form a triangle and none are shared. Seven vertices give two
    // triangles; the seventh is written but not used.
    const int32_t triangles = count / 3;
    image.WriteInt(triangles);
    for (int32_t t = 0; t < triangles; ++t) {
        const auto& a = vertices[3 * t];
        const auto& b = vertices[3 * t + 1];
        const auto& c = vertices[3 * t + 2];
        const float ux = c[0] - a[0], uy = c[1] - a[1], uz = c[2] - a[2];
        const float vx = b[0] - a[0], vy = b[1] - a[1], vz = b[2] - a[2];
        // The normal is (c - a) x (b - a), so the vertex order decides which side it points to.
        // For a = (0,0,0), b = (1,0,0), c = (0,1,0) it is (0,0,-1). The unscaled positions serve
        // here, as scaling all axes alike does not turn it.
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A triangle without area has a zero normal; it is stored as zero instead of being divided
        // by 0.
        if (length != 0.0f) {
            nx /= length;
            ny /= length;
            nz /= length;
        }
        for (int k = 0; k < 3; ++k) {
            image.WriteInt(3 * t + k);
        }
        for (int k = 0; k < 3; ++k) {
            image.WriteInt(0);
        }
        // Vertices and colours run in step, so the same three indices serve for both lists.
        for (int k = 0; k < 3; ++k) {
            image.WriteInt(3 * t + k);
        }
        // The face normal is repeated for all three corners, which gives flat shading.
        for (int k = 0; k < 3; ++k) {
            image.WriteFloat(nx);
            image.WriteFloat(ny);
            image.WriteFloat(nz);
        }
        image.WriteInt(0);
    }
}

}  // namespace

// Builds a POL file image in memory and gives it to the same factory call as a model read from
// disk. The size limit keeps the vertex count and the indices within int32_t. Empty lists are
// accepted and give an object without triangles.
CResourceCacheBase::EntryPtr CResourceManager::LoadPolyEntry(
    const std::vector<std::array<float, 3>>& vertices, const std::vector<std::array<float, 4>>& colours,
    bool collision, void* context)
{
    if (vertices.size() != colours.size() || vertices.size() > static_cast<size_t>(INT32_MAX / 16) ||
        objectFactory_ == nullptr) {
        return {};
    }
    fileimage::CFileImageMaker image;
    image.WriteString("POL");
    image.WriteInt(4);
    image.WriteInt(1);
    image.WriteString("material");
    image.WriteInt(0);
    image.WriteInt(0);
    image.WriteInt(0);
    // The number of objects that follow; it must match the WritePolObject calls below. With
    // collision the same triangles are written twice, under two names.
    image.WriteInt(collision ? 2 : 1);
    WritePolObject(image, "mainmesh", vertices, colours);
    if (collision) {
        WritePolObject(image, "collision", vertices, colours);
    }
    image.WriteInt(0);
    // The load structure holds references to this string and a pointer into the image bytes, so
    // both have to outlive the MakePolyData call. The empty name also makes GetConstMeshEntry
    // build this model's mesh lists without caching them.
    const std::string noName;
    const SPolyDataLoad load{
        noName, &polyCache_, image.bytes.data(), image.bytes.size(), nullptr, noName, context, *this, false};
    return objectFactory_->MakePolyData(load);
}

}  // namespace lumboengine
