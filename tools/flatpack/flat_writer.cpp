/*
 * Encodes the flat structures as a run of chunks, each a four-character tag, a length and a
 * payload, appended to the writer's bytes. A header call has to come first, since it stores the
 * version that decides which fields the later records contain. The scramble state, set by Header64
 * or Scramble, must be settled before Library is called. Payloads are built in a separate buffer,
 * so their length is known when the chunk head is written. The free functions encode the parts of
 * a record, and the methods return item data or append whole chunks.
 */
#include "flatpack/flat_writer.h"

#include "base/file_image.h"
#include "base/zlib_compressor.h"
#include "parts/animation/flat_format.h"

namespace flatpack {

namespace {

using fileimage::CFileImageMaker;
using partsengine::FlatPadding;

// Writes the zero bytes that follow n bytes of data. The count depends on n alone, not on the
// position in out. The length fields hold the size without padding, so a reader has to work out
// the padding by the same rule.
void Pad(CFileImageMaker& out, size_t n)
{
    for (int32_t i = 0; i < FlatPadding(static_cast<int64_t>(n)); ++i) {
        out.WriteChar(0);
    }
}

void WriteBytes(CFileImageMaker& out, const std::vector<uint8_t>& data)
{
    out.bytes.insert(out.bytes.end(), data.begin(), data.end());
}

// Writes the byte length, the text and the padding, with no scrambling at this level. Strings
// inside stop motion and emitter records are still scrambled later, when Library treats the whole
// record.
void WriteTextString(CFileImageMaker& out, const std::string& text)
{
    out.WriteInt(static_cast<int32_t>(text.size()));
    out.WriteText(text);
    Pad(out, text.size());
}

// Like WriteTextString, but each byte can be XORed with the name key. The length and the padding
// stay plain. XOR with the same key restores the text, so reading needs no separate inverse.
void WriteByteString(CFileImageMaker& out, const std::string& text, bool scrambled)
{
    out.WriteInt(static_cast<int32_t>(text.size()));
    for (char c : text) {
        out.WriteChar(
            static_cast<int8_t>(scrambled ? static_cast<uint8_t>(c) ^ partsengine::kFlatNameKey : c));
    }
    Pad(out, text.size());
}

// Older versions have no range field, so the range is dropped there. An emitter has twelve such
// pairs, which take 48 bytes without ranges and 96 with them.
void WriteRanged(CFileImageMaker& out, int32_t version, float value, float range)
{
    out.WriteFloat(value);
    if (version >= partsengine::kFlatVersionMipmapAndRanges) {
        out.WriteFloat(range);
    }
}

// The fields have no tags, so their order and the version tests are the format itself: a field
// moved or left out shifts all that follow it.
void WriteDrawKey(CFileImageMaker& out, const SDrawKey& key, int32_t version)
{
    if (version >= partsengine::kFlatVersionFloatPositions) {
        out.WriteFloat(key.posX);
        out.WriteFloat(key.posY);
    } else {
        // Older versions store whole positions, and the cast cuts toward zero: 12.7 becomes 12 and
        // -0.5 becomes 0.
        out.WriteInt(static_cast<int32_t>(key.posX));
        out.WriteInt(static_cast<int32_t>(key.posY));
    }
    for (float value : {key.scaleX, key.scaleY, key.angleX, key.angleY, key.angleZ}) {
        out.WriteFloat(value);
    }
    for (int32_t c : key.addColor) {
        out.WriteInt(c);
    }
    for (int32_t c : key.mulColor) {
        out.WriteInt(c);
    }
    for (int32_t value : {key.alpha, key.areaX, key.areaY, key.areaWidth, key.areaHeight, key.blendType}) {
        out.WriteInt(value);
    }
    if (version >= partsengine::kFlatVersionTextureFilter) {
        out.WriteInt(key.textureFilter);
    }
    out.WriteInt(key.originX);
    out.WriteInt(key.originY);
    if (version >= partsengine::kFlatVersionOriginType) {
        out.WriteInt(key.originType);
    }
    out.WriteInt(key.reverseTB ? 1 : 0);
    out.WriteInt(key.reverseLR ? 1 : 0);
}

// Writes the fields common to all layers, then a body chosen by type. A type outside the three
// below gets no body at all.
void WriteLayer(CFileImageMaker& out, const SLayer& layer, int32_t version)
{
    WriteTextString(out, layer.name);
    WriteTextString(out, layer.objectName);
    out.WriteInt(layer.type);
    out.WriteInt(layer.startFrame);
    out.WriteInt(layer.frameCount);
    if (layer.type == partsengine::kFlatLayerDraw) {
        for (int32_t f = 0; f < layer.frameCount; ++f) {
            const std::vector<SDrawKey> none;
            // The loop follows frameCount, not the size of frames, so the number of records
            // matches the count written above. With frameCount 3 and two key lists, the third
            // frame uses the empty list; lists beyond frameCount are ignored. keys is a reference,
            // so none has to live as long as it does.
            const auto& keys = static_cast<size_t>(f) < layer.frames.size() ? layer.frames[f] : none;
            if (version >= partsengine::kFlatVersionKeyCounts) {
                out.WriteInt(static_cast<int32_t>(keys.size()));
                for (const SDrawKey& key : keys) {
                    WriteDrawKey(out, key, version);
                }
            } else {
                // Versions without key counts hold exactly one key per frame. A frame without keys
                // therefore gets a default key, and any keys after the first are dropped.
                WriteDrawKey(out, keys.empty() ? SDrawKey() : keys.front(), version);
            }
        }
    } else if (layer.type == partsengine::kFlatLayerSound) {
        out.WriteInt(static_cast<int32_t>(layer.soundFrames.size()));
        for (int32_t frame : layer.soundFrames) {
            out.WriteInt(frame);
        }
    } else if (layer.type == partsengine::kFlatLayerScript) {
        out.WriteInt(static_cast<int32_t>(layer.scriptKeys.size()));
        for (const SScriptKey& key : layer.scriptKeys) {
            // A script key is its frame, a run of tags and a closing 0. Tag 1 is followed by the
            // jump target, tag 2 stands alone and tag 3 is followed by the label. A stop with a
            // label "a" at frame 5 gives 5, 2, 3, the string, 0.
            out.WriteInt(key.frame);
            if (key.jumpFrame != -1) {
                out.WriteInt(1);
                out.WriteInt(key.jumpFrame);
            }
            if (key.stop) {
                out.WriteInt(2);
            }
            if (!key.label.empty()) {
                out.WriteInt(3);
                WriteTextString(out, key.label);
            }
            for (int32_t tag : key.unknownTags) {
                out.WriteInt(tag);
            }
            out.WriteInt(0);
        }
    }
}

}  // namespace

// Puts the uncompressed size in front of the zlib data, so the size of the record is known before
// it is unpacked.
std::vector<uint8_t> PackTimeLineRecord(const std::vector<uint8_t>& record)
{
    CFileImageMaker out;
    out.WriteInt(static_cast<int32_t>(record.size()));
    auto compressor = grendo::CreateZlibCompressor(0);
    auto packed = compressor->Compress(record.data(), static_cast<int32_t>(record.size()));
    if (packed && packed->GetSize() > 0) {
        out.WriteBytes(packed->GetData(), packed->GetSize());
    }
    return out.bytes;
}

// Writes the layer count and then the layers. A negative layerCountOverride is written in place of
// the count and ends the record there; zero or more has no effect, and the real count is used.
std::vector<uint8_t> TimeLineRecord(const STimeLine& timeLine, int32_t version)
{
    CFileImageMaker out;
    if (timeLine.layerCountOverride < 0) {
        out.WriteInt(timeLine.layerCountOverride);
        return out.bytes;
    }
    out.WriteInt(static_cast<int32_t>(timeLine.layers.size()));
    for (const SLayer& layer : timeLine.layers) {
        WriteLayer(out, layer, version);
    }
    return out.bytes;
}

// Appends only the tag and the given length. The tag is cut or filled with spaces to four
// characters, so "AB" becomes "AB" and two spaces. The length is not checked against what follows;
// RawChunk passes the true payload size.
void CFlatWriter::RawChunkHead(const std::string& tag, int32_t length)
{
    CFileImageMaker out;
    for (size_t i = 0; i < 4; ++i) {
        out.WriteChar(static_cast<int8_t>(i < tag.size() ? tag[i] : ' '));
    }
    out.WriteInt(length);
    bytes.insert(bytes.end(), out.bytes.begin(), out.bytes.end());
}

void CFlatWriter::RawChunk(const std::string& tag, const std::vector<uint8_t>& payload)
{
    RawChunkHead(tag, static_cast<int32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
}

// Writes eight four-byte fields, 32 bytes in all, with the version last. Unlike Header64, it
// leaves the scramble state alone whatever the version, so scrambling then needs a call to
// Scramble.
void CFlatWriter::Header32(const SHeader& header)
{
    CFileImageMaker out;
    out.WriteInt(header.fps);
    out.WriteInt(header.viewWidth);
    out.WriteInt(header.viewHeight);
    out.WriteFloat(header.cameraDistance);
    out.WriteFloat(header.viewWidthMetres);
    out.WriteInt(header.partsWidth);
    out.WriteInt(header.partsHeight);
    out.WriteInt(header.version);
    RawChunk("FLAT", out.bytes);
    version = header.version;
}

// Starts with the version, unlike the 32-byte form, where it comes last. The eight fields fill 32
// bytes and the resize adds zeros up to 64.
void CFlatWriter::Header64(const SHeader& header)
{
    CFileImageMaker out;
    out.WriteInt(header.version);
    out.WriteInt(header.fps);
    out.WriteInt(header.viewWidth);
    out.WriteInt(header.viewHeight);
    out.WriteFloat(header.cameraDistance);
    out.WriteFloat(header.viewWidthMetres);
    out.WriteInt(header.partsWidth);
    out.WriteInt(header.partsHeight);
    out.bytes.resize(64, 0);
    RawChunk("FLAT", out.bytes);
    version = header.version;
    // From this version on, the long header alone implies scrambling, and no "ELNA" chunk is
    // needed.
    if (version >= partsengine::kFlatVersionScrambled) {
        scrambled = true;
    }
}

// The empty chunk marks the file as scrambled, and the flag makes later Library calls match it.
// Items already written are not changed, so this has to come before the library.
void CFlatWriter::Scramble()
{
    RawChunk("ELNA", {});
    scrambled = true;
}

// Both the main timeline and the nested ones pass through here, so they are packed, or left plain,
// by the same version test.
std::vector<uint8_t> CFlatWriter::TimeLineData(const STimeLine& timeLine) const
{
    std::vector<uint8_t> record = TimeLineRecord(timeLine, version);
    return version >= partsengine::kFlatVersionPacked ? PackTimeLineRecord(record) : record;
}

void CFlatWriter::MainTimeLine(const STimeLine& timeLine)
{
    RawChunk("MTLC", TimeLineData(timeLine));
}

// Newer versions put a four-byte mipmap flag ahead of the picture file; in older ones the data is
// the file alone and the mipmap argument has no effect.
std::vector<uint8_t> CFlatWriter::PictureData(const std::vector<uint8_t>& pictureFile, bool mipmap) const
{
    CFileImageMaker out;
    if (version >= partsengine::kFlatVersionMipmapAndRanges) {
        out.WriteInt(mipmap ? 1 : 0);
    }
    WriteBytes(out, pictureFile);
    return out.bytes;
}

std::vector<uint8_t> CFlatWriter::StopMotionData(const SStopMotion& motion) const
{
    CFileImageMaker out;
    WriteTextString(out, motion.pictureName);
    out.WriteInt(motion.framesPerPicture);
    out.WriteInt(motion.loopMode);
    return out.bytes;
}

// Writes one emitter as an untagged run of fields, so the order of the statements is the format.
// Values that the version has no place for are dropped silently. Several thresholds guard more
// than one spot, for instance kFlatVersionInherit covers the flag array, speedSpread and
// alignToDirection, so a change to one of them has to keep the others in step.
std::vector<uint8_t> CFlatWriter::EmitterData(const SEmitter& e) const
{
    using namespace partsengine;
    CFileImageMaker out;
    WriteTextString(out, e.objectName);
    if (version >= kFlatVersionMipmapAndRanges) {
        out.WriteInt(e.originType);
    }
    out.WriteInt(e.areaShape);
    out.WriteFloat(e.areaWidth);
    out.WriteFloat(e.areaHeight);
    out.WriteInt(e.particleCount);
    out.WriteInt(e.life);
    WriteRanged(out, version, e.scaleStart, e.scaleStartRange);
    WriteRanged(out, version, e.scaleEnd, e.scaleEndRange);
    WriteRanged(out, version, e.scaleXStart, e.scaleXStartRange);
    WriteRanged(out, version, e.scaleXEnd, e.scaleXEndRange);
    WriteRanged(out, version, e.scaleYStart, e.scaleYStartRange);
    WriteRanged(out, version, e.scaleYEnd, e.scaleYEndRange);
    if (version >= kFlatVersionSharedRandom) {
        out.WriteInt(e.scaleSharedRandom ? 1 : 0);
    }
    out.WriteInt(e.directionMode);
    out.WriteFloat(e.directionX);
    out.WriteFloat(e.directionY);
    out.WriteFloat(e.directionZ);
    out.WriteFloat(e.spreadAngle);
    out.WriteInt(e.historyMode);
    if (version >= kFlatVersionInheritPosition) {
        out.WriteInt(e.inheritPosition);
    }
    if (version >= kFlatVersionInheritOrigin) {
        out.WriteInt(e.inheritOrigin);
    }
    if (version >= kFlatVersionInherit) {
        // The flags go out in index order, which ties each position to the slot that the
        // description reader assigns to a name.
        for (int32_t flag : e.inherit) {
            out.WriteInt(flag);
        }
    }
    out.WriteFloat(e.speed);
    out.WriteFloat(e.acceleration);
    out.WriteFloat(e.easeDistance);
    out.WriteFloat(e.easePower);
    if (version >= kFlatVersionInherit) {
        out.WriteFloat(e.speedSpread);
    }
    out.WriteInt(e.gravity ? 1 : 0);
    out.WriteFloat(e.mass);
    out.WriteFloat(e.airResistance);
    if (version >= kFlatVersionInherit) {
        out.WriteInt(e.alignToDirection ? 1 : 0);
    }
    WriteRanged(out, version, e.rotXStart, e.rotXStartRange);
    WriteRanged(out, version, e.rotXEnd, e.rotXEndRange);
    WriteRanged(out, version, e.rotYStart, e.rotYStartRange);
    WriteRanged(out, version, e.rotYEnd, e.rotYEndRange);
    WriteRanged(out, version, e.rotZStart, e.rotZStartRange);
    WriteRanged(out, version, e.rotZEnd, e.rotZEndRange);
    if (version >= kFlatVersionSharedRandom) {
        out.WriteInt(e.rotationSharedRandom ? 1 : 0);
    }
    out.WriteInt(e.fadeIn);
    out.WriteInt(e.fadeOut);
    out.WriteInt(e.blendType);
    out.WriteInt(e.randomSeed);
    out.WriteInt(e.pathType);
    out.WriteFloat(e.controlX);
    out.WriteFloat(e.controlY);
    out.WriteFloat(e.controlZ);
    WriteTextString(out, e.controlPictureName);
    return out.bytes;
}

// Writes the item count, then for each item its name, type, data size, data and padding. The data
// must already be encoded for the writer's version.
void CFlatWriter::Library(const std::vector<SLibraryItem>& items)
{
    CFileImageMaker out;
    out.WriteInt(static_cast<int32_t>(items.size()));
    for (const SLibraryItem& item : items) {
        WriteByteString(out, item.name, scrambled);
        out.WriteInt(item.type);
        out.WriteInt(static_cast<int32_t>(item.data.size()));
        // Besides the names, only stop motion and emitter data is scrambled; pictures, sounds and
        // timelines keep plain bytes. The size and the padding are plain in either case.
        const bool scrambleData = scrambled && (item.type == partsengine::kFlatItemStopMotion ||
                                                item.type == partsengine::kFlatItemEmitter);
        for (uint8_t byte : item.data) {
            out.WriteChar(static_cast<int8_t>(scrambleData ? byte ^ partsengine::kFlatNameKey : byte));
        }
        Pad(out, item.data.size());
    }
    RawChunk("LIBL", out.bytes);
}

// Each atlas is its picture file, padded, followed by its rectangles. The picture carries no
// mipmap flag at any version.
void CFlatWriter::Atlases(const std::vector<SAtlas>& atlases)
{
    CFileImageMaker out;
    out.WriteInt(static_cast<int32_t>(atlases.size()));
    for (const SAtlas& atlas : atlases) {
        out.WriteInt(static_cast<int32_t>(atlas.picture.size()));
        WriteBytes(out, atlas.picture);
        Pad(out, atlas.picture.size());
        out.WriteInt(static_cast<int32_t>(atlas.rects.size()));
        for (const SAtlasRect& rect : atlas.rects) {
            // Rectangle names are always scrambled, whatever the scramble state of the writer,
            // unlike the item names in Library.
            WriteByteString(out, rect.name, true);
            out.WriteInt(rect.x);
            out.WriteInt(rect.y);
            out.WriteInt(rect.width);
            out.WriteInt(rect.height);
        }
    }
    RawChunk("TALT", out.bytes);
}

}  // namespace flatpack
