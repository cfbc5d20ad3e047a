// The peer of the 3-D scene benchmark: OpenSceneGraph's viewer, single
// threaded, drawing the scene of scene.h into a pixel buffer of the same size
// with the camera and world matrices our side wrote: the same vertices, faces
// and pictures, one GLSL program of the same lit, textured formula with four
// weighted palette bones, each figure's palette computed every frame from its
// motion keys as the engine's skeleton does. Clip control and winding are the
// engine's. A frame ends with a one-pixel read-back.
//
//   bench_scene3d_osg WIDTH HEIGHT FRAMES PREFIX
//
// reads PREFIX.scene and PREFIX.ppm (our first frame), checks that its own
// first frame covers the same pixels (roughly: models drawn where ours are),
// then times FRAMES frames three times and prints "peer_ms BEST" (wall time a
// frame, best round).
#include <osg/BlendFunc>
#include <osg/CullFace>
#include <osg/FrontFace>
#include <osg/GLExtensions>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Program>
#include <osg/Texture2D>
#include <osgViewer/Viewer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "scene.h"

// Last: Xlib's macros would clash with the scene graph's names.
#include <X11/Xlib.h>

namespace {

// These are the values of GL_UPPER_LEFT and GL_ZERO_TO_ONE, the origin and depth arguments of
// glClipControl.
constexpr GLenum kUpperLeft = 0x8CA2;
constexpr GLenum kZeroToOne = 0x935F;

// The engine's lit formula with its default light values: per vertex the
// atmospheric extinction and in-scatter (Rayleigh and Mie) along the view ray;
// per pixel ambient + front light x max(N.L, 0) + back light x max(-N.L, 0)
// times the texture, then extinction and in-scatter, then the filmic tone curve.
const char* const kVertexShader = R"(#version 130
uniform mat4 bones[8];
uniform bool skinned;
uniform mat4 osg_ViewMatrixInverse;
uniform vec3 scatterDirection;
uniform vec3 scatterColour1;
uniform vec3 scatterColour2;
uniform vec4 scatterValues;  // v20, v21, g, 1 / v23
in vec4 boneIndices;
in vec4 boneWeights;
out vec3 normal;
out vec2 uv;
out vec3 scatter;
out float extinction;
void main()
{
    vec4 position = gl_Vertex;
    vec3 n = gl_Normal;
    if (skinned) {
        mat4 m = bones[int(boneIndices.x)] * boneWeights.x + bones[int(boneIndices.y)] * boneWeights.y +
                 bones[int(boneIndices.z)] * boneWeights.z + bones[int(boneIndices.w)] * boneWeights.w;
        position = m * position;
        n = mat3(m) * n;
    }
    normal = gl_NormalMatrix * n;
    uv = gl_MultiTexCoord0.xy;
    vec4 viewPosition = gl_ModelViewMatrix * position;
    gl_Position = gl_ProjectionMatrix * viewPosition;
    float b = scatterValues.x + scatterValues.y;
    extinction = exp(-b * length(viewPosition.xyz) * scatterValues.w);
    vec3 toPoint = (osg_ViewMatrixInverse * viewPosition).xyz - osg_ViewMatrixInverse[3].xyz;
    float c = dot(toPoint, toPoint) > 0.0 ? dot(normalize(toPoint), scatterDirection) : 0.0;
    float g = scatterValues.z;
    float rayleigh = scatterValues.x * 0.5890486 * (1.0 + c * c);
    float mie = (1.0 - g) * (1.0 - g) * scatterValues.y * 0.7853982 / pow(max(1.0 + g * g - 2.0 * g * c, 0.0001), 1.5);
    scatter = (rayleigh * scatterColour1 + mie * scatterColour2) * (1.0 - extinction) / b;
}
)";

// The normal is normalised again because interpolation between vertices shortens it. Filmic(0) is
// D*E/(D*F) - E/F = 0, so black stays black, and dividing by the curve's value at the white level
// maps that level to 1. With the values set in main, Filmic(1) is about 0.401, so a lit value of 1
// comes out as 1. The three components of white are equal, so white.x serves for all of them.
const char* const kFragmentShader = R"(#version 130
uniform sampler2D colourMap;
uniform vec3 toLight;
uniform vec3 frontLight;
uniform vec3 backLight;
uniform vec3 ambient;
uniform vec4 toneA;  // exposure, white, A, B
uniform vec4 toneB;  // C, D, E, F
in vec3 normal;
in vec2 uv;
in vec3 scatter;
in float extinction;
out vec4 colour;
vec3 Filmic(vec3 x)
{
    return (x * (toneA.z * x + toneB.x * toneA.w) + toneB.y * toneB.z) /
               (x * (toneA.z * x + toneA.w) + toneB.y * toneB.w) - toneB.z / toneB.w;
}
void main()
{
    float d = dot(normalize(normal), toLight);
    vec3 light = ambient + frontLight * max(d, 0.0) + backLight * max(-d, 0.0);
    vec4 texel = texture(colourMap, uv);
    vec3 lit = texel.rgb * light * extinction + scatter;
    vec3 white = Filmic(vec3(toneA.y));
    colour = vec4(Filmic(lit * toneA.x) / white.x, texel.a);
}
)";

// The result is false in every case, so a caller can report and fail in one expression, as in
// "return Fail(...)" or "condition || Fail(...)".
bool Fail(const char* what)
{
    std::fprintf(stderr, "bench_scene3d_osg: %s\n", what);
    return false;
}

struct SPlaced {
    // Negative for a figure, otherwise an index into the scene's still models.
    int kind = 0;
    // The motion frame a figure starts from, which may lie between two keys. Main reads it for
    // figures only.
    float frame = 0.0f;
    osg::Matrixf world;
};

struct SSceneFile {
    osg::Matrixf view;
    osg::Matrixf projection;
    std::vector<SPlaced> placed;
};

// The sixteen numbers are taken in the order they stand in the file and go into the matrix's
// memory in that same order, without transposing. They pass through a local array, so a short or
// malformed line leaves m as it was.
bool ReadMatrix(std::istringstream& in, osg::Matrixf& m)
{
    float v[16];
    for (float& f : v) {
        if (!(in >> f)) {
            return false;
        }
    }
    m.set(v);
    return true;
}

// Each line is chosen by its first word, and lines with any other word are skipped. The final
// count ties the file to the scene both programs build, so a file cut off between instances is
// refused.
bool ReadSceneFile(const std::string& path, SSceneFile& file)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "view" && !ReadMatrix(words, file.view)) {
            return false;
        }
        if (what == "projection" && !ReadMatrix(words, file.projection)) {
            return false;
        }
        // The kind, the frame and the sixteen matrix values share one line, because the writer
        // gives this matrix an empty name: "instance -1 12.5 m0 ... m15".
        if (what == "instance") {
            SPlaced placed;
            if (!(words >> placed.kind >> placed.frame) || !ReadMatrix(words, placed.world)) {
                return false;
            }
            file.placed.push_back(placed);
        }
    }
    return file.placed.size() == scene3d::kStillModels + scene3d::kFigures;
}

// Pixels are packed without row padding, three bytes each, so pixel i starts at byte i * 3.
// SameCoverage relies on this for both frames.
struct SImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

bool ReadPpm(const std::string& path, SImage& image)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    // The size limits are checked before the buffer is allocated: 8192 x 8192 pixels need
    // 201,326,592 bytes at most.
    if (!(in >> magic >> image.width >> image.height >> maximum) || magic != "P6" || maximum != 255 ||
        image.width <= 0 || image.height <= 0 || image.width > 8192 || image.height > 8192) {
        return false;
    }
    // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
    // general would also swallow leading pixel bytes that happen to have the value of a space or
    // newline.
    in.get();
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    // A read that ends early sets the stream's fail bit, so a truncated picture returns false.
    return static_cast<bool>(in);
}

// A model's objects as indexed triangle geometries: one vertex per distinct
// corner (position, texture coordinate and normal), lengths in metres.
std::vector<osg::ref_ptr<osg::Geometry>> Geometries(const scene3d::SKind& kind, bool skinned)
{
    // The textures keep the order of the kind's pictures, because an object's material number
    // selects one by position further down.
    std::vector<osg::ref_ptr<osg::Texture2D>> textures;
    for (const scene3d::SPicture& picture : kind.pictures) {
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->allocateImage(picture.width, picture.height, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        std::copy(picture.pixels.begin(), picture.pixels.end(), image->data());
        osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image);
        // Plain linear filtering uses the full-size picture alone. OSG's default minifying filter
        // would bring in mipmaps.
        texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
        texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
        texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
        // Keeps OSG from rescaling a picture whose sides are not powers of two.
        texture->setResizeNonPowerOfTwoHint(false);
        textures.push_back(texture);
    }
    std::vector<osg::ref_ptr<osg::Geometry>> geometries;
    for (const modelpack::SObject& object : kind.model.objects) {
        osg::ref_ptr<osg::Vec3Array> positions = new osg::Vec3Array;
        osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
        osg::ref_ptr<osg::Vec2Array> uvs = new osg::Vec2Array;
        osg::ref_ptr<osg::Vec4Array> boneIndices = new osg::Vec4Array;
        osg::ref_ptr<osg::Vec4Array> boneWeights = new osg::Vec4Array;
        osg::ref_ptr<osg::DrawElementsUShort> triangles = new osg::DrawElementsUShort(GL_TRIANGLES);
        // Maps a distinct corner to its index in the vertex arrays. A cube with flat faces has 8
        // positions but 3 normals at each, so it gets 24 vertices for its 36 triangle corners.
        // Indices are 16 bits wide, which limits an object to 65,536 distinct corners.
        std::map<std::tuple<uint32_t, uint32_t, float, float, float>, unsigned short> corners;
        for (const modelpack::SFace& face : object.faces) {
            for (int k = 0; k < 3; ++k) {
                const auto key = std::make_tuple(face.vertex[k], face.uv1[k], face.normal[k * 3],
                                                 face.normal[k * 3 + 1], face.normal[k * 3 + 2]);
                auto found = corners.find(key);
                if (found == corners.end()) {
                    const modelpack::SVertex& v = object.vertices[face.vertex[k]];
                    positions->push_back(osg::Vec3(v.position[0], v.position[1], v.position[2]) *
                                         scene3d::kInch);
                    normals->push_back(
                        osg::Vec3(face.normal[k * 3], face.normal[k * 3 + 1], face.normal[k * 3 + 2]));
                    const auto& uv = object.uv1[face.uv1[k]];
                    uvs->push_back(osg::Vec2(uv[0], uv[1]));
                    osg::Vec4 indices;
                    osg::Vec4 weights;
                    // Vec4 starts as zeros, so a vertex with two bones leaves index 0 with weight
                    // 0 in the other two places, which adds nothing to the shader's sum. Weights
                    // after the fourth are not used.
                    for (size_t w = 0; w < v.weights.size() && w < 4; ++w) {
                        indices[w] = static_cast<float>(v.weights[w].bone);
                        weights[w] = v.weights[w].weight;
                    }
                    boneIndices->push_back(indices);
                    boneWeights->push_back(weights);
                    // The five arrays grow together, one entry per new corner, so the last
                    // position's index is valid in all of them.
                    found = corners.emplace(key, static_cast<unsigned short>(positions->size() - 1)).first;
                }
                triangles->push_back(found->second);
            }
        }
        osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
        geometry->setUseDisplayList(false);
        geometry->setUseVertexBufferObjects(true);
        geometry->setVertexArray(positions);
        geometry->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
        geometry->setTexCoordArray(0, uvs, osg::Array::BIND_PER_VERTEX);
        // Slots 6 and 7 must match the addBindAttribLocation calls in main. They also stay clear
        // of slots 0, 2 and 8, which some drivers share with gl_Vertex, gl_Normal and
        // gl_MultiTexCoord0.
        if (skinned) {
            geometry->setVertexAttribArray(6, boneIndices, osg::Array::BIND_PER_VERTEX);
            geometry->setVertexAttribArray(7, boneWeights, osg::Array::BIND_PER_VERTEX);
        }
        geometry->addPrimitiveSet(triangles);
        // The remainder wraps material numbers beyond the last picture: with two pictures,
        // material 3 uses picture 1. The kind must have at least one picture, or this divides by
        // zero.
        geometry->getOrCreateStateSet()->setTextureAttributeAndModes(
            0, textures[object.material % textures.size()]);
        geometries.push_back(geometry);
    }
    return geometries;
}

// A figure's bone palette at a motion frame: each bone's key (positions
// interpolated, rotations spherically) turned into a local matrix, chained to
// its parent, after the bone's inverse bind translation.
class CFigurePose : public osg::NodeCallback {
public:
    // Poses at once, so the palette is filled before the first update traversal reaches the node.
    explicit CFigurePose(float frame)
        : frame_(frame), bones_(new osg::Uniform(osg::Uniform::FLOAT_MAT4, "bones", scene3d::kFigureBones))
    {
        Pose();
    }

    // The pose keeps its own reference. The state set that receives the uniform adds another, and
    // both see the same matrices.
    osg::Uniform* Bones() { return bones_.get(); }
    // Runs in the viewer's update traversal, before the frame is culled and drawn, so a new
    // palette is used in the same frame.
    void operator()(osg::Node* node, osg::NodeVisitor* visitor) override
    {
        if (advance) {
            // Milliseconds times frames per second times 0.001 gives motion frames: at 30 frames a
            // second, a 33 ms step adds 0.99 of a frame.
            frame_ = scene3d::LoopFrame(frame_ + scene3d::kFrameMilliseconds * scene3d::kMotionRate * 0.001f);
        }
        Pose();
        // A node with an update callback has its children visited only if the callback passes the
        // traversal on.
        traverse(node, visitor);
    }

    // Shared by all figures. It stays off while the first frame is compared with ours, so the
    // poses are those of the scene file, and main turns it on for the timed frames.
    static bool advance;

private:
    // Needs frame_ within the motion, from 0 to kMotionFrames - 1. For frame 12.25 the keys are 12
    // and 13 and t is 0.25, so a position lies a quarter of the way from the first key to the
    // second.
    void Pose()
    {
        const int low = static_cast<int>(std::floor(frame_));
        // On the last key there is no next one, so both keys are the same and the interpolation
        // returns it unchanged.
        const int high = std::min(low + 1, scene3d::kMotionFrames - 1);
        const float t = frame_ - static_cast<float>(low);
        // A default osg::Matrixf is the identity, so bone 0 is placed relative to the model
        // itself.
        osg::Matrixf parent;
        for (int b = 0; b < scene3d::kFigureBones; ++b) {
            const modelpack::SMotionKey a = scene3d::FigureKey(b, low);
            const modelpack::SMotionKey c = scene3d::FigureKey(b, high);
            osg::Quat rotation;
            rotation.slerp(t, osg::Quat(a.rotation[0], a.rotation[1], a.rotation[2], a.rotation[3]),
                           osg::Quat(c.rotation[0], c.rotation[1], c.rotation[2], c.rotation[3]));
            osg::Vec3 position;
            for (int i = 0; i < 3; ++i) {
                position[i] = (a.position[i] + (c.position[i] - a.position[i]) * t) * scene3d::kInch;
            }
            // OSG multiplies row vectors, so the leftmost matrix acts first: the bone turns about
            // its own origin, moves to its place in the parent, then follows the parent. Reversing
            // the factors would swing the offset around as well.
            const osg::Matrixf world =
                osg::Matrixf::rotate(rotation) * osg::Matrixf::translate(position) * parent;
            // At bind, bone b stands unrotated 8 * b inches up the y axis. Bone 3 therefore takes
            // vertices down by 24 inches, to its own origin, before its pose is applied.
            const osg::Matrixf inverseBind =
                osg::Matrixf::translate(0.0f, -8.0f * static_cast<float>(b) * scene3d::kInch, 0.0f);
            // OSG's row-vector matrices have the memory layout GLSL expects for column vectors, so
            // the shader can write m * position without a transpose.
            bones_->setElement(b, inverseBind * world);
            // The bones form one chain in which bone b hangs from bone b - 1, so they must be
            // computed in ascending order.
            parent = world;
        }
    }

    float frame_;
    osg::ref_ptr<osg::Uniform> bones_;
};

bool CFigurePose::advance = false;

// Reads one pixel after every frame; the whole frame when asked.
class CReadBack : public osg::Camera::DrawCallback {
public:
    CReadBack(int width, int height) : width_(width), height_(height) {}
    // Called after the camera has drawn, with the context current. The method is const by OSG's
    // interface, which is why the request flag and the result are mutable.
    void operator()(osg::RenderInfo&) const override
    {
        if (whole) {
            image.width = width_;
            image.height = height_;
            std::vector<uint8_t> rgba(static_cast<size_t>(width_) * height_ * 4);
            // Four bytes a pixel keep every row a multiple of GL's default pack alignment of 4.
            // Reading RGB directly would pad rows of some widths: 5 pixels take 15 bytes and would
            // be stored as 16. With the upper-left clip origin, the first row read is the top of
            // the picture, so no flip is needed.
            glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            image.rgb.resize(static_cast<size_t>(width_) * height_ * 3);
            for (size_t i = 0; i < static_cast<size_t>(width_) * height_; ++i) {
                std::copy(rgba.begin() + static_cast<std::ptrdiff_t>(i * 4),
                          rgba.begin() + static_cast<std::ptrdiff_t>(i * 4 + 3),
                          image.rgb.begin() + static_cast<std::ptrdiff_t>(i * 3));
            }
        } else {
            // Reading into client memory makes the call wait until the frame's drawing is
            // finished, so the measured time includes the GPU's work and not just the queuing of
            // commands.
            uint8_t pixel[4];
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        }
    }
    mutable bool whole = false;
    // Holds the last frame read whole. One-pixel reads leave it alone.
    mutable SImage image;

private:
    int width_;
    int height_;
};

// Sets the engine's clip control (upper-left origin, depth 0 to 1) once the context exists.
class CClipControl : public osg::GraphicsOperation {
public:
    // The false means the operation is not kept for repetition. Clip control is context state, so
    // setting it once holds for later frames.
    CClipControl() : osg::GraphicsOperation("clip control", false) {}
    void operator()(osg::GraphicsContext*) override
    {
        using ClipControl = void (*)(GLenum, GLenum);
        // Looked up at run time, as the driver may not offer it. In that case done stays false and
        // main stops before drawing.
        auto clipControl = reinterpret_cast<ClipControl>(osg::getGLExtensionFuncPtr("glClipControl"));
        if (clipControl != nullptr) {
            clipControl(kUpperLeft, kZeroToOne);
            done = true;
        }
    }
    bool done = false;
};

// The driver offers each finished frame of the pixel buffer to the X server,
// which refuses it (a buffer has no window to show it in): that refusal is
// expected, every other error is printed.
// (A handler may not talk to the server: the extension's opcode is looked up before.)
int g_sharedMemoryOpcode = -1;

// Xlib's default handler ends the process on a protocol error, while returning from this one lets
// the program go on. Both the error code and the opcode must match for silence. An opcode of -1
// matches no request, so without the extension every error is printed.
int IgnoreRefusedFrames(Display* display, XErrorEvent* event)
{
    if (event->error_code == BadMatch && event->request_code == g_sharedMemoryOpcode) {
        return 0;
    }
    char text[256];
    XGetErrorText(display, event->error_code, text, sizeof(text));
    std::fprintf(stderr, "bench_scene3d_osg: X error: %s (request %d)\n", text, event->request_code);
    return 0;
}

// A pixel counts as drawn when it is not the clear colour.
bool Drawn(const uint8_t* p)
{
    const int background[3] = {static_cast<int>(scene3d::kBackground >> 16 & 0xFF),
                               static_cast<int>(scene3d::kBackground >> 8 & 0xFF),
                               static_cast<int>(scene3d::kBackground & 0xFF)};
    // The three channel differences are summed, so small rounding differences do not count: 4 in
    // each channel gives 12 and is still background, while 13 in a single channel is drawn.
    return std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) >
           12;
}

// Both frames drew the models where the other did: the drawn pixels agree on
// at least 95 % of the frame and cover more than a tenth of it on each side.
bool SameCoverage(const SImage& ours, const SImage& peer)
{
    // Pixels are compared by index, which has meaning only when both frames have the same width
    // and height.
    if (ours.width != peer.width || ours.height != peer.height) {
        return Fail("the frames differ in size");
    }
    const size_t count = static_cast<size_t>(ours.width) * ours.height;
    size_t oursDrawn = 0;
    size_t peerDrawn = 0;
    size_t agree = 0;
    // The mean brightness of the pixels both drew, for a look at the shading.
    double oursSum = 0.0;
    double peerSum = 0.0;
    size_t both = 0;
    for (size_t i = 0; i < count; ++i) {
        const bool a = Drawn(ours.rgb.data() + i * 3);
        const bool b = Drawn(peer.rgb.data() + i * 3);
        oursDrawn += a ? 1 : 0;
        peerDrawn += b ? 1 : 0;
        // Agreement counts pixels that are drawn in both frames and those that are clear in both.
        agree += a == b ? 1 : 0;
        if (a && b) {
            ++both;
            for (int c = 0; c < 3; ++c) {
                oursSum += ours.rgb[i * 3 + c];
                peerSum += peer.rgb[i * 3 + c];
            }
        }
    }
    // The brightness means are only printed and do not affect the result. Each shared pixel adds
    // three channel values, hence the division by 3 * both, which is skipped when no pixel is
    // shared.
    std::printf(
        "coverage ours %.3f peer %.3f agreeing %.3f; mean level where both drew: ours %.1f peer %.1f\n",
        static_cast<double>(oursDrawn) / count, static_cast<double>(peerDrawn) / count,
        static_cast<double>(agree) / count, both > 0 ? oursSum / (3.0 * both) : 0.0,
        both > 0 ? peerSum / (3.0 * both) : 0.0);
    // Whole-number products avoid rounding at the limits. For 10,000 pixels, each side must have
    // drawn more than 1,000 and at least 9,500 must agree.
    return (oursDrawn * 10 > count && peerDrawn * 10 > count && agree * 100 >= count * 95) ||
           Fail("the two frames do not cover the same pixels");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_scene3d_osg WIDTH HEIGHT FRAMES PREFIX\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    // atoi gives 0 for text that is not a number. At least one frame keeps the later division by
    // frames valid.
    const int frames = std::max(1, std::atoi(argv[3]));
    const std::string prefix = argv[4];
    SSceneFile file;
    SImage ours;
    if (!ReadSceneFile(prefix + ".scene", file) || !ReadPpm(prefix + ".ppm", ours)) {
        Fail("cannot read our side's scene and frame");
        return 1;
    }
    // The file holds only placements. The models and pictures are built again here, and the kind
    // numbers in the file refer to this scene's order.
    const scene3d::SScene scene = scene3d::MakeScene();

    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::StateSet* state = root->getOrCreateStateSet();
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->addShader(new osg::Shader(osg::Shader::VERTEX, kVertexShader));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, kFragmentShader));
    // Attribute locations take effect when the program is linked, so they are bound before the
    // first draw.
    program->addBindAttribLocation("boneIndices", 6);
    program->addBindAttribLocation("boneWeights", 7);
    state->setAttributeAndModes(program);
    state->setAttributeAndModes(new osg::CullFace(osg::CullFace::BACK));
    // Geometries keeps each face's corner order, so reversing either that order or this setting
    // alone would cull the visible sides.
    state->setAttributeAndModes(new osg::FrontFace(osg::FrontFace::CLOCKWISE));
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->addUniform(new osg::Uniform("colourMap", 0));
    // The default for the whole graph. The figure's own state set lies nearer to the geometry and
    // overrides it with true.
    state->addUniform(new osg::Uniform("skinned", false));
    // The default light's direction (light values 8 to 10), reversed (towards the light), in the camera's
    // space.
    osg::Vec3 toLight(1.0f, 1.0f, -1.0f);
    // Only the rotation part of the view matrix is applied, since a direction must not be moved by
    // the camera's position. The shader compares it with normals in the same space. It is computed
    // once, so it holds only while the camera stands still.
    toLight = osg::Matrixf::transform3x3(toLight, file.view);
    toLight.normalize();
    state->addUniform(new osg::Uniform("toLight", toLight));
    // The engine's default light values: light colours, tone curve, scattering.
    state->addUniform(new osg::Uniform("frontLight", osg::Vec3(1.2f, 1.2f, 1.2f)));
    state->addUniform(new osg::Uniform("backLight", osg::Vec3(0.5f, 0.5f, 0.5f)));
    state->addUniform(new osg::Uniform("ambient", osg::Vec3(0.3f, 0.3f, 0.3f)));
    state->addUniform(new osg::Uniform("toneA", osg::Vec4(1.0f, 1.0f, 0.22f, 0.3f)));
    state->addUniform(new osg::Uniform("toneB", osg::Vec4(0.1f, 0.2f, 0.01f, 0.3f)));
    // Unlike toLight this stays in world space, because the shader measures the scattering angle
    // along the world-space ray from the camera to the point.
    osg::Vec3 scatterDirection(-1.0f, -1.0f, 1.0f);
    scatterDirection.normalize();
    state->addUniform(new osg::Uniform("scatterDirection", scatterDirection));
    state->addUniform(new osg::Uniform("scatterColour1", osg::Vec3(1.0f, 1.0f, 1.0f)));
    state->addUniform(new osg::Uniform("scatterColour2", osg::Vec3(0.5f, 0.5f, 0.5f)));
    // The first two values add up to b = 1.5 and the last scales the distance, so a point 14
    // metres away keeps exp(-0.15), about 86 % of its light, and one at 140 metres about 22 %.
    state->addUniform(new osg::Uniform("scatterValues", osg::Vec4(0.25f, 1.25f, 0.05f, 1.0f / 140.0f)));

    std::vector<osg::ref_ptr<osg::Geode>> kinds;
    for (const scene3d::SKind& kind : scene.still) {
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        for (const auto& geometry : Geometries(kind, false)) {
            geode->addDrawable(geometry);
        }
        kinds.push_back(geode);
    }
    // All figures share this geometry. What sets them apart is the transform and the palette
    // uniform on the transform's state set.
    osg::ref_ptr<osg::Geode> figure = new osg::Geode;
    for (const auto& geometry : Geometries(scene.figure, true)) {
        figure->addDrawable(geometry);
    }
    figure->getOrCreateStateSet()->addUniform(new osg::Uniform("skinned", true));
    for (const SPlaced& placed : file.placed) {
        osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform(placed.world);
        if (placed.kind < 0) {
            osg::ref_ptr<CFigurePose> pose = new CFigurePose(placed.frame);
            transform->getOrCreateStateSet()->addUniform(pose->Bones());
            transform->setUpdateCallback(pose);
            transform->addChild(figure);
        } else {
            transform->addChild(kinds[static_cast<size_t>(placed.kind) % kinds.size()]);
        }
        root->addChild(transform);
    }

    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY();
    traits->width = width;
    traits->height = height;
    traits->pbuffer = true;
    // A single-buffered context draws to its front buffer, which is why GL_FRONT is set below for
    // both drawing and reading.
    traits->doubleBuffer = false;
    traits->depth = 24;
    traits->red = traits->green = traits->blue = traits->alpha = 8;
    osg::ref_ptr<osg::GraphicsContext> context = osg::GraphicsContext::createGraphicsContext(traits);
    if (!context) {
        std::fprintf(stderr, "bench_scene3d_osg: no pixel buffer context\n");
        return 1;
    }
    osgViewer::Viewer viewer;
    // Update, cull and draw all run inside frame() on this thread, so the read-back image is
    // complete when frame() returns and the timer covers the whole frame.
    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    osg::Camera* camera = viewer.getCamera();
    camera->setGraphicsContext(context);
    camera->setViewport(0, 0, width, height);
    // Otherwise OSG would fit the near and far planes to the scene and alter the projection read
    // from the file, which must be used as it stands.
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    // Models a few pixels across are drawn, as ours draws them: only the view's frustum culls.
    camera->setCullingMode(camera->getCullingMode() & ~osg::CullSettings::SMALL_FEATURE_CULLING);
    camera->setViewMatrix(file.view);
    camera->setProjectionMatrix(file.projection);
    camera->setClearColor(osg::Vec4(static_cast<float>(scene3d::kBackground >> 16 & 0xFF) / 255.0f,
                                    static_cast<float>(scene3d::kBackground >> 8 & 0xFF) / 255.0f,
                                    static_cast<float>(scene3d::kBackground & 0xFF) / 255.0f, 1.0f));
    camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLenum buffer = GL_FRONT;
    camera->setDrawBuffer(buffer);
    camera->setReadBuffer(buffer);
    osg::ref_ptr<CReadBack> readBack = new CReadBack(width, height);
    camera->setFinalDrawCallback(readBack);
    osg::ref_ptr<CClipControl> clipControl = new CClipControl;
    // Must be set before realize(), which runs the operation once the context exists.
    viewer.setRealizeOperation(clipControl);
    viewer.setSceneData(root);
    viewer.realize();
    // A short-lived connection of its own is enough for the query, as the server gives an
    // extension the same opcode for every client.
    if (Display* display = XOpenDisplay(nullptr); display != nullptr) {
        int firstEvent = 0;
        int firstError = 0;
        if (!XQueryExtension(display, "MIT-SHM", &g_sharedMemoryOpcode, &firstEvent, &firstError)) {
            g_sharedMemoryOpcode = -1;
        }
        XCloseDisplay(display);
    }
    // The handler applies to the whole process, so it also covers the connection that OSG opened
    // for the pixel buffer.
    XSetErrorHandler(IgnoreRefusedFrames);
    if (!viewer.isRealized() || !clipControl->done) {
        std::fprintf(stderr, "bench_scene3d_osg: the viewer did not start, or has no clip control\n");
        return 1;
    }

    // The whole frame is read just this once. Leaving the flag on would add a full read and copy
    // to every timed frame.
    readBack->whole = true;
    viewer.frame();
    readBack->whole = false;
    {
        // Kept beside ours for a look.
        std::ofstream out(prefix + "_peer.ppm", std::ios::binary);
        out << "P6\n" << width << ' ' << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(readBack->image.rgb.data()),
                  static_cast<std::streamsize>(readBack->image.rgb.size()));
    }
    // Nothing is timed unless both programs drew the models in the same places, so no figure is
    // printed for a different picture.
    if (!SameCoverage(ours, readBack->image)) {
        return 1;
    }

    CFigurePose::advance = true;
    double best = 1e30;
    // The motion runs on from round to round without a restart. Taking the lowest mean reduces the
    // effect of rounds slowed by other activity: 200 frames in 500 ms count as 2.5 ms.
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            viewer.frame();
        }
        best = std::min(
            best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                frames);
    }
    std::printf("peer_ms %.3f\n", best);
    return 0;
}
