/*
 * Parses definition text into a tree of entries and turns it into the bytes of model, motion and
 * skeleton files. A builder walks the tree from the top, fills plain structures from the named
 * lists and values, and passes them to the writers. Model and motion bytes then go through the
 * engine's own readers before they join the result. A failed check puts its message in the
 * caller's error string, and false travels back up through the calls. Missing subtrees and lists
 * read as empty, so optional parts need no tests where they are used.
 */
#include "modelpack/model_description.h"

#include <algorithm>

#include "base/ex_reader.h"
#include "base/string_util.h"
#include "data/ex_reader_factory.h"
#include "engine3d/models/mot_file.h"
#include "engine3d/models/pol_file.h"
#include "modelpack/model_writer.h"

namespace modelpack {

namespace {

// A null tree gives an empty list, so callers can pass the result of FindEntry straight in and
// their loops then never touch the null pointer. The names keep the reader's index order, which
// decides the order of materials, objects, bones and tracks in the written files.
std::vector<std::string> Children(IEXTreeReader* tree)
{
    std::vector<std::string> names;
    if (tree == nullptr) {
        return names;
    }
    for (int32_t i = 0; i < tree->GetEmptyEntryCount(); ++i) {
        common::CStringWrapper name;
        // An index whose name cannot be fetched is skipped, so the result can be shorter than the
        // reader's count.
        if (tree->GetEmptyEntryName(&name, i)) {
            names.push_back(name.GetString());
        }
    }
    return names;
}

// The fallback goes to the reader as its default for the path. The text is copied out of the local
// wrapper, so the result outlives it.
std::string Text(IEXTreeReader* tree, const char* path, const std::string& fallback)
{
    common::CStringWrapper out;
    tree->GetString(&out, path, fallback.c_str());
    return out.GetString();
}

// A missing list and an empty one look the same to the caller. The result has one value per array
// element, with 0 as the reader's default, so the length checks made by callers count what the
// text holds.
std::vector<float> Floats(IEXTreeReader* tree, const char* name)
{
    std::vector<float> values;
    if (IEXArrayReader* array = tree->GetArray(name)) {
        for (int32_t i = 0; i < array->GetSize(); ++i) {
            values.push_back(array->GetFloat(i, 0.0f));
        }
    }
    return values;
}

// Works as Floats does. The values come back signed, and callers cast them where the structure
// wants an unsigned number or a byte.
std::vector<int32_t> Ints(IEXTreeReader* tree, const char* name)
{
    std::vector<int32_t> values;
    if (IEXArrayReader* array = tree->GetArray(name)) {
        for (int32_t i = 0; i < array->GetSize(); ++i) {
            values.push_back(array->GetInt(i, 0));
        }
    }
    return values;
}

// Lays the list over the fallback one element at a time: the fallback {0, 0, 0, 1} with the list
// [0.5] gives {0.5, 0, 0, 1}. Values beyond N are ignored, so neither a short nor a long list is
// an error here.
template <size_t N>
std::array<float, N> FloatArray(IEXTreeReader* tree, const char* name, std::array<float, N> fallback)
{
    const std::vector<float> values = Floats(tree, name);
    for (size_t i = 0; i < N && i < values.size(); ++i) {
        fallback[i] = values[i];
    }
    return fallback;
}

// Walks the tree for one description. The methods that check their input return false once Fail
// has set the message, and their callers pass that on unchanged, so the message names the
// innermost entry at fault.
class CBuilder {
public:
    explicit CBuilder(std::string& error) : m_error(error) {}

    // The result is false in every case, so a check can end in "return Fail(...)" or "condition ||
    // Fail(...)". For a cube in the model box the message reads "box/cube: positions need three
    // values each".
    bool Fail(const std::string& where, const std::string& what)
    {
        m_error = where + ": " + what;
        return false;
    }

    // The file name is the one required value. The kind falls back to 1 and both factors to 1.
    bool Texture(IEXTreeReader* node, const std::string& entry, STexture& texture)
    {
        texture.name = Text(node, "file", "");
        texture.kind = static_cast<uint32_t>(node->GetInt("kind", 1));
        const std::array<float, 2> factor = FloatArray<2>(node, "factor", {1.0f, 1.0f});
        texture.uFactor = factor[0];
        texture.vFactor = factor[1];
        return !texture.name.empty() || Fail(entry, "a texture needs a file");
    }

    // Calls itself for sub-materials. Top-level materials come in at depth 1, so a chain of
    // exactly kMaxPolMaterialDepth is accepted and one level more fails. The test stands before
    // any reading, which also bounds the recursion.
    bool Material(IEXTreeReader* node, const std::string& entry, const std::string& name, SMaterial& material,
                  int32_t depth)
    {
        if (depth > lumboengine::kMaxPolMaterialDepth) {
            return Fail(entry, "materials nest too deep");
        }
        material.name = Text(node, "name", name);
        material.flag = static_cast<uint32_t>(node->GetInt("flag", 0));
        IEXTreeReader* textures = node->FindEntry("Textures");
        // The loop's name hides the parameter of the same name, here and in the children loop
        // below. The parameter has to be used before this point, as the material's default name
        // is.
        for (const std::string& name : Children(textures)) {
            STexture texture;
            if (!Texture(textures->FindEntry(name.c_str()), entry + "/" + name, texture)) {
                return false;
            }
            material.textures.push_back(texture);
        }
        IEXTreeReader* children = node->FindEntry("Children");
        for (const std::string& name : Children(children)) {
            SMaterial child;
            if (!Material(children->FindEntry(name.c_str()), entry + "/" + name, name, child, depth + 1)) {
                return false;
            }
            material.children.push_back(std::move(child));
        }
        return true;
    }

    // Per-corner indices of one list: given, or the faces' vertex indices.
    bool CornerIndices(IEXTreeReader* node, const std::string& entry, const char* name,
                       const std::vector<int32_t>& faces, std::vector<int32_t>& indices)
    {
        // Presence decides, not length: a list that is written but empty does not fall back to the
        // faces and fails as soon as there is a face. With the fallback, vertex 5 also means entry
        // 5 of the UV, colour or byte list.
        indices = node->Exists(name) ? Ints(node, name) : faces;
        return indices.size() == faces.size() ||
               Fail(entry, std::string(name) + " needs one index per corner");
    }

    // Vertices are read first because weights are attached to them and computed normals need their
    // positions. The empty flag does not stop the reading, so the lists of an empty slot must
    // still have valid lengths, although WritePol writes nothing but its marker.
    bool Object(IEXTreeReader* node, const std::string& entry, const std::string& name, SObject& object)
    {
        object.empty = node->GetInt("empty", 0) != 0;
        object.name = Text(node, "name", name);
        object.material = static_cast<uint32_t>(node->GetInt("material", 0));
        const std::vector<float> positions = Floats(node, "positions");
        if (positions.size() % 3 != 0) {
            return Fail(entry, "positions need three values each");
        }
        for (size_t i = 0; i < positions.size(); i += 3) {
            // The second pair of braces starts the vertex with no weights; the next loop adds
            // them.
            object.vertices.push_back({{positions[i], positions[i + 1], positions[i + 2]}, {}});
        }
        const std::vector<float> weights = Floats(node, "weights");
        if (weights.size() % 3 != 0) {
            return Fail(entry, "weights need a vertex, a bone and a weight each");
        }
        // The list [4, 1, 0.5] gives vertex 4 a weight of 0.5 on bone 1. Further triples for the
        // same vertex add to its weights in list order.
        for (size_t i = 0; i < weights.size(); i += 3) {
            const auto vertex = static_cast<size_t>(weights[i]);
            if (!(weights[i] >= 0.0f) || vertex >= object.vertices.size()) {
                return Fail(entry, "a weight names a vertex the object does not have");
            }
            object.vertices[vertex].weights.push_back({static_cast<int32_t>(weights[i + 1]), weights[i + 2]});
        }
        // The two arrays run in parallel, so set picks a list's name and its destination together.
        // A UV list may be longer or shorter than the vertex list, since corners index it
        // separately.
        const char* uvNames[3] = {"uv1", "uv2", "uv3"};
        std::vector<std::array<float, 2>>* uvLists[3] = {&object.uv1, &object.uv2, &object.uv3};
        for (int32_t set = 0; set < 3; ++set) {
            const std::vector<float> uvs = Floats(node, uvNames[set]);
            if (uvs.size() % 2 != 0) {
                return Fail(entry, std::string(uvNames[set]) + " needs two values each");
            }
            for (size_t i = 0; i < uvs.size(); i += 2) {
                uvLists[set]->push_back({uvs[i], uvs[i + 1]});
            }
        }
        // The cast keeps the 32 bits as they are: -8355712 becomes 0xFF808080.
        for (int32_t colour : Ints(node, "colours")) {
            object.colours.push_back(static_cast<uint32_t>(colour));
        }
        // Both colour forms may be present, and the writer picks one by version: packed colours
        // win from version 2, float colours before it.
        const std::vector<float> floatColours = Floats(node, "floatColours");
        if (floatColours.size() % 3 != 0) {
            return Fail(entry, "floatColours need three values each");
        }
        for (size_t i = 0; i < floatColours.size(); i += 3) {
            object.floatColours.push_back({floatColours[i], floatColours[i + 1], floatColours[i + 2]});
        }
        // The cast keeps the low eight bits, so 300 would be stored as 44. The values below are
        // handled the same way.
        for (int32_t alpha : Ints(node, "alphas")) {
            object.alphas.push_back(static_cast<uint8_t>(alpha));
        }
        for (int32_t value : Ints(node, "values")) {
            object.values.push_back(static_cast<uint8_t>(value));
        }
        return Faces(node, entry, object);
    }

    // Checks the length of each list before the first face is built, so the loop can index them
    // without further tests. The object's vertices must already be filled in.
    bool Faces(IEXTreeReader* node, const std::string& entry, SObject& object)
    {
        const std::vector<int32_t> corners = Ints(node, "faces");
        if (corners.size() % 3 != 0) {
            return Fail(entry, "faces need three vertex indices each");
        }
        // The order must match entries 1 to 6 of the triples table below: lists[0] fills face.uv1
        // through triples[1], and lists[5] fills face.value.
        const char* names[6] = {"faceUV1", "faceUV2", "faceUV3", "faceColours", "faceAlphas", "faceValues"};
        std::vector<int32_t> lists[6];
        for (int32_t i = 0; i < 6; ++i) {
            if (!CornerIndices(node, entry, names[i], corners, lists[i])) {
                return false;
            }
        }
        const std::vector<float> normals = Floats(node, "normals");
        const std::vector<int32_t> subMaterials = Ints(node, "subMaterials");
        const size_t count = corners.size() / 3;
        // Nine values are three corners of x, y and z, so two faces need 18. Normals are given for
        // the whole object or for none of it.
        if (!normals.empty() && normals.size() != count * 9) {
            return Fail(entry, "normals need nine values per face");
        }
        if (!subMaterials.empty() && subMaterials.size() != count) {
            return Fail(entry, "subMaterials need one value per face");
        }
        for (size_t f = 0; f < count; ++f) {
            SFace face;
            // The pointers refer to this turn's face, so the table has to be rebuilt for each one.
            // Face 1 takes its corners from places 3, 4 and 5 of every list.
            std::array<uint32_t, 3>* triples[7] = {&face.vertex, &face.uv1,   &face.uv2,  &face.uv3,
                                                   &face.colour, &face.alpha, &face.value};
            for (size_t c = 0; c < 3; ++c) {
                (*triples[0])[c] = static_cast<uint32_t>(corners[3 * f + c]);
                for (int32_t i = 0; i < 6; ++i) {
                    (*triples[i + 1])[c] = static_cast<uint32_t>(lists[i][3 * f + c]);
                }
            }
            if (!normals.empty()) {
                for (size_t i = 0; i < 9; ++i) {
                    face.normal[i] = normals[9 * f + i];
                }
            } else {
                // The position lookups below need indices within the list. A negative index in the
                // text has become a huge unsigned number by now, so this one comparison catches it
                // too.
                for (uint32_t index : face.vertex) {
                    if (index >= object.vertices.size()) {
                        return Fail(entry, "a face names a vertex the object does not have");
                    }
                }
                const auto n = TriangleNormal(object.vertices[face.vertex[0]].position,
                                              object.vertices[face.vertex[1]].position,
                                              object.vertices[face.vertex[2]].position);
                // The three corners share the face's normal, which shades it flat; i % 3 repeats
                // x, y and z for each corner.
                for (size_t i = 0; i < 9; ++i) {
                    face.normal[i] = n[i % 3];
                }
            }
            face.subMaterial = subMaterials.empty() ? 0 : static_cast<uint32_t>(subMaterials[f]);
            object.faces.push_back(face);
        }
        return true;
    }

    bool Model(IEXTreeReader* node, const std::string& entry, SModel& model)
    {
        const int32_t version = node->GetInt("version", 4);
        // Tested while still signed, so that -1 is refused here instead of turning into a large
        // unsigned version.
        if (version < 0 || version > 5) {
            return Fail(entry, "the version is 0 to 5");
        }
        model.version = static_cast<uint32_t>(version);
        IEXTreeReader* materials = node->FindEntry("Materials");
        for (const std::string& name : Children(materials)) {
            SMaterial material;
            if (!Material(materials->FindEntry(name.c_str()), entry + "/" + name, name, material, 1)) {
                return false;
            }
            model.materials.push_back(std::move(material));
        }
        IEXTreeReader* objects = node->FindEntry("Objects");
        for (const std::string& name : Children(objects)) {
            SObject object;
            if (!Object(objects->FindEntry(name.c_str()), entry + "/" + name, name, object)) {
                return false;
            }
            model.objects.push_back(std::move(object));
        }
        IEXTreeReader* bones = node->FindEntry("Bones");
        for (const std::string& name : Children(bones)) {
            IEXTreeReader* bone = bones->FindEntry(name.c_str());
            SBone out;
            out.name = Text(bone, "name", name);
            // The default is the count of bones read so far, so the third bone gets 2 whatever ids
            // were given to the first two.
            out.id = bone->GetInt("id", static_cast<int32_t>(model.bones.size()));
            out.parentId = bone->GetInt("parent", -1);
            out.position = FloatArray<3>(bone, "position", {});
            // The fallback is the identity rotation in x, y, z, w order. The text and the
            // structure use this order; WritePol puts w first.
            out.rotation = FloatArray<4>(bone, "rotation", {0.0f, 0.0f, 0.0f, 1.0f});
            model.bones.push_back(out);
        }
        return true;
    }

    // Works in two passes: the first reads the tracks and finds the longest, the second brings
    // them to one common length once the frame count is known.
    bool Motion(IEXTreeReader* node, const std::string& entry, SMotion& motion)
    {
        IEXTreeReader* tracks = node->FindEntry("Tracks");
        size_t longest = 0;
        for (const std::string& name : Children(tracks)) {
            IEXTreeReader* track = tracks->FindEntry(name.c_str());
            SMotionTrack out;
            out.name = Text(track, "name", name);
            out.boneId = track->GetInt("bone", static_cast<int32_t>(motion.tracks.size()));
            out.parentId = track->GetInt("parent", -1);
            const std::vector<float> positions = Floats(track, "positions");
            const std::vector<float> rotations = Floats(track, "rotations");
            if (positions.size() % 3 != 0 || rotations.size() % 4 != 0) {
                return Fail(entry + "/" + name, "positions need three values and rotations four per frame");
            }
            // The longer list sets the key count. With two positions and one rotation there are
            // two keys, and the second keeps the default rotation of SMotionKey.
            out.keys.resize(std::max(positions.size() / 3, rotations.size() / 4));
            for (size_t k = 0; k < out.keys.size(); ++k) {
                // Testing the first component's index is enough, because the sizes were checked to
                // be multiples of three and four.
                for (size_t i = 0; i < 3 && 3 * k < positions.size(); ++i) {
                    out.keys[k].position[i] = positions[3 * k + i];
                }
                for (size_t i = 0; i < 4 && 4 * k < rotations.size(); ++i) {
                    out.keys[k].rotation[i] = rotations[4 * k + i];
                }
            }
            longest = std::max(longest, out.keys.size());
            motion.tracks.push_back(std::move(out));
        }
        // A given count may be below the longest track, which cuts keys off, or above it, which
        // adds held keys.
        const int32_t frames = node->GetInt("frames", static_cast<int32_t>(longest));
        // A negative count would become an enormous size in the resize below.
        if (frames < 0) {
            return Fail(entry, "frames cannot be negative");
        }
        motion.frameCount = frames;
        // Every track carries one key per frame: short tracks hold their last key.
        for (SMotionTrack& track : motion.tracks) {
            // With tracks of three keys and one key and no frames value, the short track gets its
            // single key twice more. A track without keys is filled with default ones. The
            // conditional yields a copy, so the fill value does not refer into the vector while it
            // grows.
            track.keys.resize(static_cast<size_t>(frames),
                              track.keys.empty() ? SMotionKey{} : track.keys.back());
        }
        return true;
    }

    // Makes no checks of its own, hence no result. Each setting passes its own initial values as
    // fallbacks, so whatever the text leaves out keeps the default of SBoneSetting; a one-value
    // min list replaces x alone.
    void BoneFile(IEXTreeReader* node, SBoneFile& file)
    {
        IEXTreeReader* settings = node->FindEntry("Settings");
        for (const std::string& name : Children(settings)) {
            IEXTreeReader* setting = settings->FindEntry(name.c_str());
            SBoneSetting out;
            out.swing = static_cast<uint32_t>(setting->GetInt("swing", 0));
            out.minAngle = FloatArray<3>(setting, "min", out.minAngle);
            out.maxAngle = FloatArray<3>(setting, "max", out.maxAngle);
            out.drag = setting->GetFloat("drag", out.drag);
            out.mass = setting->GetFloat("mass", out.mass);
            out.damping = setting->GetFloat("damping", out.damping);
            file.settings.push_back(out);
        }
        IEXTreeReader* links = node->FindEntry("Links");
        for (const std::string& name : Children(links)) {
            IEXTreeReader* link = links->FindEntry(name.c_str());
            SBoneLink out;
            out.type = link->GetInt("type", 0);
            out.offset = FloatArray<3>(link, "offset", {});
            out.extra = FloatArray<3>(link, "extra", {});
            out.radius = link->GetFloat("radius", 0.0f);
            out.bone = link->GetInt("bone", -1);
            out.bones = Ints(link, "bones");
            file.links.push_back(out);
        }
    }

    // Files come out as models, motions, then bones. When it returns false, files may still hold
    // the entries finished earlier, so the list is meaningful only on success.
    bool Build(IEXTreeReader* root, std::vector<SPackedFile>& files)
    {
        IEXTreeReader* models = root->FindEntry("Models");
        for (const std::string& name : Children(models)) {
            SModel model;
            if (!Model(models->FindEntry(name.c_str()), name, model)) {
                return false;
            }
            SPackedFile file{name + ".pol", WritePol(model)};
            // Reading the bytes back lets the engine's reader refuse what the checks above let
            // through. Its own message is used if it gives one.
            lumboengine::CPolFile check;
            if (!check.Read(file.bytes.data(), file.bytes.size())) {
                return Fail(name, check.message.empty() ? "the model would not read back" : check.message);
            }
            files.push_back(std::move(file));
        }
        IEXTreeReader* motions = root->FindEntry("Motions");
        for (const std::string& name : Children(motions)) {
            SMotion motion;
            if (!Motion(motions->FindEntry(name.c_str()), name, motion)) {
                return false;
            }
            SPackedFile file{name + ".mot", WriteMot(motion)};
            lumboengine::CMotFile check;
            if (!check.Read(file.bytes.data(), file.bytes.size())) {
                return Fail(name, "the motion would not read back");
            }
            files.push_back(std::move(file));
        }
        // This is the tree of skeleton files at the root, not the bone list inside a model. Its
        // bytes are added without being read back.
        IEXTreeReader* bones = root->FindEntry("Bones");
        for (const std::string& name : Children(bones)) {
            SBoneFile bone;
            BoneFile(bones->FindEntry(name.c_str()), bone);
            files.push_back({name + ".bone", WriteBone(bone)});
        }
        // Trees that exist but have no entries end here as well, since no file came of them.
        if (files.empty()) {
            return Fail("the description", "names no model, motion or bone file");
        }
        return true;
    }

private:
    // Belongs to the caller and must outlive the builder.
    std::string& m_error;
};

}  // namespace

// Both outputs are cleared first, so strings and lists can be reused between calls without old
// results showing through.
bool PackDescription(const std::string& text, std::vector<SPackedFile>& files, std::string& error)
{
    error.clear();
    files.clear();
    common::CInterfacePtr<IEXReader> reader =
        exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // The cast of a null pointer gives null, so a failed parse and a reader that is not a tree
    // share one message. root refers to the object held by reader, which must stay alive until
    // Build returns.
    auto* root = dynamic_cast<IEXTreeReader*>(reader.Get());
    if (root == nullptr) {
        error = "the description does not parse";
        return false;
    }
    return CBuilder(error).Build(root, files);
}

}  // namespace modelpack
