/*
 * Writes filled model, motion and skeleton structures as binary file images. Each image starts
 * with a tag and a version, and lists of varying length are preceded by their count. In models the
 * version decides which fields exist and how wide they are, so the tests and the order of the
 * writes are the format itself. Nothing is validated here: the caller must supply consistent
 * structures. The normal calculation at the end stands apart and serves descriptions that give no
 * normals.
 */
#include "modelpack/model_writer.h"

#include <cmath>

#include "base/file_image.h"

namespace modelpack {

namespace {

using fileimage::CFileImageMaker;

// The cast keeps the bits, so 0xFFFFFFFF goes out as -1.
void WriteU32(CFileImageMaker& out, uint32_t value)
{
    out.WriteInt(static_cast<int32_t>(value));
}

// Writes no count, because N is fixed by the format. Lists of varying length get their count from
// the caller.
template <size_t N>
void WriteFloats(CFileImageMaker& out, const std::array<float, N>& values)
{
    for (float value : values) {
        out.WriteFloat(value);
    }
}

void WriteTriple(CFileImageMaker& out, const std::array<uint32_t, 3>& values)
{
    for (uint32_t value : values) {
        WriteU32(out, value);
    }
}

// The U and V factors exist from version 3; for older models they are dropped without notice.
void WriteTextures(CFileImageMaker& out, uint32_t version, const std::vector<STexture>& textures)
{
    WriteU32(out, static_cast<uint32_t>(textures.size()));
    for (const STexture& texture : textures) {
        out.WriteString(texture.name);
        WriteU32(out, texture.kind);
        if (version >= 3) {
            out.WriteFloat(texture.uFactor);
            out.WriteFloat(texture.vFactor);
        }
    }
}

// Writes a node's own fields, then its child count, then each child with its whole subtree. The
// depth is not limited here; for described models CBuilder::Material has already done that.
void WriteTreeNode(CFileImageMaker& out, uint32_t version, const SMaterial& material)
{
    out.WriteString(material.name);
    WriteU32(out, material.flag);
    WriteTextures(out, version, material.textures);
    WriteU32(out, static_cast<uint32_t>(material.children.size()));
    for (const SMaterial& child : material.children) {
        WriteTreeNode(out, version, child);
    }
}

// From version 4 a material is a tree of any shape the structure holds. Before that there is a
// single level of sub-materials, of which just the name and textures are kept: their flags and
// their own children are not written.
void WriteMaterials(CFileImageMaker& out, uint32_t version, const std::vector<SMaterial>& materials)
{
    WriteU32(out, static_cast<uint32_t>(materials.size()));
    for (const SMaterial& material : materials) {
        if (version >= 4) {
            WriteTreeNode(out, version, material);
            continue;
        }
        out.WriteString(material.name);
        WriteTextures(out, version, material.textures);
        // One number serves two purposes in the old layout: a material with three children writes
        // 3 and loses its flag, while one without children writes the flag.
        WriteU32(out,
                 material.children.empty() ? material.flag : static_cast<uint32_t>(material.children.size()));
        for (const SMaterial& child : material.children) {
            out.WriteString(child.name);
            WriteTextures(out, version, child.textures);
        }
    }
}

// An empty set still writes its count of 0.
void WriteUVSet(CFileImageMaker& out, const std::vector<std::array<float, 2>>& uvs)
{
    WriteU32(out, static_cast<uint32_t>(uvs.size()));
    for (const auto& uv : uvs) {
        WriteFloats(out, uv);
    }
}

void WriteByteList(CFileImageMaker& out, const std::vector<uint8_t>& bytes)
{
    WriteU32(out, static_cast<uint32_t>(bytes.size()));
    out.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A stored byte as a float that the reader's truncation turns back into it.
float ChannelFloat(uint32_t colour, int shift)
{
    // The shift binds tighter than the mask. Byte 128 becomes 128.5 / 255, about 0.5039, which
    // times 255 truncates to 128 again; the added half keeps a small rounding error from dropping
    // it to 127.
    return (static_cast<float>(colour >> shift & 0xFF) + 0.5f) / 255.0f;
}

// Starts after the leading slot number, which the caller writes. Counts and optional lists come
// before the faces, since they decide which index triples a face carries.
void WriteObjectBody(CFileImageMaker& out, uint32_t version, const SObject& object)
{
    out.WriteString(object.name);
    WriteU32(out, object.material);
    WriteU32(out, static_cast<uint32_t>(object.vertices.size()));
    for (const SVertex& vertex : object.vertices) {
        WriteFloats(out, vertex.position);
        // From version 2 the weight count and bone number take a short each; earlier versions use
        // full integers for both.
        if (version >= 2) {
            out.WriteShort(static_cast<int32_t>(vertex.weights.size()));
        } else {
            WriteU32(out, static_cast<uint32_t>(vertex.weights.size()));
        }
        for (const SWeight& weight : vertex.weights) {
            if (version >= 2) {
                out.WriteShort(weight.bone);
            } else {
                out.WriteInt(weight.bone);
            }
            out.WriteFloat(weight.weight);
        }
    }
    WriteUVSet(out, object.uv1);
    // A face has a triple for these sets only if the version knows the set and it is not empty.
    // The same flags must govern every face, or the records would no longer agree with the counts
    // written just below.
    const bool hasUV2 = version >= 1 && !object.uv2.empty();
    const bool hasUV3 = version >= 3 && !object.uv3.empty();
    if (version >= 1) {
        WriteUVSet(out, object.uv2);
    }
    if (version >= 3) {
        WriteUVSet(out, object.uv3);
    }
    if (version >= 2) {
        // Packed colours win here; float colours are converted only when there are no packed ones.
        if (object.colours.empty() && !object.floatColours.empty()) {
            WriteU32(out, static_cast<uint32_t>(object.floatColours.size()));
            for (const auto& rgb : object.floatColours) {
                // Float colours carry no alpha, so the pixel starts fully opaque.
                uint32_t argb = 0xFF000000u;
                for (int i = 0; i < 3; ++i) {
                    // Clamping comes before the cast, so 2.0 ends as 255 and a negative value as
                    // 0. fmax also turns a NaN into 0. The cast then truncates: 0.5 gives 127.
                    const float scaled = std::fmin(std::fmax(rgb[i] * 255.0f, 0.0f), 255.0f);
                    // The shifts are 16, 8 and 0 for red, green and blue, so (1.0, 0.5, 0.0)
                    // becomes 0xFFFF7F00.
                    argb |= static_cast<uint32_t>(scaled) << (16 - 8 * i);
                }
                WriteU32(out, argb);
            }
        } else {
            WriteU32(out, static_cast<uint32_t>(object.colours.size()));
            for (uint32_t colour : object.colours) {
                WriteU32(out, colour);
            }
        }
    } else if (!object.floatColours.empty()) {
        // Before version 2 colours are stored as three floats, so this list goes out unchanged and
        // takes precedence over packed colours.
        WriteU32(out, static_cast<uint32_t>(object.floatColours.size()));
        for (const auto& rgb : object.floatColours) {
            WriteFloats(out, rgb);
        }
    } else {
        WriteU32(out, static_cast<uint32_t>(object.colours.size()));
        for (uint32_t colour : object.colours) {
            // Red, green and blue in turn; the alpha byte has no place in this layout and is left
            // out.
            out.WriteFloat(ChannelFloat(colour, 16));
            out.WriteFloat(ChannelFloat(colour, 8));
            out.WriteFloat(ChannelFloat(colour, 0));
        }
    }
    // The same rule as for the extra UV sets: an empty list writes a count of 0 and its triples
    // are left out of the faces.
    const bool hasAlphas = version >= 2 && !object.alphas.empty();
    const bool hasValues = version >= 3 && !object.values.empty();
    if (version >= 2) {
        WriteByteList(out, object.alphas);
    }
    if (version >= 3) {
        WriteByteList(out, object.values);
    }
    WriteU32(out, static_cast<uint32_t>(object.faces.size()));
    for (const SFace& face : object.faces) {
        WriteTriple(out, face.vertex);
        WriteTriple(out, face.uv1);
        if (hasUV2) {
            WriteTriple(out, face.uv2);
        }
        if (hasUV3) {
            WriteTriple(out, face.uv3);
        }
        // Written even when the object has no colours, as the first UV triple is without UVs; the
        // other triples depend on their flags.
        WriteTriple(out, face.colour);
        if (hasAlphas) {
            WriteTriple(out, face.alpha);
        }
        if (hasValues) {
            WriteTriple(out, face.value);
        }
        WriteFloats(out, face.normal);
        WriteU32(out, face.subMaterial);
    }
    if (version < 2) {
        // Old versions end an object with a nested list of further objects. Each one repeats the
        // slot number and the whole body, including this tail, so the recursion ends at an object
        // whose legacy list is empty. CBuilder leaves that list empty.
        WriteU32(out, 1);
        WriteU32(out, static_cast<uint32_t>(object.legacy.size()));
        for (const SObject& sub : object.legacy) {
            WriteU32(out, 0);
            WriteObjectBody(out, version, sub);
        }
    }
}

}  // namespace

std::vector<uint8_t> WritePol(const SModel& model)
{
    CFileImageMaker out;
    out.WriteString("POL");
    WriteU32(out, model.version);
    WriteMaterials(out, model.version, model.materials);
    WriteU32(out, static_cast<uint32_t>(model.objects.size()));
    for (const SObject& object : model.objects) {
        // An empty slot is just this marker with no body. It still counts as an object, so those
        // after it keep their index.
        if (object.empty) {
            WriteU32(out, 0xFFFFFFFFu);
            continue;
        }
        WriteU32(out, 0);
        WriteObjectBody(out, model.version, object);
    }
    WriteU32(out, static_cast<uint32_t>(model.bones.size()));
    for (const SBone& bone : model.bones) {
        out.WriteString(bone.name);
        out.WriteInt(bone.id);
        out.WriteInt(bone.parentId);
        WriteFloats(out, bone.position);
        // The file stores w first, while the structure holds x, y, z, w: the identity {0, 0, 0, 1}
        // goes out as 1, 0, 0, 0.
        out.WriteFloat(bone.rotation[3]);
        out.WriteFloat(bone.rotation[0]);
        out.WriteFloat(bone.rotation[1]);
        out.WriteFloat(bone.rotation[2]);
    }
    // bytes is a member, which a plain return would copy; the move hands over the buffer, as in
    // the two writers below.
    return std::move(out.bytes);
}

// The keys of a track have no count of their own. Each track must therefore hold exactly as many
// keys as the frame count in the header, which CBuilder::Motion ensures by resizing them.
std::vector<uint8_t> WriteMot(const SMotion& motion)
{
    CFileImageMaker out;
    out.WriteString("MOT");
    WriteU32(out, motion.version);
    // A negative frameCount means the number is taken from the first track, or is 0 without
    // tracks.
    const int64_t frames =
        motion.frameCount >= 0
            ? motion.frameCount
            : (motion.tracks.empty() ? 0 : static_cast<int64_t>(motion.tracks[0].keys.size()));
    WriteU32(out, static_cast<uint32_t>(frames));
    WriteU32(out, static_cast<uint32_t>(motion.tracks.size()));
    for (const SMotionTrack& track : motion.tracks) {
        out.WriteString(track.name);
        out.WriteInt(track.boneId);
        out.WriteInt(track.parentId);
        for (const SMotionKey& key : track.keys) {
            WriteFloats(out, key.position);
            out.WriteFloat(key.rotation[3]);
            out.WriteFloat(key.rotation[0]);
            out.WriteFloat(key.rotation[1]);
            out.WriteFloat(key.rotation[2]);
            // Written as stored, so that each key record keeps its full size.
            out.WriteBytes(key.unused.data(), static_cast<int32_t>(key.unused.size()));
        }
    }
    return std::move(out.bytes);
}

// Settings are written without names or bone numbers, so their order alone ties them to bones.
// Each link ends with its own counted bone list, which makes link records differ in length.
std::vector<uint8_t> WriteBone(const SBoneFile& file)
{
    CFileImageMaker out;
    out.WriteString("BON");
    WriteU32(out, file.version);
    WriteU32(out, static_cast<uint32_t>(file.settings.size()));
    for (const SBoneSetting& setting : file.settings) {
        WriteU32(out, setting.swing);
        WriteFloats(out, setting.minAngle);
        WriteFloats(out, setting.maxAngle);
        out.WriteFloat(setting.drag);
        out.WriteFloat(setting.mass);
        out.WriteFloat(setting.damping);
    }
    WriteU32(out, static_cast<uint32_t>(file.links.size()));
    for (const SBoneLink& link : file.links) {
        out.WriteInt(link.type);
        WriteFloats(out, link.offset);
        WriteFloats(out, link.extra);
        out.WriteFloat(link.radius);
        out.WriteInt(link.bone);
        WriteU32(out, static_cast<uint32_t>(link.bones.size()));
        for (int32_t bone : link.bones) {
            out.WriteInt(bone);
        }
    }
    return std::move(out.bytes);
}

// Takes the cross product of c - a and b - a, in that order. For a = (0, 0, 0), b = (1, 0, 0) and
// c = (0, 1, 0) the result is (0, 0, -1); swapping b and c flips the sign.
std::array<float, 3> TriangleNormal(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                    const std::array<float, 3>& c)
{
    const float u[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float v[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    std::array<float, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                              u[0] * v[1] - u[1] * v[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle with no area has a zero cross product. It is returned as the zero vector instead
    // of being divided by 0.
    if (length != 0.0f) {
        for (float& value : n) {
            value /= length;
        }
    }
    return n;
}

}  // namespace modelpack
