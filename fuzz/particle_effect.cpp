// Reads every tree of a definition text as a particle effect and asks each
// emitter for its keys over frames going forward, going back, far away and not
// numbers at all; then builds a view of the effect over stand-in pictures,
// models and sound and runs it over the same frames: update, draw set-up and
// camera, as the 3-D core does frame by frame.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "data/ex_define_factory.h"
#include "data/ex_text_analyser.h"
#include "data/ex_text_writer.h"
#include "engine3d/effects/emitter_keys.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/effects/particle_effect_view.h"
#include "engine3d/rendering/draw_instance.h"
#include "engine3d/rendering/sphere_volume.h"
#include "seed_writer.h"

using namespace sjis::literals;

namespace {

// Frames a view may meet: its range forward and back, then the extremes.
std::vector<float> FramesOf(const lumboengine::CParticleEffect& effect)
{
    const auto [first, last] = effect.GetFrameRange();
    std::vector<float> frames;
    // The difference is taken in double so that far-apart ends do not overflow their own type, and
    // the added 1.0 keeps the step above zero when both ends are equal. A range of 0 to 60 gives
    // 60 / 16 + 1 = 4.75, and the 19 frames below then run from -4.75 to 80.75.
    const double step = (static_cast<double>(last) - first) / 16.0 + 1.0;
    for (int i = -1; i <= 17; ++i) {
        frames.push_back(static_cast<float>(first + step * i));
    }
    // Seven frames going back, three steps at a time, with half a frame added to shift them off
    // the whole steps: in the same example the first is 81.25 and the last -4.25.
    for (int i = 17; i >= -1; i -= 3) {
        frames.push_back(static_cast<float>(first + step * i) + 0.5f);
    }
    // Zero comes last, so an ordinary frame follows infinity and NaN, and whatever those left
    // behind in a view is met by a normal update.
    for (float frame : {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), 0.0f}) {
        frames.push_back(frame);
    }
    return frames;
}

// Adds a component or two of the answers into a number the caller stores, which keeps the calls
// from being dropped as unused. The sum itself has no meaning and may well be NaN, because
// infinite and NaN frames are asked for too.
float Sink(const lumboengine::CParticleEmitter& emitter, float frame)
{
    float sum = 0.0f;
    const lumboengine::SParticlePosition position = emitter.GetPositionAt(frame);
    sum += position.values[0] + position.values[4];
    sum += emitter.GetPathDirectionAt(frame).x;
    sum += emitter.GetRotationAt(frame).w;
    sum += emitter.GetSizeScaleAt(frame) + emitter.GetXSizeScaleAt(frame) + emitter.GetYSizeScaleAt(frame) +
           emitter.GetZSizeScaleAt(frame) + emitter.GetAlphaAt(frame);
    sum += emitter.GetMultiplyColourAt(frame).x + emitter.GetAddColourAt(frame).y +
           emitter.GetParticleMultiplyColourAt(frame).z + emitter.GetParticleAddColourAt(frame).w;
    // The curve gets just the fraction of the frame's distance from zero: -4.75 gives 0.75.
    // Infinity and NaN both come out of fmod as NaN, so the curve meets that as well.
    sum += emitter.moveCurve.Apply(std::fmod(std::fabs(frame), 1.0f));
    return sum;
}

// Pictures, models that draw nothing, and a sound engine that plays nothing.
class CStandIns : public lumboengine::IParticleResources, public lumboengine::IEffectSound {
public:
    // One object is both the model and its draw instance, so the pointer from GetDrawInstance is
    // good for as long as the model lives.
    class CModel : public lumboengine::IParticleModel, public lumboengine::IDrawInstance {
    public:
        math3d::SVector3 GetOffset() const override { return {0.0f, 0.1f, 0.0f}; }
        math3d::SVector3 GetScale() const override { return {1.0f, 1.0f, 1.0f}; }
        bool CreateDeviceObjects(void*) override { return true; }
        bool Update(const lumboengine::SParticleModelPose& pose) override
        {
            // Depth follows the last pose given and is 0 before the first Update. A NaN in the
            // pose passes straight through to whoever sorts by depth.
            depth_ = pose.world.m[14];
            return true;
        }
        lumboengine::IDrawInstance* GetDrawInstance() override { return this; }
        bool Draw(int, lumboengine::CRenderParam&, IGraphEngine*) override { return true; }
        bool DrawShadow(lumboengine::CShadowMapBuffer&, IGraphEngine*) override { return true; }
        bool IsTranslucent() override { return true; }
        float GetDepth() override { return depth_; }
        uintptr_t GetBatchKey(int) override { return 0; }
        bool CastsShadow() override { return true; }
        const lumboengine::CSphereVolume& GetBoundingSphere() override { return sphere_; }

    private:
        float depth_ = 0.0f;
        lumboengine::CSphereVolume sphere_{0.0f, 0.0f, 0.0f, 1.0f};
    };

    // Every ".tga" and ".png" picture exists, and of a numbered series only the first ("_01").
    lumboengine::GameTexturePtr FindPicture(const std::string& path) override
    {
        const size_t dot = path.rfind('.');
        const std::string extension = dot == std::string::npos ? "" : path.substr(dot);
        // The last "_0" decides, and the four characters from there must be "_01.": Smoke_01.tga
        // is found, Smoke_02.tga and Smoke_010.tga are not, and Spark.png passes as a name without
        // a number. A search counting upwards from 01 therefore ends after one picture.
        const size_t numbered = path.rfind("_0");
        if ((extension != ".tga" && extension != ".png") ||
            (numbered != std::string::npos && path.compare(numbered, 4, "_01.") != 0)) {
            return nullptr;
        }
        return std::make_shared<lumboengine::CGameTexture>();
    }
    std::unique_ptr<lumboengine::IParticleModel> MakeModel(const std::string& polygon,
                                                           const std::string&) override
    {
        if (polygon.find("missing") != std::string::npos) {
            return nullptr;
        }
        return std::make_unique<CModel>();
    }
    void ReportError(const std::string&) override {}
    bool ConfigureMultiChannelSet(int, int, bool) override { return true; }
    bool PlayFromMemory(int, const std::uint8_t*, std::size_t, int) override { return true; }
};

// A bounded number of particles keeps every input quick.
constexpr int kFuzzParticles = 2000;

// Builds one view and drives it through the whole frame list, so what one frame leaves in the view
// is there for the next. A view that does not build counts as 0, an ordinary outcome for a fuzzed
// effect and no failure.
float RunView(const lumboengine::CParticleEffect& effect, const std::vector<float>& frames)
{
    // Declared before the view and so destroyed after it: the view is handed a pointer to this
    // object as its sound engine.
    CStandIns services;
    lumboengine::CParticleEffectView view;
    if (!view.Build(effect, services, kFuzzParticles)) {
        return 0.0f;
    }
    view.SetReady(true);
    view.SetSoundEngine(&services);
    lumboengine::SParticleInstance instance;
    instance.soundSwitch = true;
    instance.scale = {1.0f, 2.0f, 0.5f};
    lumboengine::SParticleCamera camera;
    camera.position = {0.0f, 1.0f, -10.0f};
    float sum = 0.0f;
    for (float frame : frames) {
        instance.frame = frame;
        // The pose is new for each frame, so a frame that sets no camera does not show the camera
        // of the frame before.
        lumboengine::SParticleCameraPose pose;
        view.Update(instance, &effect);
        // Without a graph engine the quads are sorted and then cannot be written: the set-up stops there.
        view.BuildDraw(instance, &effect, camera, nullptr);
        view.BuildCamera(instance, &effect, pose);
        sum += pose.position.x + pose.orientation.w + view.GetBoundingSphere().radius;
        sum += static_cast<float>(view.GetQuads().Quads().size() + view.GetDrawList().size());
    }
    return sum + (view.CastsShadow() ? 1.0f : 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string log;
    exfile::CDefineDataFactory set;
    exfile::CEXTextAnalyser analyser(log);
    analyser.AnalyseBytes(data, size, set, nullptr);
    std::vector<std::string> names;
    set.GetTreeNames(names);
    // Each write to a volatile has to happen, so the compiler must work out the values that go
    // into it. The form sink = sink + x is used because compound assignment to a volatile is
    // deprecated since C++20.
    volatile float sink = 0.0f;
    for (const std::string& name : names) {
        lumboengine::CParticleEffect effect(name);
        effect.Read(set.FindTreeNode(name.c_str()));
        const std::vector<float> frames = FramesOf(effect);
        const int count = effect.GetEmitterCount();
        for (int i = 0; i < count; ++i) {
            const lumboengine::CParticleEmitter& emitter = *effect.GetEmitter(i);
            sink = sink + (effect.IsEmitterShown(i) ? 1.0f : 0.0f);
            // The name belongs to at least this emitter, though twins may share it, while the
            // parent number comes from the text and may belong to no emitter; both lookups have to
            // cope.
            sink = sink + static_cast<float>(effect.FindEmitter(emitter.name) +
                                             effect.FindEmitterByNumber(emitter.parentFolder));
            for (float frame : frames) {
                sink = sink + Sink(emitter, frame);
            }
        }
        sink = sink + static_cast<float>(effect.GetNewEmitterNumber());
        sink = sink + RunView(effect, frames);
    }
    return 0;
}

namespace {

// An effect's definition built by path, "." between names below the effect.
class CSeed {
public:
    explicit CSeed(const char* effect) : effect_(effect) {}

    void Int(const std::string& path, int value)
    {
        exfile::CDefineDataFactory::SetIntValue(Make(path), value);
    }
    void Float(const std::string& path, float value) { Make(path)->SetFloat(value); }
    void String(const std::string& path, const std::string& value) { Make(path)->SetString(value); }
    void Floats(const std::string& path, const std::vector<float>& values)
    {
        for (float value : values) {
            set_.AppendArrayFloat(effect_ + "." + path, value);
        }
    }
    // Frame and type, then `columns` floats per row.
    void Keys(const std::string& path, int columns, const std::vector<std::vector<float>>& rows)
    {
        // Columns come first, then the cells one by one in column order. No call marks the end of
        // a row, so each row must get exactly columns + 2 cells or the later ones shift.
        const std::string full = effect_ + "." + path;
        set_.AddIntColumn(full, "frame", false);
        set_.AddIntColumn(full, "type", false);
        for (int c = 0; c < columns; ++c) {
            set_.AddFloatColumn(full, "v" + std::to_string(c));
        }
        for (const std::vector<float>& row : rows) {
            set_.AppendTableInt(full, static_cast<int>(row[0]));
            set_.AppendTableInt(full, static_cast<int>(row[1]));
            for (int c = 0; c < columns; ++c) {
                // A row must hold at least its frame and type; floats missing after them become 0
                // and surplus ones are ignored. With three columns the row {20, 2, 0, 90} stores 0
                // and 90, then 0 for v2, because 2 + 2 is not below 4.
                set_.AppendTableFloat(full, static_cast<size_t>(c) + 2 < row.size() ? row[c + 2] : 0.0f);
            }
        }
    }

    bool Write(const char* folder, const char* file) const
    {
        std::string problem;
        // Checked before anything is written, so a tree the text form cannot hold ends as a
        // message and a false return, with no seed file made.
        if (!exfile::CanWriteAsText(set_, problem)) {
            std::fprintf(stderr, "%s: %s\n", file, problem.c_str());
            return false;
        }
        return fuzzharness::WriteSeed(folder, file, exfile::WriteDefinitionsAsText(set_));
    }

private:
    exfile::CDefineData* Make(const std::string& path)
    {
        return set_.GetOrCreateByPath(effect_ + "." + path);
    }

    std::string effect_;
    exfile::CDefineDataFactory set_;
};

std::string Emitter(const char* node, const char* key)
{
    return std::string("エミッタリスト"_sj) + "." + node + "." + key;
}

}  // namespace

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    // Billboards on a segment path and on a Bezier path, with every list, a folder
    // holding them, twin numbers and folders that name each other.
    CSeed fire("fire");
    fire.Int("ループ開始フレーム"_sj, 10);
    fire.Int("ループ終了フレーム"_sj, 70);
    fire.Int(Emitter("1", "種類"_sj), 6);
    fire.Int(Emitter("2", "ParentFolderUID"), 1);
    fire.Int(Emitter("2", "個数"_sj), 20);
    fire.Floats(Emitter("2", "寿命"_sj), {30.0f, 10.0f});
    fire.String(Emitter("2", "テクスチャ"_sj), "Spark.png");
    fire.Floats(Emitter("2", "移動曲線"_sj), {0.25f, 0.1f, 0.25f, 1.0f});
    // Rows of different lengths: the first fills all five columns with 0, 0, 0, 1 and 30, while
    // the other two give three floats and leave v3 and v4 at 0.
    fire.Keys(Emitter("2", "位置リスト"_sj), 5, {{0, 1, 0, 0, 0, 1, 30}, {30, 2, 1, 2, 3}, {60, 0, 4, 5, 6}});
    fire.Keys(Emitter("2", "回転リスト"_sj), 3, {{0, 1, 90}, {20, 2, 0, 90}, {40, 0, 0, 0, 90}});
    fire.Keys(Emitter("2", "サイズリスト"_sj), 1, {{0, 1, 0.5f}, {30, 1, 2.0f}});
    fire.Keys(Emitter("2", "アルファリスト"_sj), 1, {{0, 1, 1.0f}, {60, 1, 0.0f}});
    fire.Keys(Emitter("2", "乗算カラーリスト"_sj), 3, {{0, 1, 1, 0.5f, 0}, {60, 1, 1, 0, 0}});
    fire.Keys(Emitter("2", "パーティクル加算カラーリスト"_sj), 3, {{0, 2, 0.1f, 0.1f, 0.1f}});
    fire.Int(Emitter("2a", "移動タイプ"_sj), 1);
    // The first five keys are ten frames apart with uneven steps of 10, 30, 50 and 110, so the
    // speed changes along the path. The row of type 1 at frame 50 ends the run of type 0 and
    // begins a second, shorter one.
    fire.Keys(Emitter("2a", "位置リスト"_sj), 5,
              {{0, 1, 0}, {10, 0, 10}, {20, 0, 40}, {30, 0, 90}, {40, 0, 200}, {50, 1, 0}, {60, 0, 1}});
    fire.Keys(Emitter("2a", "回転リスト"_sj), 3, {{0, 1, 0}, {10, 0, 45}, {20, 0, 90}});
    // From 3 the parent is 4 and from 4 it is 3 again, so a walk up the folders ends only if it
    // notices the repeat or counts its steps.
    fire.Int(Emitter("3", "ParentFolderUID"), 4);
    fire.Int(Emitter("4", "ParentFolderUID"), 3);
    fire.Int(Emitter("4", "種類"_sj), 6);
    // An effect without emitters, and one whose list stops at a node without a number.
    CSeed empty("empty");
    empty.Int("ループ開始フレーム"_sj, -1);
    CSeed broken("broken");
    broken.Int(Emitter("1", "種類"_sj), 0);
    broken.Int(Emitter("name", "種類"_sj), 0);
    // A view of every kind: billboards from a folder, models, references (one of them a cycle), a
    // bone driver, camera emitters, independent particles and loop copies.
    CSeed kinds("kinds");
    kinds.Int("ループ開始フレーム"_sj, 0);
    kinds.Int("ループ終了フレーム"_sj, 60);
    kinds.Int(Emitter("0", "種類"_sj), 6);
    kinds.String(Emitter("0", "エミッタ名"_sj), "folder");
    // Zero is a real folder number here, node "0" above, and cannot be taken to mean no parent.
    kinds.Int(Emitter("1", "ParentFolderUID"), 0);
    kinds.String(Emitter("1", "エミッタ名"_sj), "spark");
    kinds.String(Emitter("1", "テクスチャ"_sj), "Spark");
    kinds.Int(Emitter("1", "個数"_sj), 8);
    kinds.Floats(Emitter("1", "寿命"_sj), {20.0f, 6.0f});
    kinds.Int(Emitter("1", "生成位置タイプ"_sj), 4);
    kinds.Int(Emitter("1", "生成乱数タイプ"_sj), 3);
    kinds.Floats(Emitter("1", "生成範囲"_sj), {1.0f, 2.0f, 3.0f});
    kinds.Int(Emitter("1", "方向タイプ"_sj), 5);
    kinds.Float(Emitter("1", "方向角度"_sj), 30.0f);
    kinds.Floats(Emitter("1", "速度"_sj), {2.0f, 1.0f});
    kinds.Floats(Emitter("1", "加速度"_sj), {-1.0f});
    kinds.Int(Emitter("1", "自由落下"_sj), 1);
    kinds.Float(Emitter("1", "質量"_sj), 2.0f);
    kinds.Float(Emitter("1", "空気抵抗係数"_sj), 0.5f);
    kinds.Floats(Emitter("1", "アルファフェードインフレーム"_sj), {5.0f});
    kinds.Int(Emitter("1", "ループコピー数"_sj), 2);
    kinds.Int(Emitter("1", "ゴールタイプ"_sj), 1);
    // The goal is an emitter listed later, and rock in turn takes spark as its target below, so
    // neither order of the two would let each name be resolved as soon as it is read.
    kinds.String(Emitter("1", "ゴールエミッタ名"_sj), "rock");
    kinds.Int(Emitter("1", "姿勢タイプ"_sj), 7);
    kinds.Keys(Emitter("1", "位置リスト"_sj), 5, {{0, 1, 0, 0, 0}, {40, 1, 4, 0, 0}});
    kinds.Int(Emitter("2", "種類"_sj), 1);
    kinds.String(Emitter("2", "エミッタ名"_sj), "rock");
    kinds.String(Emitter("2", "ポリゴン"_sj), "Rock");
    kinds.Int(Emitter("2", "生成後インスタンス独立"_sj), 1);
    kinds.Floats(Emitter("2", "寿命"_sj), {30.0f});
    kinds.Int(Emitter("2", "姿勢タイプ"_sj), 4);
    kinds.String(Emitter("2", "ターゲット名"_sj), "spark");
    kinds.Int(Emitter("2", "エミッタ連動タイプ"_sj), 3);
    kinds.Keys(Emitter("2", "回転リスト"_sj), 3, {{0, 2, 0, 0, 0}, {30, 0, 0, 180, 0}});
    kinds.Int(Emitter("3", "種類"_sj), 2);
    kinds.String(Emitter("3", "エミッタ名"_sj), "ref");
    kinds.String(Emitter("3", "参照エミッタ"_sj), "folder");
    kinds.Int(Emitter("3", "個数"_sj), 3);
    kinds.Int(Emitter("4", "種類"_sj), 2);
    kinds.String(Emitter("4", "エミッタ名"_sj), "loop");
    // loop refers to ref2, which refers back to loop; expanding one into the other would not end
    // without a limit.
    kinds.String(Emitter("4", "参照エミッタ"_sj), "ref2");
    kinds.Int(Emitter("5", "種類"_sj), 2);
    kinds.String(Emitter("5", "エミッタ名"_sj), "ref2");
    kinds.String(Emitter("5", "参照エミッタ"_sj), "loop");
    kinds.Int(Emitter("6", "種類"_sj), 3);
    kinds.String(Emitter("6", "参照ボーン"_sj), "hand");
    kinds.Int(Emitter("7", "種類"_sj), 4);
    kinds.Keys(Emitter("7", "位置リスト"_sj), 5, {{0, 0, 0, 1, -5}, {60, 0, 0, 1, 5}});
    kinds.Int(Emitter("8", "種類"_sj), 4);
    kinds.Int(Emitter("8", "姿勢タイプ"_sj), 4);
    kinds.String(Emitter("8", "ターゲット名"_sj), "rock");
    // These keys start at frame 30 and run to 90: they overlap those of emitter 7 between 30 and
    // 60 and go on past the loop end at 60.
    kinds.Keys(Emitter("8", "位置リスト"_sj), 5, {{30, 0, 1, 1, 1}, {90, 0, 2, 2, 2}});
    kinds.Int(Emitter("9", "種類"_sj), 0);
    kinds.String(Emitter("9", "テクスチャ"_sj), "Smoke");
    kinds.Int(Emitter("9", "表示フラグ"_sj), 0);
    // The first seed that cannot be written stops the chain, so those after it are not attempted
    // and the caller gets false.
    return fire.Write(folder, "fire") && empty.Write(folder, "empty") && broken.Write(folder, "broken") &&
           kinds.Write(folder, "kinds");
}
