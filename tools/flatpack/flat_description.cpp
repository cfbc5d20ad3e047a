/*
 * Parses definition text into a tree and turns it into the bytes of a flat.
 * WriteFlatFromDescription hands the root to CBuilder::Build, which deals with the header first,
 * because the version it leaves in the writer decides how later items are encoded. Layer, TimeLine
 * and Emitter fill plain structures, and CFlatWriter lays out the bytes. Library items are encoded
 * one by one and gathered in a list, the main timeline goes out as a chunk ahead of that list, and
 * the atlases come last. The first failure ends the build with a message in the shared error
 * string.
 */
#include "flatpack/flat_description.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/ex_reader.h"
#include "base/string_util.h"
#include "data/ex_reader_factory.h"
#include "flatpack/flat_writer.h"
#include "parts/animation/flat_format.h"

namespace flatpack {

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a string entry into a std::string, so the result does not depend on the wrapper, which
// dies on return. With the default fallback, a missing entry reads as an empty string.
std::string Text(IEXTreeReader* tree, const char* path, const char* fallback = "")
{
    common::CStringWrapper out;
    tree->GetString(&out, path, fallback);
    return out.GetText();
}

// Names of the entries that hold no value themselves, which is how the description writes its
// pictures, layers and other named nodes. A null tree gives an empty list, so Build can pass the
// result of FindEntry for an absent section straight in and its loop simply does not run. The
// order of the names becomes the order of layers and library items.
std::vector<std::string> Children(IEXTreeReader* tree)
{
    std::vector<std::string> names;
    if (tree == nullptr) {
        return names;
    }
    for (int32_t i = 0; i < tree->GetEmptyEntryCount(); ++i) {
        common::CStringWrapper name;
        if (tree->GetEmptyEntryName(&name, i)) {
            names.push_back(name.GetText());
        }
    }
    return names;
}

// The counterpart of Children for entries that carry a value, such as the rectangles of an atlas.
// There is no null check here, so the caller must pass a node that exists.
std::vector<std::string> Values(IEXTreeReader* tree)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < tree->GetValueEntryCount(); ++i) {
        common::CStringWrapper name;
        if (tree->GetValueEntryName(&name, i)) {
            names.push_back(name.GetText());
        }
    }
    return names;
}

// The first and last values of an array entry, or the value itself twice.
bool Range(IEXTreeReader* tree, const char* name, float fallback, float& from, float& to)
{
    // Values between the first and the last are not used: [0, 50, 100] gives from 0 and to 100. A
    // plain 100 gives 100 for both, which makes a constant when Layer interpolates.
    if (IEXArrayReader* array = tree->GetArray(name)) {
        from = array->GetFloat(0, fallback);
        to = array->GetFloat(array->GetSize() - 1, from);
        return true;
    }
    // With no such entry both outputs are the fallback and the result is false. Layer ignores the
    // result, but Build needs it to tell a given size from a missing one.
    from = to = tree->GetFloat(name, fallback);
    return tree->Exists(name);
}

// Holds what the steps of one build share: the folder that file names are relative to, and the
// caller's error string. The error is kept by reference, so the caller's string must outlive the
// builder, and a message set in any step reaches the caller directly.
class CBuilder {
public:
    CBuilder(const std::string& folder, std::string& error) : m_folder(folder), m_error(error) {}

    bool ReadFile(const std::string& name, Bytes& bytes)
    {
        // The path operator joins the name to the folder, but an absolute name replaces the folder
        // altogether. Binary mode keeps picture and sound bytes unchanged on platforms that
        // translate line ends.
        std::ifstream in(std::filesystem::path(m_folder) / name, std::ios::binary);
        if (!in) {
            m_error = "cannot read " + name;
            return false;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }

    // Fills one layer from its node. The name, object, start and frame count are read for any
    // type, then the type picks which keys are read; a type other than draw, sound or script ends
    // up with no keys. False only when the frame count is out of range.
    bool Layer(IEXTreeReader* node, const std::string& name, SLayer& layer)
    {
        layer.name = name;
        layer.type = node->GetInt("type", partsengine::kFlatLayerDraw);
        layer.objectName = Text(node, "object");
        layer.startFrame = node->GetInt("start", 0);
        layer.frameCount = node->GetInt("frames", 1);
        // Both limits are allowed. The check comes before the draw branch because that branch
        // stores one key per frame, so the count bounds its loop and its memory. A count of 0
        // gives a draw layer with no keys.
        if (layer.frameCount < 0 || layer.frameCount > 1000000) {
            m_error = "layer " + name + ": frames out of range";
            return false;
        }
        if (layer.type == partsengine::kFlatLayerDraw) {
            float x0, x1, y0, y1, sx0, sx1, sy0, sy1, a0, a1, alpha0, alpha1;
            Range(node, "x", 0, x0, x1);
            Range(node, "y", 0, y0, y1);
            Range(node, "scaleX", 1, sx0, sx1);
            Range(node, "scaleY", 1, sy0, sy1);
            Range(node, "angleZ", 0, a0, a1);
            Range(node, "alpha", 255, alpha0, alpha1);
            for (int32_t f = 0; f < layer.frameCount; ++f) {
                // Dividing by frameCount - 1 makes the last frame land on the end value: with 30
                // frames and x = [0, 100], frame 0 gives 0 and frame 29 gives 100. A single frame
                // uses k = 0, the start value, which also avoids dividing by zero.
                const float k = layer.frameCount > 1 ? static_cast<float>(f) / (layer.frameCount - 1) : 0.0f;
                SDrawKey key;
                key.posX = x0 + (x1 - x0) * k;
                key.posY = y0 + (y1 - y0) * k;
                key.scaleX = sx0 + (sx1 - sx0) * k;
                key.scaleY = sy0 + (sy1 - sy0) * k;
                key.angleZ = a0 + (a1 - a0) * k;
                // The cast drops the fraction: alpha = [255, 0] over 3 frames gives 255, 127 and
                // 0, the middle one being 127.5 before the cast.
                key.alpha = static_cast<int32_t>(alpha0 + (alpha1 - alpha0) * k);
                key.blendType = node->GetInt("blend", 0);
                key.originType = node->GetInt("originType", 1);
                key.originX = node->GetInt("originX", 0);
                key.originY = node->GetInt("originY", 0);
                // A frame holds a list of keys, and a description puts exactly one in each. Fields
                // not set above, such as the colours and the area, keep the defaults of SDrawKey.
                layer.frames.push_back({key});
            }
        } else if (layer.type == partsengine::kFlatLayerSound) {
            // Without an "at" array the layer stays valid and is written with a key count of 0.
            // The frame numbers are taken as given and are not compared with the layer's start or
            // length.
            if (IEXArrayReader* at = node->GetArray("at")) {
                for (int32_t i = 0; i < at->GetSize(); ++i) {
                    layer.soundFrames.push_back(at->GetInt(i, 0));
                }
            }
        } else if (layer.type == partsengine::kFlatLayerScript) {
            // Jump, stop and label each become a key of their own, even when they name the same
            // frame, and they are stored in this order and not sorted by frame. Exists is tested
            // first because frame 0 is a valid position and could not be told from a missing entry
            // by its value.
            if (node->Exists("jumpAt")) {
                layer.scriptKeys.push_back(
                    {node->GetInt("jumpAt", 0), node->GetInt("jumpTo", 0), false, "", {}});
            }
            if (node->Exists("stopAt")) {
                // The -1 marks a key without a jump: WriteLayer writes the jump tag only when
                // jumpFrame is something else.
                layer.scriptKeys.push_back({node->GetInt("stopAt", 0), -1, true, "", {}});
            }
            if (node->Exists("labelAt")) {
                layer.scriptKeys.push_back({node->GetInt("labelAt", 0), -1, false, Text(node, "label"), {}});
            }
        }
        return true;
    }

    // Reads the child nodes as layers, in the order Children lists them. Used for the main
    // timeline as well as the nested ones, since both have the same form. On failure timeLine may
    // already hold the layers read before the bad one, so callers must drop it.
    bool TimeLine(IEXTreeReader* node, STimeLine& timeLine)
    {
        for (const std::string& name : Children(node)) {
            SLayer layer;
            if (!Layer(node->FindEntry(name.c_str()), name, layer)) {
                return false;
            }
            timeLine.layers.push_back(std::move(layer));
        }
        return true;
    }

    // Fills an emitter from its node and cannot fail. The fields in the two tables below pass
    // their current value as the fallback, so an absent entry keeps the default from SEmitter,
    // while the area, particle count and life fall back to 0 instead. To add a numeric field, add
    // it to the right table and also to CFlatWriter::EmitterData, which fixes its place in the
    // file.
    static SEmitter Emitter(IEXTreeReader* n)
    {
        SEmitter e;
        e.objectName = Text(n, "object");
        e.originType = n->GetInt("originType", e.originType);
        e.areaShape = n->GetInt("areaShape", 0);
        e.areaWidth = n->GetFloat("areaWidth", 0);
        e.areaHeight = n->GetFloat("areaHeight", 0);
        e.particleCount = n->GetInt("particleCount", 0);
        e.life = n->GetInt("life", 0);
        struct FloatField {
            const char* name;
            float* value;
        };
        for (const FloatField& f :
             std::initializer_list<FloatField>{{"scaleStart", &e.scaleStart},
                                               {"scaleStartRange", &e.scaleStartRange},
                                               {"scaleEnd", &e.scaleEnd},
                                               {"scaleEndRange", &e.scaleEndRange},
                                               {"scaleXStart", &e.scaleXStart},
                                               {"scaleXStartRange", &e.scaleXStartRange},
                                               {"scaleXEnd", &e.scaleXEnd},
                                               {"scaleXEndRange", &e.scaleXEndRange},
                                               {"scaleYStart", &e.scaleYStart},
                                               {"scaleYStartRange", &e.scaleYStartRange},
                                               {"scaleYEnd", &e.scaleYEnd},
                                               {"scaleYEndRange", &e.scaleYEndRange},
                                               {"directionX", &e.directionX},
                                               {"directionY", &e.directionY},
                                               {"directionZ", &e.directionZ},
                                               {"spreadAngle", &e.spreadAngle},
                                               {"speed", &e.speed},
                                               {"acceleration", &e.acceleration},
                                               {"easeDistance", &e.easeDistance},
                                               {"easePower", &e.easePower},
                                               {"speedSpread", &e.speedSpread},
                                               {"mass", &e.mass},
                                               {"airResistance", &e.airResistance},
                                               {"rotXStart", &e.rotXStart},
                                               {"rotXStartRange", &e.rotXStartRange},
                                               {"rotXEnd", &e.rotXEnd},
                                               {"rotXEndRange", &e.rotXEndRange},
                                               {"rotYStart", &e.rotYStart},
                                               {"rotYStartRange", &e.rotYStartRange},
                                               {"rotYEnd", &e.rotYEnd},
                                               {"rotYEndRange", &e.rotYEndRange},
                                               {"rotZStart", &e.rotZStart},
                                               {"rotZStartRange", &e.rotZStartRange},
                                               {"rotZEnd", &e.rotZEnd},
                                               {"rotZEndRange", &e.rotZEndRange},
                                               {"controlX", &e.controlX},
                                               {"controlY", &e.controlY},
                                               {"controlZ", &e.controlZ}}) {
            *f.value = n->GetFloat(f.name, *f.value);
        }
        struct IntField {
            const char* name;
            int32_t* value;
        };
        // The inherit entries map names to slots of one array. EmitterData writes that array in
        // index order, so changing a slot number here changes which flag a name sets in the file.
        for (const IntField& f : std::initializer_list<IntField>{{"directionMode", &e.directionMode},
                                                                 {"historyMode", &e.historyMode},
                                                                 {"inheritPosition", &e.inheritPosition},
                                                                 {"inheritOrigin", &e.inheritOrigin},
                                                                 {"inheritAlpha", &e.inherit[0]},
                                                                 {"inheritRotation", &e.inherit[1]},
                                                                 {"inheritScale", &e.inherit[2]},
                                                                 {"inheritAddColor", &e.inherit[3]},
                                                                 {"inheritMulColor", &e.inherit[4]},
                                                                 {"inheritBlend", &e.inherit[5]},
                                                                 {"inheritReverseLR", &e.inherit[6]},
                                                                 {"inheritReverseTB", &e.inherit[7]},
                                                                 {"fadeIn", &e.fadeIn},
                                                                 {"fadeOut", &e.fadeOut},
                                                                 {"blendType", &e.blendType},
                                                                 {"randomSeed", &e.randomSeed},
                                                                 {"pathType", &e.pathType}}) {
            *f.value = n->GetInt(f.name, *f.value);
        }
        // These switches are on only for the exact value 1; another number, such as 2, reads as
        // off.
        e.scaleSharedRandom = n->GetInt("scaleSharedRandom", 0) == 1;
        e.rotationSharedRandom = n->GetInt("rotationSharedRandom", 0) == 1;
        e.gravity = n->GetInt("gravity", 0) == 1;
        e.alignToDirection = n->GetInt("alignToDirection", 0) == 1;
        e.controlPictureName = Text(n, "controlPicture");
        return e;
    }

    // Builds the whole flat. The order of calls matters: the header sets the writer's version,
    // which the item encoders consult, and the scramble state must be settled before Library
    // writes names and data. flat is left untouched when the result is false.
    bool Build(IEXTreeReader* root, Bytes& flat)
    {
        SHeader header;
        header.version = root->GetInt("version", 15);
        // Refused before anything is written, since the writer compares this number with its
        // version thresholds to choose the fields of later records.
        if (header.version < 0 || header.version > 15) {
            m_error = "version must be 0 to 15";
            return false;
        }
        header.fps = root->GetInt("fps", header.fps);
        float w0, w1;
        // The sizes are changed only when the entry exists. Without that test a missing view would
        // set the height to the default width, because Range gives its single fallback to both
        // outputs. A single number sets both sides to the same size.
        if (Range(root, "view", static_cast<float>(header.viewWidth), w0, w1)) {
            header.viewWidth = static_cast<int32_t>(w0);
            header.viewHeight = static_cast<int32_t>(w1);
        }
        header.cameraDistance = root->GetFloat("cameraDistance", header.cameraDistance);
        header.viewWidthMetres = root->GetFloat("viewMetres", header.viewWidthMetres);
        if (Range(root, "partsSize", static_cast<float>(header.partsWidth), w0, w1)) {
            header.partsWidth = static_cast<int32_t>(w0);
            header.partsHeight = static_cast<int32_t>(w1);
        }
        CFlatWriter writer;
        // Only the exact value 64 selects the long header; any other value, like a missing entry,
        // gives the 32-byte one. The choice also affects scrambling, as Header64 can switch it on
        // by version alone.
        root->GetInt("header", 32) == 64 ? writer.Header64(header) : writer.Header32(header);
        if (root->GetInt("scramble", 0) == 1) {
            writer.Scramble();
        }

        // Collects every library item in encoded form, because the library chunk begins with the
        // item count and is written in one go. The sections are visited in a fixed order:
        // pictures, sounds, stop motions, emitters, nested timelines.
        std::vector<SLibraryItem> items;
        IEXTreeReader* pictures = root->FindEntry("Pictures");
        for (const std::string& name : Children(pictures)) {
            IEXTreeReader* node = pictures->FindEntry(name.c_str());
            Bytes file;
            if (!ReadFile(Text(node, "file"), file)) {
                return false;
            }
            items.push_back({name, partsengine::kFlatItemPicture,
                             writer.PictureData(file, node->GetInt("mipmap", 0) == 1)});
        }
        IEXTreeReader* sounds = root->FindEntry("Sounds");
        for (const std::string& name : Children(sounds)) {
            Bytes file;
            if (!ReadFile(Text(sounds->FindEntry(name.c_str()), "file"), file) || file.empty()) {
                // ReadFile has already set a message when the file cannot be read, and that one is
                // kept. An empty m_error here means the file was read but had no bytes. This
                // relies on the error being cleared before the build starts.
                m_error = m_error.empty() ? "sound " + name + " is empty" : m_error;
                return false;
            }
            // Sound bytes go into the library exactly as read, without the flag that PictureData
            // can put in front of a picture.
            items.push_back({name, partsengine::kFlatItemSound, file});
        }
        IEXTreeReader* motions = root->FindEntry("StopMotions");
        for (const std::string& name : Children(motions)) {
            IEXTreeReader* node = motions->FindEntry(name.c_str());
            const SStopMotion motion{Text(node, "picture"), node->GetInt("framesPerPicture", 1),
                                     node->GetInt("loopMode", 0)};
            items.push_back({name, partsengine::kFlatItemStopMotion, writer.StopMotionData(motion)});
        }
        IEXTreeReader* emitters = root->FindEntry("Emitters");
        for (const std::string& name : Children(emitters)) {
            items.push_back({name, partsengine::kFlatItemEmitter,
                             writer.EmitterData(Emitter(emitters->FindEntry(name.c_str())))});
        }
        IEXTreeReader* timeLines = root->FindEntry("TimeLines");
        for (const std::string& name : Children(timeLines)) {
            STimeLine timeLine;
            if (!TimeLine(timeLines->FindEntry(name.c_str()), timeLine)) {
                return false;
            }
            items.push_back({name, partsengine::kFlatItemTimeLine, writer.TimeLineData(timeLine)});
        }
        // The main timeline is optional and has no library entry or name of its own. Its chunk is
        // appended at once, so it precedes the library in the file even though the library items
        // were encoded earlier.
        if (IEXTreeReader* main = root->FindEntry("MainTimeLine")) {
            STimeLine timeLine;
            if (!TimeLine(main, timeLine)) {
                return false;
            }
            writer.MainTimeLine(timeLine);
        }
        // With no items the chunk is left out altogether instead of being written with a count of
        // 0; the atlases below follow the same rule.
        if (!items.empty()) {
            writer.Library(items);
        }
        std::vector<SAtlas> atlases;
        IEXTreeReader* atlasNodes = root->FindEntry("Atlases");
        for (const std::string& name : Children(atlasNodes)) {
            IEXTreeReader* node = atlasNodes->FindEntry(name.c_str());
            SAtlas atlas;
            if (!ReadFile(Text(node, "file"), atlas.picture)) {
                return false;
            }
            // The values of an atlas node include its "file" entry as well as the rectangles. That
            // entry is no array, so the null check below skips it. For the rest, the entry name
            // becomes the rectangle name and the four numbers are x, y, width and height.
            for (const std::string& rect : Values(node)) {
                IEXArrayReader* values = node->GetArray(rect.c_str());
                if (values == nullptr) {
                    continue;
                }
                atlas.rects.push_back({rect, values->GetInt(0, 0), values->GetInt(1, 0), values->GetInt(2, 0),
                                       values->GetInt(3, 0)});
            }
            atlases.push_back(std::move(atlas));
        }
        if (!atlases.empty()) {
            writer.Atlases(atlases);
        }
        flat = std::move(writer.bytes);
        return true;
    }

private:
    std::string m_folder;
    std::string& m_error;
};

}  // namespace

// Clears error, parses the text and runs the build; on failure flat keeps its former content.
bool WriteFlatFromDescription(const std::string& text, const std::string& folder, std::vector<uint8_t>& flat,
                              std::string& error)
{
    error.clear();
    common::CInterfacePtr<IEXReader> reader =
        exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // The cast yields null both for a null reader and for one that is not a tree, so one test
    // covers both cases. The reader stays in scope during the build because root is only a plain
    // pointer to the same object.
    auto* root = dynamic_cast<IEXTreeReader*>(reader.Get());
    if (root == nullptr) {
        error = "the description does not parse";
        return false;
    }
    return CBuilder(folder, error).Build(root, flat);
}

}  // namespace flatpack
