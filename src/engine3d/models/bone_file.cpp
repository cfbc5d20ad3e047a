/*
 * Converts skeleton settings between a byte image and SBoneFileData. The image holds a tag, a
 * version and a bone count, then one fixed-size settings record per bone, then a link count and
 * the links, each ending in a bone list of its own length. Fields carry no labels, so the reader
 * and the writer must keep the same order and widths. The reader appends a record only once it is
 * complete.
 */
#include "engine3d/models/bone_file.h"

#include <algorithm>
#include <string>

#include "base/file_image.h"

namespace lumboengine {

namespace {

bool ReadVector(fileimage::CFileImageAnalyser& in, math3d::SVector3& v)
{
    return in.ReadFloat(v.x) && in.ReadFloat(v.y) && in.ReadFloat(v.z);
}

void WriteVector(fileimage::CFileImageMaker& out, const math3d::SVector3& v)
{
    out.WriteFloat(v.x);
    out.WriteFloat(v.y);
    out.WriteFloat(v.z);
}

bool ReadSettings(fileimage::CFileImageAnalyser& in, SBoneSettings& settings)
{
    // The flag is stored as a whole integer: a value other than 0 reads as true, and the writer
    // puts it back as 1.
    int32_t swing = 0;
    if (!in.ReadInt(swing) || !ReadVector(in, settings.minAngles) || !ReadVector(in, settings.maxAngles) ||
        !in.ReadFloat(settings.drag) || !in.ReadFloat(settings.mass) || !in.ReadFloat(settings.damping)) {
        return false;
    }
    settings.swing = swing != 0;
    return true;
}

bool ReadLink(fileimage::CFileImageAnalyser& in, SBoneLink& link)
{
    int32_t count = 0;
    if (!in.ReadInt(link.type) || !ReadVector(in, link.offset) || !in.ReadFloat(link.extra[0]) ||
        !in.ReadFloat(link.extra[1]) || !in.ReadFloat(link.extra[2]) || !in.ReadFloat(link.radius) ||
        !in.ReadInt(link.bone) || !in.ReadInt(count)) {
        return false;
    }
    // A zero or negative count is a valid link with an empty bone list, not a failure.
    if (count <= 0) {
        return true;
    }
    // The count is believed only as far as the bytes left can hold it.
    if (static_cast<size_t>(count) > in.GetRemaining() / 4) {
        return false;
    }
    std::vector<int32_t> bones(static_cast<size_t>(count));
    for (int32_t& bone : bones) {
        // The unchecked read relies on the test above: with 10 bytes left at most 10 / 4 = 2 bones
        // pass, so a count of 3 has already failed.
        bone = in.ReadIntUnchecked();
    }
    // Sorting once keeps a long forged list from costing a quadratic insert.
    std::sort(bones.begin(), bones.end());
    // std::unique drops only neighbouring repeats, so it needs the sort first: 5, 2, 5 becomes 2,
    // 5, 5 and then 2, 5.
    bones.erase(std::unique(bones.begin(), bones.end()), bones.end());
    link.bones = std::move(bones);
    return true;
}

}  // namespace

bool ReadBoneFile(const uint8_t* bytes, size_t size, size_t boneCount, SBoneFileData& data)
{
    data.settings.clear();
    data.links.clear();
    fileimage::CFileImageAnalyser in(bytes, size);
    std::string tag;
    int32_t version = 0;
    int32_t count = 0;
    // The sign is tested before the cast to size_t, where a negative count would turn into a huge
    // one.
    if (!in.ReadString(tag) || tag != "BON" || !in.ReadInt(version) || version != kBoneFileVersion ||
        !in.ReadInt(count) || count < 0 || static_cast<size_t>(count) != boneCount) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        SBoneSettings settings;
        if (!ReadSettings(in, settings)) {
            return false;
        }
        data.settings.push_back(settings);
    }
    int32_t linkCount = 0;
    if (!in.ReadInt(linkCount)) {
        return false;
    }
    if (linkCount <= 0) {
        return true;
    }
    // The reservation is capped by what the bytes can hold: a count of 1000000 with 400 bytes left
    // reserves 400 / 40 = 10 links.
    data.links.reserve(std::min(static_cast<size_t>(linkCount), in.GetRemaining() / kBoneFileLinkSize));
    for (int32_t i = 0; i < linkCount; ++i) {
        // The 40 bytes are type 4, offset 12, extras 12, radius 4, bone 4 and list count 4. The
        // list itself is checked in ReadLink.
        if (in.GetRemaining() < kBoneFileLinkSize) {
            return false;
        }
        SBoneLink link;
        if (!ReadLink(in, link)) {
            return false;
        }
        data.links.push_back(std::move(link));
    }
    return true;
}

std::vector<uint8_t> WriteBoneFile(const SBoneFileData& data)
{
    fileimage::CFileImageMaker out;
    out.WriteString("BON");
    out.WriteInt(kBoneFileVersion);
    // ReadBoneFile accepts the image only for a model with this many bones, so the settings need
    // one entry per bone.
    out.WriteInt(static_cast<int32_t>(data.settings.size()));
    for (const SBoneSettings& settings : data.settings) {
        out.WriteInt(settings.swing ? 1 : 0);
        WriteVector(out, settings.minAngles);
        WriteVector(out, settings.maxAngles);
        out.WriteFloat(settings.drag);
        out.WriteFloat(settings.mass);
        out.WriteFloat(settings.damping);
    }
    out.WriteInt(static_cast<int32_t>(data.links.size()));
    for (const SBoneLink& link : data.links) {
        out.WriteInt(link.type);
        WriteVector(out, link.offset);
        for (float extra : link.extra) {
            out.WriteFloat(extra);
        }
        out.WriteFloat(link.radius);
        out.WriteInt(link.bone);
        out.WriteInt(static_cast<int32_t>(link.bones.size()));
        for (int32_t bone : link.bones) {
            out.WriteInt(bone);
        }
    }
    // The bytes are a member of a local object, which a plain return would copy; the move hands
    // the buffer over.
    return std::move(out.bytes);
}

}  // namespace lumboengine
