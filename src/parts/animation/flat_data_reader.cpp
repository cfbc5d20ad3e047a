// The ".flat" reader: chunks, header, library and atlases. Every length from the
// file is checked against the bytes left before anything is sized from it.
#include <cstring>

#include "base/file_image.h"
#include "base/zlib_compressor.h"
#include "images/decode_cg.h"
#include "parts/animation/flat_data.h"
#include "parts/animation/flat_format.h"
#include "parts/animation/flat_read.h"

namespace partsengine {

namespace {

// A chunk head is four tag bytes followed by a 32-bit payload length.
constexpr size_t kChunkHeadBytes = 8;
constexpr int32_t kHeader32Bytes = 32;
constexpr int32_t kHeader64Bytes = 64;
// Name length, type, data length and at least one data byte.
constexpr int32_t kMinLibraryItemBytes = 13;
// Picture length and rectangle count.
constexpr int32_t kMinAtlasBytes = 8;
// Name length, X, Y, width, height.
constexpr int32_t kRectBytes = 20;

// Gives a null pointer for every kind of failure, so the callers test nothing but the pointer.
common::CInterfacePtr<ISurface> DecodePicture(IDecodeCG2& decoder, const uint8_t* data, size_t size)
{
    // The decoder takes its length as an int, so a larger size has to be turned away before the
    // cast.
    if (size == 0 || size > static_cast<size_t>(INT32_MAX)) {
        return {};
    }
    common::CInterfacePtr<ISurface> surface(decoder.Decode(data, static_cast<int>(size)));
    // A decoded surface without at least one pixel each way counts as a failed decode.
    if (surface && (surface->GetWidth() < 1 || surface->GetHeight() < 1)) {
        surface.Reset();
    }
    return surface;
}

}  // namespace

// Walks the chunks in file order and stops at the first one that fails; what earlier chunks stored
// stays in the members. Order matters: the timeline and library readers use the version and the
// scrambled flag, so the chunks that set those must come before them.
bool CFlatData::Parse(const void* data, int32_t size)
{
    // Tested ahead of Clear, so a call with no data leaves the current contents alone.
    if (data == nullptr || size <= 0) {
        return false;
    }
    Clear();
    fileimage::CFileImageAnalyser reader(data, static_cast<size_t>(size));
    while (reader.GetRemaining() > 0) {
        if (reader.GetRemaining() < kChunkHeadBytes) {
            return false;
        }
        char tagBytes[4];
        std::memcpy(tagBytes, reader.cursor, 4);
        reader.Skip(4);
        // strnlen ends the tag at its first zero byte, or at four when there is none, so the
        // unterminated array is never read past its end.
        const std::string tag(tagBytes, strnlen(tagBytes, 4));
        int32_t length = 0;
        reader.ReadInt(length);
        // The sign is tested first, because a negative length cast to size_t would become a huge
        // number. With 100 bytes left, a length of 100 passes and 101 fails.
        if (length < 0 || static_cast<size_t>(length) > reader.GetRemaining()) {
            return false;
        }
        // Both ends are taken before any reader moves the cursor, so a branch can jump to the end
        // of the chunk however much of it was read.
        const uint8_t* payload = reader.cursor;
        const uint8_t* chunkEnd = payload + length;
        // A FLAT chunk of another length matches no branch and is skipped like an unknown tag,
        // leaving the header values as they were.
        if (tag == "FLAT" && (length == kHeader32Bytes || length == kHeader64Bytes)) {
            if (!(length == kHeader32Bytes ? ReadHeader32(reader) : ReadHeader64(reader))) {
                return false;
            }
            reader.cursor = chunkEnd;
        } else if (tag == "MTLC") {
            // ReadTimeLine works on its own reader over the payload, so the shared cursor has to
            // be moved past the chunk here.
            reader.cursor = chunkEnd;
            mainTimeLine = ReadTimeLine(payload, static_cast<size_t>(length));
            if (!mainTimeLine) {
                return false;
            }
            // Done for the main timeline only; timelines from the library are stored without this
            // step.
            mainTimeLine->AddRootSoundLayer();
        } else if (tag == "LIBL") {
            // The list readers advance the shared cursor themselves, and the next chunk head is
            // read from where they leave it.
            if (!ReadLibraryList(reader)) {
                return false;
            }
        } else if (tag == "TALT") {
            if (!ReadAtlasList(reader)) {
                return false;
            }
        } else {
            // This tag counts by its presence alone and its payload is skipped. It affects only
            // the library items read after it.
            if (tag == "ELNA") {
                scrambled = true;
            }
            reader.cursor = chunkEnd;
        }
    }
    return true;
}

// Eight fields of four bytes fill the 32 bytes exactly. The version comes last here but first in
// the longer header.
bool CFlatData::ReadHeader32(fileimage::CFileImageAnalyser& reader)
{
    if (!reader.ReadInt(fps) || !reader.ReadInt(viewWidth) || !reader.ReadInt(viewHeight) ||
        !reader.ReadFloat(cameraDistance) || !reader.ReadFloat(viewWidthMetres) ||
        !reader.ReadInt(partsWidth) || !reader.ReadInt(partsHeight) || !reader.ReadInt(version)) {
        return false;
    }
    DeriveScales();
    return true;
}

// Reads nine fields, 36 of the 64 bytes; Parse then moves the cursor over the other 28.
bool CFlatData::ReadHeader64(fileimage::CFileImageAnalyser& reader)
{
    int32_t reserved = 0;
    if (!reader.ReadInt(version) || !reader.ReadInt(fps) || !reader.ReadInt(viewWidth) ||
        !reader.ReadInt(viewHeight) || !reader.ReadFloat(cameraDistance) ||
        !reader.ReadFloat(viewWidthMetres) || !reader.ReadInt(partsWidth) || !reader.ReadInt(partsHeight) ||
        !reader.ReadInt(reserved)) {
        return false;
    }
    // From this version on the flag follows from the number, with no separate chunk needed. It is
    // only ever raised here, never lowered.
    if (version >= kFlatVersionScrambled) {
        scrambled = true;
    }
    DeriveScales();
    return true;
}

// Must run after the header fields are in. For example, 25 fps gives 0.04 seconds per frame, and a
// view 800 pixels and 4 metres wide gives 200 pixels per metre and 0.005 metres per pixel.
void CFlatData::DeriveScales()
{
    secondsPerFrame = 1.0f / static_cast<float>(fps);
    pixelsPerMetre = static_cast<float>(viewWidth) / viewWidthMetres;
    metresPerPixel = 1.0f / pixelsPerMetre;
}

// Serves both the main timeline and library timelines. Returns null on any failure and changes no
// member, so the caller decides where a good result is stored.
std::shared_ptr<CFlatTimeLineData> CFlatData::ReadTimeLine(const uint8_t* payload, size_t size) const
{
    fileimage::CFileImageAnalyser reader(payload, size);
    std::vector<uint8_t> unpacked;
    if (version >= kFlatVersionPacked) {
        // Packed payloads start with their unpacked size. It is held against zero, a fixed maximum
        // and what the remaining bytes could inflate to before the buffer is sized from it.
        int32_t unpackedSize = 0;
        if (!reader.ReadInt(unpackedSize) || unpackedSize < 0 || unpackedSize > kMaxFlatTimeLineBytes ||
            !grendo::CanInflateTo(static_cast<uint64_t>(unpackedSize), reader.GetRemaining())) {
            return nullptr;
        }
        unpacked.resize(static_cast<size_t>(unpackedSize));
        // The stream must make exactly the stated bytes: a shorter one would leave
        // the tail of the buffer to be read as if it were written.
        if (!grendo::InflateExact(unpacked.data(), unpacked.size(), reader.cursor, reader.GetRemaining())) {
            return nullptr;
        }
        // From here the reader runs over the unpacked bytes, so the parse below is the same for
        // both forms. The buffer must stay alive and unresized until that parse is done.
        reader.Set(unpacked.data(), unpacked.size());
    }
    auto timeLine = std::make_shared<CFlatTimeLineData>();
    if (!timeLine->Parse(reader, version)) {
        return nullptr;
    }
    return timeLine;
}

bool CFlatData::ReadLibraryList(fileimage::CFileImageAnalyser& reader)
{
    // One decoder is fetched for the whole list and lent to each item; without it the list fails
    // even if it holds no pictures.
    common::CInterfacePtr<IDecodeCG2> decoder = decodecg::GetDecodeCG();
    int32_t count = 0;
    if (!decoder || !flatread::ReadCount(reader, kMinLibraryItemBytes, count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadLibraryItem(reader, *decoder.Get())) {
            return false;
        }
    }
    return true;
}

// An item is name, type, data length, data and then padding that the length does not count. Empty
// data fails the item, and with it the whole file.
bool CFlatData::ReadLibraryItem(fileimage::CFileImageAnalyser& reader, IDecodeCG2& decoder)
{
    std::string name;
    int32_t type = 0;
    int32_t length = 0;
    if (!flatread::ReadByteString(reader, name, scrambled) || !reader.ReadInt(type) ||
        !reader.ReadInt(length) || length < 1 || static_cast<size_t>(length) > reader.GetRemaining()) {
        return false;
    }
    // The data is copied because unscrambling changes it in place, while the file's bytes are
    // read-only.
    std::vector<uint8_t> data(reader.cursor, reader.cursor + length);
    reader.Skip(length);
    flatread::SkipPadding(reader, length);
    // Only these two kinds have scrambled contents; pictures, sounds and timelines go on as they
    // were stored.
    if (scrambled && (type == kFlatItemStopMotion || type == kFlatItemEmitter)) {
        for (uint8_t& byte : data) {
            byte ^= kFlatNameKey;
        }
    }
    return AddLibraryItem(type, name, data, decoder);
}

// The six tables share one set of names, so a sound cannot take the name of a picture. Only
// library items are tested this way; atlas rectangles check their own table alone.
bool CFlatData::IsNameTaken(const std::string& name) const
{
    const std::string key = NormalizeFlatName(name);
    return atlasRects.count(key) != 0 || pictures.count(key) != 0 || sounds.count(key) != 0 ||
           timeLines.count(key) != 0 || stopMotions.count(key) != 0 || emitters.count(key) != 0;
}

// Each item is read completely before it enters its table, so a failed one leaves no entry behind.
// A name already in use fails the load instead of replacing the earlier item.
bool CFlatData::AddLibraryItem(int32_t type, const std::string& name, const std::vector<uint8_t>& data,
                               IDecodeCG2& decoder)
{
    if (IsNameTaken(name)) {
        return false;
    }
    fileimage::CFileImageAnalyser reader(data);
    switch (type) {
        case kFlatItemPicture: {
            int32_t mipmap = 0;
            // Newer files put a mipmap value in front of the picture. Reading it moves the cursor,
            // so the decoder gets just the bytes after it; older files keep 0.
            if (version >= kFlatVersionMipmapAndRanges && !reader.ReadInt(mipmap)) {
                return false;
            }
            common::CInterfacePtr<ISurface> surface =
                DecodePicture(decoder, reader.cursor, reader.GetRemaining());
            if (!surface) {
                return false;
            }
            // The key is the bare pointer, so it must be taken before the surface is moved into
            // the table that keeps it alive.
            mipmapFlags[surface.Get()] = mipmap;
            pictures.insert_or_assign(name, std::move(surface));
            return true;
        }
        case kFlatItemSound:
            return AddSound(name, data);
        case kFlatItemTimeLine: {
            auto timeLine = ReadTimeLine(data.data(), data.size());
            if (!timeLine) {
                return false;
            }
            timeLines.insert_or_assign(name, std::move(timeLine));
            return true;
        }
        case kFlatItemStopMotion: {
            auto motion = std::make_shared<CFlatStopMotionData>();
            if (!motion->Parse(reader)) {
                return false;
            }
            stopMotions.insert_or_assign(name, std::move(motion));
            return true;
        }
        case kFlatItemEmitter: {
            auto emitter = std::make_shared<CFlatEmitterData>();
            if (!emitter->Parse(reader, version)) {
                return false;
            }
            emitters.insert_or_assign(name, std::move(emitter));
            return true;
        }
        // An unknown type is dropped without failing the load. Its bytes have already been passed
        // over, so the next item still lines up.
        default:
            return true;
    }
}

bool CFlatData::ReadAtlasList(fileimage::CFileImageAnalyser& reader)
{
    common::CInterfacePtr<IDecodeCG2> decoder = decodecg::GetDecodeCG();
    int32_t count = 0;
    if (!decoder || !flatread::ReadCount(reader, kMinAtlasBytes, count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadAtlas(reader, *decoder.Get())) {
            return false;
        }
    }
    return true;
}

// An atlas is one picture followed by the named rectangles cut from it, which all share that
// surface.
bool CFlatData::ReadAtlas(fileimage::CFileImageAnalyser& reader, IDecodeCG2& decoder)
{
    int32_t pictureLength = 0;
    if (!reader.ReadInt(pictureLength) || pictureLength < 0 ||
        static_cast<size_t>(pictureLength) > reader.GetRemaining()) {
        return false;
    }
    common::CInterfacePtr<ISurface> surface;
    // A length of 0 means no picture. The rectangles are still read, to bring the cursor to the
    // next atlas, but none is stored.
    if (pictureLength > 0) {
        surface = DecodePicture(decoder, reader.cursor, static_cast<size_t>(pictureLength));
        if (!surface) {
            return false;
        }
        reader.Skip(pictureLength);
        flatread::SkipPadding(reader, pictureLength);
        // Atlas pictures carry no mipmap value of their own and are entered with 1.
        mipmapFlags[surface.Get()] = 1;
    }
    int32_t rectCount = 0;
    if (!flatread::ReadCount(reader, kRectBytes, rectCount)) {
        return false;
    }
    for (int32_t i = 0; i < rectCount; ++i) {
        std::string name;
        int32_t x = 0, y = 0, width = 0, height = 0;
        // Names here are read with the scrambled argument set to true, whatever the member flag
        // says.
        if (!flatread::ReadByteString(reader, name, true) || !reader.ReadInt(x) || !reader.ReadInt(y) ||
            !reader.ReadInt(width) || !reader.ReadInt(height)) {
            return false;
        }
        // The first rectangle of a name wins and later ones are passed over quietly, unlike
        // library items, where a repeated name is an error.
        if (surface && atlasRects.count(name) == 0) {
            atlasRects.emplace(name, SSurfaceRect{surface, common::CRect(x, y, width, height)});
        }
    }
    return true;
}

}  // namespace partsengine
