// scene3d_media: writes the 3-D scene sample's media from the layout in
// scene3d_scene.h, so that no art is kept in the tree.
//   scene3d_media CG_FOLDER DATA_FOLDER MODEL_FOLDER
// CG_FOLDER gets the two parts' pictures ("scene3d_back.qnt",
// "scene3d_corner.qnt"). DATA_FOLDER is the tree packed into code3D.qpa: the
// models' textures, the fire's and the glow's pictures (QNT under the ".png"
// names the engine asks for), the fire's definition text ("fx/fire/fire.txtex")
// and the ground's ("stage/ground/ground.txtex", its mesh in the height grid). MODEL_FOLDER gets one
// modelpack description per model folder ("ground.txt", "lantern.txt", "walker.txt", "ball.txt").
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/sjis_literal.h"
#include "data/ex_define_factory.h"
#include "data/ex_text_writer.h"
#include "graphics/surface_factory.h"
#include "images/encode_cg.h"
#include "scene3d_scene.h"

namespace {

using namespace sjis::literals;
using namespace scene3dsample;

struct SRGBA {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
};

using PixelFunction = std::function<SRGBA(int x, int y)>;

// A picture of the given size from its pixel function, as QNT; with alpha kept
// when `alpha` is set.
bool WritePicture(const std::string& path, int width, int height, bool alpha, const PixelFunction& pixel)
{
    common::CInterfacePtr<ISurfaceFactory> factory = surfacefactory::GetSurfaceFactory();
    common::CInterfacePtr<ISurface> surface(alpha ? factory->CreateSurface(width, height, 32)
                                                  : factory->CreatePixelSurface(width, height, 32));
    if (!surface) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = surface->GetPixelAddress(0, y);
        for (int x = 0; x < width; ++x) {
            const SRGBA p = pixel(x, y);
            row[x * 4 + 0] = p.red;
            row[x * 4 + 1] = p.green;
            row[x * 4 + 2] = p.blue;
            row[x * 4 + 3] = alpha ? p.alpha : 255;
        }
    }
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    common::CInterfacePtr<IMemory> bytes(encoder ? encoder->Encode(surface.Get()) : nullptr);
    if (!bytes) {
        return false;
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->GetData()), bytes->GetSize());
    return static_cast<bool>(out);
}

SRGBA Opaque(SRGB c)
{
    return {c.red, c.green, c.blue, 255};
}

bool WriteSolid(const std::string& path, SRGB colour, std::uint8_t alpha)
{
    return WritePicture(path, 8, 8, alpha != 255, [&](int, int) {
        return SRGBA{colour.red, colour.green, colour.blue, alpha};
    });
}

// A round soft blob: full in the middle, fading to nothing at the rim.
bool WriteBlob(const std::string& path, SRGB inner, SRGB outer)
{
    constexpr int kSize = 32;
    return WritePicture(path, kSize, kSize, true, [&](int x, int y) {
        const float dx = (x + 0.5f) / kSize * 2.0f - 1.0f;
        const float dy = (y + 0.5f) / kSize * 2.0f - 1.0f;
        const float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
        const auto mix = [r](std::uint8_t a, std::uint8_t b) {
            return static_cast<std::uint8_t>(std::lround(a + (b - a) * r));
        };
        const float fade = std::clamp((1.0f - r) * 1.6f, 0.0f, 1.0f);
        return SRGBA{mix(inner.red, outer.red), mix(inner.green, outer.green), mix(inner.blue, outer.blue),
                     static_cast<std::uint8_t>(std::lround(255.0f * fade))};
    });
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Model descriptions, in inches.

// Fixed notation: the definition reader takes no exponents.
std::string Plain(float value)
{
    std::ostringstream out;
    out << std::fixed;
    out.precision(6);
    out << value;
    return out.str();
}

std::string Number(float metres)
{
    return Plain(metres / kInch);
}

// One object of a description: corners, UVs and triangles, each face's normal
// made by modelpack from its winding (front faces wind so that (c - a) x (b - a)
// points out).
struct SMesh {
    std::string name;
    int material = 0;
    std::vector<float> positions;  // metres
    std::vector<float> uv;
    std::vector<int> faces;
    std::vector<int> weights;  // bone per vertex; empty for a still model
    std::uint8_t alpha = 255;  // every corner's, for the meshes blended over what lies behind

    int AddVertex(float x, float y, float z, float u, float v, int bone = -1)
    {
        positions.insert(positions.end(), {x, y, z});
        uv.insert(uv.end(), {u, v});
        if (bone >= 0) {
            weights.push_back(bone);
        }
        return static_cast<int>(positions.size() / 3 - 1);
    }
    // A quad of corners a, b, c, d in order round its front.
    void Quad(int a, int b, int c, int d) { faces.insert(faces.end(), {a, c, b, a, d, c}); }
    // A box from low to high corner, faces outward, its UVs spanning each face.
    void Box(float x0, float y0, float z0, float x1, float y1, float z1, int bone = -1)
    {
        const float xs[2] = {x0, x1};
        const float ys[2] = {y0, y1};
        const float zs[2] = {z0, z1};
        // Each face: four corners (indices into the cube's 8 as bits x, y, z) round the front.
        static constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0},
                                             {1, 3, 7, 5}, {2, 6, 7, 3}, {4, 0, 1, 5}};
        static constexpr float kUV[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        for (const auto& face : kFaces) {
            int corner[4];
            for (int i = 0; i < 4; ++i) {
                const int c = face[i];
                corner[i] =
                    AddVertex(xs[c & 1], ys[(c >> 1) & 1], zs[(c >> 2) & 1], kUV[i][0], kUV[i][1], bone);
            }
            Quad(corner[0], corner[1], corner[2], corner[3]);
        }
    }
};

std::string List(const std::vector<float>& values, bool inches)
{
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i == 0 ? "" : ", ") + (inches ? Number(values[i]) : Plain(values[i]));
    }
    return text + "]";
}

std::string IntList(const std::vector<int>& values)
{
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(values[i]);
    }
    return text + "]";
}

struct SMaterial {
    std::string name;
    std::string texture;
};

std::string Model(const std::string& name, const std::vector<SMaterial>& materials,
                  const std::vector<SMesh>& meshes, const std::string& bones = {})
{
    std::string text = "Models\n* " + name + "\n** Materials\n";
    for (const SMaterial& material : materials) {
        text += "*** " + material.name + "\n**** Textures\n***** colour\n****** file = \"" +
                material.texture + "\"\n";
    }
    text += "** Objects\n";
    for (const SMesh& mesh : meshes) {
        // Entry names cannot hold the mesh flags' brackets: the flags go in the name key.
        text += "*** mesh" + std::to_string(&mesh - meshes.data()) + "\n**** name = \"" + mesh.name +
                "\"\n**** material = " + std::to_string(mesh.material) + "\n";
        text += "**** positions = " + List(mesh.positions, true) + "\n";
        text += "**** uv1 = " + List(mesh.uv, false) + "\n";
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%02XFFFFFF", mesh.alpha);
        text += std::string("**** colours = [") + colour + "]\n";
        text += "**** faceColours = " + IntList(std::vector<int>(mesh.faces.size(), 0)) + "\n";
        if (!mesh.weights.empty()) {
            std::vector<float> weights;
            for (std::size_t v = 0; v < mesh.weights.size(); ++v) {
                weights.insert(weights.end(),
                               {static_cast<float>(v), static_cast<float>(mesh.weights[v]), 1.0f});
            }
            text += "**** weights = " + List(weights, false) + "\n";
        }
        text += "**** faces = " + IntList(mesh.faces) + "\n";
    }
    return text + bones;
}

std::string Ground()
{
    SMesh mesh;
    mesh.name = "ground";
    const float half = kGroundCells * 0.5f;
    const int a = mesh.AddVertex(-half, 0.0f, kGroundCentreZ - half, 0.0f, 1.0f);
    const int b = mesh.AddVertex(-half, 0.0f, kGroundCentreZ + half, 0.0f, 0.0f);
    const int c = mesh.AddVertex(half, 0.0f, kGroundCentreZ + half, 1.0f, 0.0f);
    const int d = mesh.AddVertex(half, 0.0f, kGroundCentreZ - half, 1.0f, 1.0f);
    mesh.Quad(a, b, c, d);
    return Model("ground", {{"checker", "checker.png"}}, {mesh});
}

// The ground's definition: its mesh is of the model's height grid, which a pick
// on the model tests.
std::string GroundDefinition()
{
    return "メッシュ追加データ\n* ground\n** 高さ当たり判定 = 1\n"_sj;
}

std::string Lantern()
{
    SMesh core;
    core.name = "core";
    core.material = 0;
    const float c = kLanternCore * 0.5f;
    core.Box(-c, (kLanternGlass - kLanternCore) * 0.5f, -c, c, (kLanternGlass + kLanternCore) * 0.5f, c);
    SMesh glass;
    glass.name = "glass(alpha)";
    glass.material = 1;
    glass.alpha = kLanternGlassAlpha;
    const float g = kLanternGlass * 0.5f;
    glass.Box(-g, 0.0f, -g, g, kLanternGlass, g);
    // The sign's front looks away from the camera: only a two-sided mesh shows it.
    SMesh sign;
    sign.name = "sign(both)";
    sign.material = 2;
    const float w = kLanternSignWidth * 0.5f;
    const float z = -g - kLanternSignGap;
    const float y0 = kLanternGlass * 0.5f - kLanternSignHeight * 0.5f;
    const float y1 = y0 + kLanternSignHeight;
    const int p0 = sign.AddVertex(-w, y0, z, 0.0f, 1.0f);
    const int p1 = sign.AddVertex(-w, y1, z, 0.0f, 0.0f);
    const int p2 = sign.AddVertex(w, y1, z, 1.0f, 0.0f);
    const int p3 = sign.AddVertex(w, y0, z, 1.0f, 1.0f);
    sign.Quad(p3, p2, p1, p0);
    return Model("lantern", {{"core", "core.png"}, {"glass", "glass.png"}, {"sign", "sign.png"}},
                 {core, glass, sign});
}

// The walker's bones: the hips (body and head) and one per leg, all at the hip
// height, the legs under each side.
float LegCentre()
{
    return (kFigureLegWidth + kFigureLegGap) * 0.5f;
}

std::string Walker()
{
    SMesh body;
    body.name = "body";
    const float bw = kFigureBodyWidth * 0.5f;
    const float bd = kFigureBodyDepth * 0.5f;
    body.Box(-bw, kFigureHip, -bd, bw, kFigureBodyTop, bd, 0);
    const float h = kFigureHead * 0.5f;
    body.Box(-h, kFigureBodyTop, -h, h, kFigureBodyTop + kFigureHead, h, 0);
    const float lw = kFigureLegWidth * 0.5f;
    const float ld = kFigureLegDepth * 0.5f;
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? -LegCentre() : LegCentre();
        body.Box(x - lw, 0.0f, -ld, x + lw, kFigureHip, ld, 1 + side);
    }
    // A bone's position in the model is the move from its place to the origin
    // (the inverse of its pose at rest); the walk's keys place the bones.
    std::string bones = "** Bones\n";
    const char* names[3] = {"hips", "legL", "legR"};
    const float xs[3] = {0.0f, -LegCentre(), LegCentre()};
    for (int b = 0; b < 3; ++b) {
        bones += std::string("*** ") + names[b] + "\n**** id = " + std::to_string(b) +
                 "\n**** parent = -1\n" + "**** position = [" + Number(-xs[b]) + ", " + Number(-kFigureHip) +
                 ", 0]\n";
    }
    // The walk: the legs swing against each other while the hips bob.
    std::string motion = "Motions\n* walk\n** Tracks\n";
    for (int b = 0; b < 3; ++b) {
        std::vector<float> positions;
        std::vector<float> rotations;
        for (int f = 0; f <= kFigureWalkFrames; ++f) {
            const float phase = 6.2831853f * static_cast<float>(f) / kFigureWalkFrames;
            const float bob = b == 0 ? 0.03f * std::abs(std::sin(phase)) : 0.0f;
            positions.insert(positions.end(), {xs[b], kFigureHip + bob, 0.0f});
            const float swing = b == 0 ? 0.0f : (b == 1 ? 1.0f : -1.0f) * kFigureSwing * std::sin(phase);
            const float half = swing * 0.5f * 3.14159265f / 180.0f;
            rotations.insert(rotations.end(), {std::sin(half), 0.0f, 0.0f, std::cos(half)});
        }
        motion += std::string("*** ") + names[b] + "\n**** bone = " + std::to_string(b) +
                  "\n**** parent = -1\n**** positions = " + List(positions, true) +
                  "\n**** rotations = " + List(rotations, false) + "\n";
    }
    return Model("walker", {{"skin", "walker.png"}}, {body}, bones) + motion;
}

std::string Ball()
{
    SMesh ball;
    ball.name = "ball(alpha)";
    ball.alpha = kBallAlpha;
    constexpr int kRings = 12;
    constexpr int kSegments = 18;
    for (int r = 0; r <= kRings; ++r) {
        const float theta = 3.14159265f * r / kRings;
        for (int s = 0; s <= kSegments; ++s) {
            const float phi = 6.2831853f * s / kSegments;
            ball.AddVertex(kBallRadius * std::sin(theta) * std::cos(phi), kBallRadius * std::cos(theta),
                           kBallRadius * std::sin(theta) * std::sin(phi), static_cast<float>(s) / kSegments,
                           static_cast<float>(r) / kRings);
        }
    }
    for (int r = 0; r < kRings; ++r) {
        for (int s = 0; s < kSegments; ++s) {
            const int a = r * (kSegments + 1) + s;
            const int b = a + kSegments + 1;
            // Rings run from the top down, segments anticlockwise seen from above.
            ball.Quad(a, a + 1, b + 1, b);
        }
    }
    return Model("ball", {{"ball", "ball.png"}}, {ball});
}

// The fire's definition: flames rising from a disc, sparks thrown up faster,
// both billboard particles, looping over frames 60 to 240.
class CDefinition {
public:
    void Int(const std::string& path, int value) { set_.SetIntValue(set_.GetOrCreateByPath(path), value); }
    void Float(const std::string& path, float value) { set_.GetOrCreateByPath(path)->SetFloat(value); }
    void String(const std::string& path, const std::string& value)
    {
        set_.GetOrCreateByPath(path)->SetString(value);
    }
    void Floats(const std::string& path, std::initializer_list<float> values)
    {
        for (float value : values) {
            set_.AppendArrayFloat(path, value);
        }
    }
    void Keys(const std::string& path, int columns, const std::vector<std::vector<float>>& rows)
    {
        set_.AddIntColumn(path, "frame", false);
        set_.AddIntColumn(path, "type", false);
        for (int c = 0; c < columns; ++c) {
            set_.AddFloatColumn(path, "v" + std::to_string(c));
        }
        for (const auto& row : rows) {
            set_.AppendTableInt(path, static_cast<int>(row[0]));
            set_.AppendTableInt(path, static_cast<int>(row[1]));
            for (int c = 0; c < columns; ++c) {
                set_.AppendTableFloat(path, c + 2 < static_cast<int>(row.size()) ? row[c + 2] : 0.0f);
            }
        }
    }
    bool Text(std::string& text) const
    {
        std::string problem;
        if (!exfile::CanWriteAsText(set_, problem)) {
            std::fprintf(stderr, "scene3d_media: %s\n", problem.c_str());
            return false;
        }
        text = exfile::WriteDefinitionsAsText(set_);
        return true;
    }

private:
    exfile::CDefineDataFactory set_;
};

std::string Emitter(const std::string& node, const std::string& key)
{
    return std::string("エミッタリスト"_sj) + "." + node + "." + key;
}

bool FireText(std::string& text)
{
    CDefinition fire;
    fire.Int("ループ開始フレーム"_sj, 60);
    fire.Int("ループ終了フレーム"_sj, 240);
    struct SEmitter {
        const char* node;
        const char* name;
        const char* texture;
        int count;
        int life;
        float speed;
        float spreadAngle;
        float sizeStart;
        float sizeEnd;
        int blend;
        int seed;
    };
    // Flames are blended over what lies behind; sparks add their light.
    const SEmitter emitters[] = {
        {"0", "flames", "flame", 160, 26, kFireHeight / 0.9f, 12.0f, 0.55f, 0.15f, 0, 7},
        {"1", "sparks", "spark", 90, 30, kFireHeight / 0.6f, 25.0f, 0.14f, 0.06f, 1, 11}};
    for (const SEmitter& e : emitters) {
        fire.String(Emitter(e.node, "エミッタ名"_sj), e.name);
        fire.String(Emitter(e.node, "テクスチャ"_sj), e.texture);
        fire.Int(Emitter(e.node, "種類"_sj), 0);
        fire.Int(Emitter(e.node, "個数"_sj), e.count);
        fire.Int(Emitter(e.node, "乱数の種"_sj), e.seed);
        fire.Int(Emitter(e.node, "生成位置タイプ"_sj), 2);
        fire.Floats(Emitter(e.node, "生成範囲"_sj), {kFireRadius, 0.0f, 0.0f});
        fire.Floats(Emitter(e.node, "寿命"_sj), {static_cast<float>(e.life), static_cast<float>(e.life / 3)});
        fire.Int(Emitter(e.node, "方向タイプ"_sj), 1);
        fire.Floats(Emitter(e.node, "方向"_sj), {0.0f, 1.0f, 0.0f});
        fire.Float(Emitter(e.node, "方向角度"_sj), e.spreadAngle);
        fire.Floats(Emitter(e.node, "速度"_sj), {e.speed, e.speed * 0.4f});
        fire.Floats(Emitter(e.node, "サイズ"_sj), {e.sizeStart, e.sizeStart * 0.3f, e.sizeEnd, 0.0f, 1.0f});
        fire.Floats(Emitter(e.node, "アルファフェードアウトフレーム"_sj), {8.0f, 0.0f});
        fire.Int(Emitter(e.node, "ブレンドタイプ"_sj), e.blend);
        fire.Int(Emitter(e.node, "ソフトフォグエッジ"_sj), 0);
        // Births spread over the whole run: the emitter stays at the base from frame 0 to 300.
        fire.Keys(Emitter(e.node, "位置リスト"_sj), 5, {{0, 0, 0, 0, 0}, {300, 0, 0, 0, 0}});
    }
    return fire.Text(text);
}

bool WriteMedia(const std::string& cg, const std::string& data, const std::string& models)
{
    const auto corner = [](int x, int y) { return Opaque(CornerColourAt(x, y)); };
    if (!WritePicture(cg + "/scene3d_back.qnt", kWidth, kHeight, false,
                      [](int x, int y) { return Opaque(BackColourAt(x, y)); }) ||
        !WritePicture(cg + "/scene3d_corner.qnt", kCorner.width, kCorner.height, false, corner)) {
        return false;
    }
    const int checker = kGroundCells * kCheckerCellPixels;
    const bool pictures =
        WritePicture(data + "/stage/ground/checker.png", checker, checker, false,
                     [](int x, int y) {
                         const bool light = ((x / kCheckerCellPixels) + (y / kCheckerCellPixels)) % 2 == 0;
                         return Opaque(light ? kCheckerLight : kCheckerDark);
                     }) &&
        WriteSolid(data + "/props/lantern/core.png", kLanternCoreColour, 255) &&
        WriteSolid(data + "/props/lantern/glass.png", kLanternGlassColour, 255) &&
        WriteSolid(data + "/props/lantern/sign.png", kLanternSignColour, 255) &&
        WritePicture(data + "/chara/walker/walker.png", 16, 16, false,
                     [](int, int y) { return Opaque(y % 8 < 5 ? kFigureLight : kFigureDark); }) &&
        WriteSolid(data + "/props/ball/ball.png", kBallColour, 255) &&
        WriteBlob(data + "/fx/fire/flame.png", {255, 236, 120}, {232, 72, 8}) &&
        WriteBlob(data + "/fx/fire/spark.png", {255, 250, 200}, {255, 170, 40}) &&
        WriteBlob(data + "/fx/glow/glow.png", {255, 200, 90}, {200, 80, 10});
    std::string fire;
    return pictures && FireText(fire) && WriteText(data + "/fx/fire/fire.txtex", fire) &&
           WriteText(data + "/stage/ground/ground.txtex", GroundDefinition()) &&
           WriteText(models + "/ground.txt", Ground()) && WriteText(models + "/lantern.txt", Lantern()) &&
           WriteText(models + "/walker.txt", Walker()) && WriteText(models + "/ball.txt", Ball());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: scene3d_media CG_FOLDER DATA_FOLDER MODEL_FOLDER\n", stderr);
        return 2;
    }
    surfacefactory::CreateSurfaceFactory();
    const bool ok = WriteMedia(argv[1], argv[2], argv[3]);
    surfacefactory::ReleaseSurfaceFactory();
    if (!ok) {
        std::fputs("scene3d_media: could not write the sample's media\n", stderr);
        return 1;
    }
    return 0;
}
