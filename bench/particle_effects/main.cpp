// One particle effect of four billboard emitters with 5,000 particles each (a
// path, size and colour lists, turning sizes, fades, free fall and one loop copy):
// each frame the view updates its nodes, pulls goals, sets up its quads, sorts
// them and fills the recording device's vertex buffer; against the same formulas
// and key evaluation over plain arrays, the same sort and four corners per
// particle. Prints milliseconds per frame, the ratio, the heap allocations per
// frame after the first and the device textures the effect made for its pictures.
// The counting operator new hands out malloc blocks that the matching deletes
// free; GCC cannot see that pairing through the inlined library code.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../figure.h"
#include "../timing.h"
#include "base/sjis_literal.h"
#include "data/ex_define_factory.h"
#include "data/ex_text_writer.h"
#include "engine3d/core/lumbo_ex_reader.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/effects/emitter_keys.h"
#include "engine3d/effects/particle_effect_view.h"
#include "graphics/graph_engine.h"
#include "graphics/surface_factory.h"
#include "platform/gpu/recording_device.h"

using namespace sjis::literals;

namespace {

// Raised by the operator new below. It is initialised at compile time, so allocations made while
// other globals are constructed already find it valid.
std::atomic<long> g_allocations{0};

constexpr int kEmitters = 4;
constexpr int kParticles = 5000;
// Frames 0 to 2 are played untimed, so that buffers reach their working size; the measured frames
// are 3 to 62.
constexpr int kWarmUp = 3;
constexpr int kFrames = 60;
constexpr int kRounds = 3;

// Answers every request with a text that differs by set and id, so no two shaders look alike to
// the engine and none fails to load.
class CShaders final : public graphengined3d11::IShaderSource {
public:
    bool Load(int set, int id, std::string& text) override
    {
        text = "shader " + std::to_string(set) + " " + std::to_string(id);
        return true;
    }
};

// Every option reads as 0 and can't be changed, so the engine starts the same way on each run.
class COption final : public IDXOption {
public:
    bool Set(int, int) override { return false; }
    bool Get(int, int* value) override
    {
        *value = 0;
        return true;
    }
};

// Every picture asked for exists, except numbered ones: each emitter shows one picture, a small surface
// the device makes its textures from.
class CPictures final : public lumboengine::IParticleResources {
public:
    lumboengine::GameTexturePtr FindPicture(const std::string& path) override
    {
        // "Fire.png" gets a picture, "Fire_01.png" and "Fire.bmp" get null. The length test must
        // come before compare: for a path under four characters, size() - 4 would wrap around and
        // compare would throw.
        if (path.find("_0") != std::string::npos || path.size() < 4 ||
            path.compare(path.size() - 4, 4, ".png") != 0) {
            return nullptr;
        }
        // One entry for each path. A second request returns the same texture, so emitters with the
        // same picture share it and Count() stays the number of different pictures.
        auto& picture = pictures_[path];
        if (!picture) {
            common::CInterfacePtr<ISurface> surface(surfaces_->CreatePixelSurface(8, 8, 32));
            picture = std::make_shared<lumboengine::CGameTexture>();
            picture->SetSurface(manager_, surface.Get(), path);
        }
        return picture;
    }
    size_t Count() const { return pictures_.size(); }
    std::unique_ptr<lumboengine::IParticleModel> MakeModel(const std::string&, const std::string&) override
    {
        return nullptr;
    }
    void ReportError(const std::string&) override {}

private:
    // Members are destroyed in reverse order, so the pictures go before the manager and the
    // surface factory they were made with.
    common::CInterfacePtr<ISurfaceFactory> surfaces_{new surfacefactory::CSurfaceFactory()};
    lumboengine::CResourceManager manager_{{}, {}, {}, {}, false};
    std::map<std::string, lumboengine::GameTexturePtr> pictures_;
};

// Builds the effect as a definition set and returns it as text, so that main can read it back
// through the engine's own reader.
std::string Definition()
{
    exfile::CDefineDataFactory set;
    const auto key = [](int e, const char* name) {
        return std::string("fx.") + "エミッタリスト"_sj + "." + std::to_string(e) + "." + name;
    };
    // Declares a table's columns, then appends its rows cell by cell. The first two numbers of a
    // row are the frame and type, the rest fill v0, v1 and so on; the order of the appends must
    // follow that of the columns.
    const auto keys = [&](const std::string& path, int columns, const std::vector<std::vector<float>>& rows) {
        set.AddIntColumn(path, "frame", false);
        set.AddIntColumn(path, "type", false);
        for (int c = 0; c < columns; ++c) {
            set.AddFloatColumn(path, "v" + std::to_string(c));
        }
        for (const auto& row : rows) {
            set.AppendTableInt(path, static_cast<int>(row[0]));
            set.AppendTableInt(path, static_cast<int>(row[1]));
            for (int c = 0; c < columns; ++c) {
                // A row may be shorter than the table: the missing cells become 0. {0, 1, x, 0, 0}
                // fills v0 to v2 of a five-column table and leaves v3 and v4 at 0.
                set.AppendTableFloat(path, static_cast<size_t>(c) + 2 < row.size() ? row[c + 2] : 0.0f);
            }
        }
    };
    for (int e = 0; e < kEmitters; ++e) {
        exfile::CDefineDataFactory::SetIntValue(set.GetOrCreateByPath(key(e, "個数"_sj)), kParticles);
        exfile::CDefineDataFactory::SetIntValue(set.GetOrCreateByPath(key(e, "乱数の種"_sj)), 11 + e);
        exfile::CDefineDataFactory::SetIntValue(set.GetOrCreateByPath(key(e, "ブレンドタイプ"_sj)), e % 2);
        exfile::CDefineDataFactory::SetIntValue(set.GetOrCreateByPath(key(e, "自由落下"_sj)), 1);
        exfile::CDefineDataFactory::SetIntValue(set.GetOrCreateByPath(key(e, "ループコピー数"_sj)), 1);
        exfile::CDefineDataFactory::SetIntValue(set.GetOrCreateByPath(key(e, "生成位置タイプ"_sj)), 1);
        // Emitters 0 and 2 name one picture, 1 and 3 the other, with the blend type alternating
        // alike. Several emitters therefore share a picture, which the texture count at the end
        // depends on.
        set.GetOrCreateByPath(key(e, "テクスチャ"_sj))->SetString(e % 2 == 0 ? "Fire" : "Spark");
        for (float v : {60.0f, 20.0f}) {
            set.AppendArrayFloat(key(e, "寿命"_sj), v);
        }
        for (float v : {1.0f}) {
            set.AppendArrayFloat(key(e, "生成範囲"_sj), v);
        }
        for (float v : {2.0f, 1.0f}) {
            set.AppendArrayFloat(key(e, "速度"_sj), v);
        }
        for (float v : {0.5f, 0.2f, 1.5f, 0.2f, 1.0f}) {
            set.AppendArrayFloat(key(e, "サイズ"_sj), v);
        }
        for (float v : {0.0f, 30.0f, 90.0f, 30.0f, 1.0f}) {
            set.AppendArrayFloat(key(e, "Ｚ回転角度"_sj), v);
        }
        for (float v : {10.0f, 4.0f}) {
            set.AppendArrayFloat(key(e, "アルファフェードインフレーム"_sj), v);
        }
        for (float v : {20.0f, 4.0f}) {
            set.AppendArrayFloat(key(e, "アルファフェードアウトフレーム"_sj), v);
        }
        // Emitters start at x = 0, 2, 4 and 6, so their paths differ and so do their distances to
        // the camera.
        const float x = static_cast<float>(e) * 2.0f;
        keys(key(e, "位置リスト"_sj), 5, {{0, 1, x, 0, 0}, {60, 1, x, 2, 1}, {120, 1, x + 1, 0, 3}});
        keys(key(e, "サイズリスト"_sj), 1, {{0, 1, 1.0f}, {120, 1, 2.0f}});
        keys(key(e, "パーティクル乗算カラーリスト"_sj), 3, {{0, 1, 1, 1, 1}, {40, 1, 1, 0.5f, 0.2f}});
    }
    return exfile::WriteDefinitionsAsText(set);
}

// The plain reference: every particle's birth values copied into arrays, the frame's formulas written
// out, the same sort and four corners per particle.
struct SReferenceQuad {
    // The squared distance from the camera to the emitter's path position, the first sort key. It
    // is the same for every particle of a node, so the later keys decide often.
    float depth;
    const void* picture;
    int blend;
    // The order in which the quad was made in this frame. It differs for each quad, so the sort
    // never meets two equal elements.
    uint32_t position;
    lumboengine::SParticleVertex vertices[6];
};

// One array for each value: index i means the same particle in every vector, so Copy must push to
// all of them together. The emitter pointer is borrowed from the effect, which has to outlive the
// node.
struct SReferenceNode {
    const lumboengine::CParticleEmitter* emitter;
    float offset;
    float start;
    float end;
    const void* picture;
    std::vector<float> birth, death, speed, acceleration, sizeStart, sizeEnd, rotationStart, rotationEnd,
        fadeIn, fadeOut, lifetime;
    std::vector<math3d::SVector3> spawn, direction;
};

SReferenceNode Copy(const lumboengine::CParticleEmitterNode& node, const lumboengine::CParticleEffect& effect)
{
    SReferenceNode r;
    r.emitter = effect.GetEmitter(node.emitterIndex);
    r.offset = node.timeOffset;
    r.start = static_cast<float>(node.copyStart);
    r.end = static_cast<float>(node.copyEnd);
    // Needs a node with at least one particle whose billboard has a picture. The raw address is
    // kept merely as a sort key and holds no reference.
    r.picture = node.particles.front()->billboard.GetPictures().front().get();
    for (const auto& p : node.particles) {
        r.birth.push_back(p->birth);
        r.death.push_back(p->death);
        r.lifetime.push_back(static_cast<float>(p->lifetime));
        r.speed.push_back(p->speed);
        r.acceleration.push_back(p->acceleration);
        // The overall size and the first axis factor are folded into one number, since the
        // reference draws square quads.
        r.sizeStart.push_back(p->sizeStart * p->axisSizeStart[0]);
        r.sizeEnd.push_back(p->sizeEnd * p->axisSizeEnd[0]);
        r.rotationStart.push_back(p->rotation[4]);
        r.rotationEnd.push_back(p->rotation[5]);
        r.fadeIn.push_back(p->fadeIn);
        r.fadeOut.push_back(p->fadeOut);
        r.spawn.push_back(p->spawnPosition);
        r.direction.push_back(p->direction);
    }
    return r;
}

// Writes one frame's sorted vertices into out. It does not check sizes: quads needs an element and
// out needs six vertices for each particle alive. The number drawn is left as the size of order.
void ReferenceFrame(const std::vector<SReferenceNode>& nodes, float frame, const math3d::SVector3& camera,
                    std::vector<SReferenceQuad>& quads, std::vector<SReferenceQuad*>& order,
                    std::vector<uint8_t>& out)
{
    size_t count = 0;
    for (const SReferenceNode& n : nodes) {
        float g = frame;
        // Inside the loop range the node's time is shifted by its offset and wrapped once. With
        // start 20, end 120 and offset 50, frame 80 becomes 130 and then 30. A negative start
        // leaves the frame as it is.
        if (n.start >= 0.0f && n.start <= g && g < n.end) {
            g += n.offset;
            if (g >= n.end) {
                g = g - n.end + n.start;
            }
        }
        const lumboengine::CParticleEmitter& e = *n.emitter;
        // Size scale and path depend on the node's time alone, so they are evaluated once here and
        // not for each particle.
        const float sizeScale = e.GetSizeScaleAt(g);
        const lumboengine::SParticlePosition path = e.GetPositionAt(g);
        const float dx = camera.x - path.values[0], dy = camera.y - path.values[1],
                    dz = camera.z - path.values[2];
        // No square root is taken: squared distances sort in the same order.
        const float depth = dx * dx + dy * dy + dz * dz;
        const float first = static_cast<float>(e.GetFirstKeyFrame());
        for (size_t i = 0; i < n.birth.size(); ++i) {
            // A particle lives from its birth frame up to, but not including, its death frame.
            // Passing this test also means death is greater than birth, so the division below
            // can't be by zero.
            if (g < n.birth[i] || g >= n.death[i]) {
                continue;
            }
            const float age = g - n.birth[i];
            const float p = std::clamp(age / (n.death[i] - n.birth[i]), 0.0f, 1.0f);
            float t = age * 0.03f;
            // Taken before t is capped below, so a particle that has stopped moving along its
            // direction still goes on falling.
            const float fall = t * t * 4.903325f;
            const float a = n.acceleration[i];
            // With negative acceleration the speed reaches zero at -(speed / a). Holding t there
            // stops the particle instead of sending it back: speed 2 and a = -1 cap t at 2, a
            // distance of 4 - 2 = 2.
            if (a < 0.0f && t > -(n.speed[i] / a)) {
                t = -(n.speed[i] / a);
            }
            const float distance = n.speed[i] * t + a * t * t * 0.5f;
            const math3d::SVector3 w{n.spawn[i].x + n.direction[i].x * distance,
                                     n.spawn[i].y + n.direction[i].y * distance - fall,
                                     n.spawn[i].z + n.direction[i].z * distance};
            const float s = (n.sizeStart[i] + (n.sizeEnd[i] - n.sizeStart[i]) * p) * sizeScale;
            float alpha = 1.0f;
            // Fading in takes precedence when both fades overlap, and a length of 0 skips its
            // branch and so the division. A fade-in of 10 at age 4 gives 0.4; a lifetime of 60
            // with a fade-out of 20 at age 50 gives 0.5.
            if (n.fadeIn[i] != 0.0f && n.fadeIn[i] > age) {
                alpha = age / n.fadeIn[i];
            } else if (n.fadeOut[i] != 0.0f && age >= n.lifetime[i] - n.fadeOut[i]) {
                alpha = (n.lifetime[i] - age) / n.fadeOut[i];
            }
            alpha = std::clamp(alpha, 0.0f, 1.0f);
            // The colour keys are read at the particle's age counted from the emitter's first key
            // frame, not at the node's time, so particles born at different frames differ in
            // colour.
            const math3d::SVector4 colour =
                lumboengine::InterpolateMulColorKeys(e.particleMultiplyColourList, first + age);
            const uint32_t packed = lumboengine::ParticleVertexColour(colour, alpha, false);
            // Facing the camera along x and y: the corners are the world place plus the scaled offsets.
            SReferenceQuad& q = quads[count];
            q.depth = depth;
            q.picture = n.picture;
            q.blend = e.blendType;
            q.position = static_cast<uint32_t>(count);
            // Corners 0 and 1 are the upper left and right, 2 and 3 the lower ones. The index list
            // cuts the quad into triangles 0, 1, 2 and 1, 3, 2, which turn the same way.
            const float cx[4] = {-s, s, -s, s};
            const float cy[4] = {s, s, -s, -s};
            const float u[4] = {0, 1, 0, 1};
            const float v[4] = {0, 0, 1, 1};
            const int corner[6] = {0, 1, 2, 1, 3, 2};
            for (int k = 0; k < 6; ++k) {
                lumboengine::SParticleVertex& vertex = q.vertices[k];
                // The quads are reused from frame to frame and copied out as raw bytes, so fields
                // not set below have to be cleared here.
                std::memset(&vertex, 0, sizeof vertex);
                vertex.x = w.x + cx[corner[k]];
                vertex.y = w.y + cy[corner[k]];
                vertex.z = w.z;
                vertex.normal[2] = -1.0f;
                vertex.colour1 = packed;
                vertex.colour2 = 0xffffffffu;
                vertex.u = u[corner[k]];
                vertex.v = v[corner[k]];
                std::memset(vertex.blendIndices, 0xff, 4);
            }
            ++count;
        }
    }
    order.clear();
    for (size_t i = 0; i < count; ++i) {
        // Pointers are sorted in place of the quads, which saves moving six vertices at each swap.
        // They stay good because quads is not resized during the frame.
        order.push_back(&quads[i]);
    }
    // Farthest first, as blended quads are drawn back to front; then by picture and blend, which
    // keeps equal states together. The position comes last because std::sort does not preserve the
    // order of ties.
    std::sort(order.begin(), order.end(), [](const SReferenceQuad* a, const SReferenceQuad* b) {
        if (a->depth != b->depth) {
            return a->depth > b->depth;
        }
        if (a->picture != b->picture) {
            return a->picture < b->picture;
        }
        if (a->blend != b->blend) {
            return a->blend < b->blend;
        }
        return a->position < b->position;
    });
    uint8_t* cursor = out.data();
    for (const SReferenceQuad* q : order) {
        std::memcpy(cursor, q->vertices, sizeof q->vertices);
        cursor += sizeof q->vertices;
    }
}

}  // namespace

// Replaces the global operator new for the whole program, so allocations inside the engine and the
// standard library are counted too. Relaxed order is enough, as nothing but the number itself is
// read.
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a lack of memory, so an empty request asks
    // for one byte.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

// Blocks come from malloc above, so each form of delete replaced here has to hand them to free.
// Changing one side alone would break the pairing.
void operator delete(void* block) noexcept
{
    std::free(block);
}

// The sized form, which compilers may call when they know the object's size; the size isn't needed
// by free.
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

int main()
{
    // Shared with the engine through the services, so that main can still reach the recording
    // device's script and log after the engine has taken it.
    auto factory = std::make_shared<platform::gpu::RecordingDeviceFactory>();
    COption option;
    graphengined3d11::EngineServices services{factory, std::make_shared<CShaders>()};
    auto* engine = new graphengined3d11::CGraphEngine(common::CSize(640, 480), common::CSize(640, 480), 1, 0,
                                                      &option, false, services);
    if (!engine->Initialize()) {
        std::fprintf(stderr, "the recording graph engine did not start\n");
        return 1;
    }
    common::CInterfacePtr<lumboengine::CLumboEXReader> reader(new lumboengine::CLumboEXReader());
    if (!reader->AddText("effects", Definition())) {
        std::fprintf(stderr, "the definition did not read\n");
        return 1;
    }
    lumboengine::CParticleEffect effect("Effect\\Bench");
    if (!effect.Read(reader->FindEntry("effects.fx"))) {
        std::fprintf(stderr, "the effect did not read\n");
        return 1;
    }
    CPictures pictures;
    auto view = std::make_unique<lumboengine::CParticleEffectView>();
    if (!view->Build(effect, pictures)) {
        std::fprintf(stderr, "the view did not build\n");
        return 1;
    }
    // The textures of every particle, as the engine makes them before the first frame: one per picture.
    const size_t texturesBefore = factory->script->current->LiveObjects("texture");
    // The first call makes the textures, so the live count is taken before it; the difference
    // leaves out textures the engine already had.
    if (!view->IsReady(engine, engine)) {
        std::fprintf(stderr, "the view's textures were not made\n");
        return 1;
    }
    const size_t textures = factory->script->current->LiveObjects("texture") - texturesBefore;
    view->SetReady(true);
    lumboengine::SParticleInstance instance;
    lumboengine::SParticleCamera camera;
    camera.position = {0.0f, 1.0f, -20.0f};

    const auto ourFrame = [&](int f) {
        // The recording device logs what it is asked to do. Emptying the log each frame keeps it
        // from growing over the run.
        factory->log->clear();
        instance.frame = static_cast<float>(f);
        // Update must come before BuildDraw, which works on the state it leaves, and a failed
        // update skips the draw. Either failure makes the frame fail.
        return view->Update(instance, &effect) && view->BuildDraw(instance, &effect, camera, engine);
    };
    for (int f = 0; f < kWarmUp; ++f) {
        ourFrame(f);
    }

    std::vector<SReferenceNode> nodes;
    // Copied after the warm-up, when the particles have their birth values. Each node is followed
    // by its loop copies, which gives the reference the same particles to draw as the view.
    for (const auto& node : view->GetNodes()) {
        nodes.push_back(Copy(*node, effect));
        for (const auto& copy : node->copies) {
            nodes.push_back(Copy(*copy, effect));
        }
    }
    // Four emitters of 5,000 particles, doubled by the one loop copy, make room for 40,000 quads.
    // Raising the loop copies in Definition needs a larger factor here.
    std::vector<SReferenceQuad> referenceQuads(static_cast<size_t>(kEmitters * kParticles * 2));
    std::vector<SReferenceQuad*> order;
    order.reserve(referenceQuads.size());
    std::vector<uint8_t> out(referenceQuads.size() * sizeof(SReferenceQuad::vertices));
    // The reference gets the same warm-up frames, so neither side is timed with cold memory.
    for (int f = 0; f < kWarmUp; ++f) {
        ReferenceFrame(nodes, static_cast<float>(f), camera.position, referenceQuads, order, out);
    }

    // Frame by frame in turn, processor time: a busy spell of the machine slows both sides alike. Each
    // round plays the same frames again (the view goes back to the first); the best round counts.
    double ours = 1e30;
    double plain = 1e30;
    long allocations = 0;
    size_t quads = 0;
    size_t referenceCount = 0;
    for (int round = 0; round < kRounds; ++round) {
        double oursRound = 0.0;
        double plainRound = 0.0;
        for (int f = kWarmUp; f < kWarmUp + kFrames; ++f) {
            // Read before the clock starts and again after it stops, so the difference covers our
            // frame and leaves out the reference's allocations.
            const long before = g_allocations.load();
            double start = bench::ProcessMilliseconds();
            if (!ourFrame(f)) {
                std::fprintf(stderr, "frame %d failed\n", f);
                return 1;
            }
            oursRound += bench::ProcessMilliseconds() - start;
            allocations += g_allocations.load() - before;
            // Adding up the quads happens outside both timed spans.
            quads += view->GetQuads().Quads().size();
            start = bench::ProcessMilliseconds();
            ReferenceFrame(nodes, static_cast<float>(f), camera.position, referenceQuads, order, out);
            plainRound += bench::ProcessMilliseconds() - start;
            referenceCount += order.size();
        }
        // A round's time becomes a mean per frame, and the smallest mean of the three rounds is
        // kept, for each side on its own.
        ours = std::min(ours, oursRound / kFrames);
        plain = std::min(plain, plainRound / kFrames);
    }
    // The totals over 180 frames must match, or the two sides did not draw the same number of
    // particles and the ratio would mean nothing.
    if (quads != referenceCount) {
        std::fprintf(stderr, "ours drew %zu quads, the reference %zu\n", quads, referenceCount);
        return 1;
    }
    // Unlike the times, allocations are averaged over every round, so a single one in any measured
    // frame shows up as about 0.0056 and misses the target of 0.
    const double perFrame = static_cast<double>(allocations) / (kFrames * kRounds);
    std::printf("%zu quads per frame\n", quads / (kFrames * kRounds));
    bench::PrintTimeFigure("particle_effects.frame_vs_reference", ours, plain, "<=3.0");
    bench::PrintFigure("particle_effects.allocations_per_frame", perFrame, 0.0, "", perFrame, "<=0");
    // Device textures the effect made, against its pictures: one each however many particles show them.
    const std::string pictureTarget = "<=" + std::to_string(pictures.Count());
    // The limit is the number of different pictures handed out, so a texture made for each emitter
    // or particle would exceed it.
    bench::PrintFigure("particle_effects.textures_per_effect", static_cast<double>(textures),
                       static_cast<double>(pictures.Count()), "", static_cast<double>(textures),
                       pictureTarget.c_str());
    // The view goes before the engine, whose device its textures were made on.
    view.reset();
    engine->Release();
    return 0;
}
