// Reads every tree of a definition text as a particle effect and asks each
// emitter for its keys over frames going forward, going back, far away and not
// numbers at all, as the effect's views do frame by frame.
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
#include "seed_writer.h"

using namespace sjis::literals;

namespace {

// Frames a view may meet: its range forward and back, then the extremes.
std::vector<float> FramesOf(const lumboengine::CParticleEffect& effect)
{
    const auto [first, last] = effect.GetFrameRange();
    std::vector<float> frames;
    const double step = (static_cast<double>(last) - first) / 16.0 + 1.0;
    for (int i = -1; i <= 17; ++i) {
        frames.push_back(static_cast<float>(first + step * i));
    }
    for (int i = 17; i >= -1; i -= 3) {
        frames.push_back(static_cast<float>(first + step * i) + 0.5f);
    }
    for (float frame : {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), 0.0f}) {
        frames.push_back(frame);
    }
    return frames;
}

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
    sum += emitter.moveCurve.Apply(std::fmod(std::fabs(frame), 1.0f));
    return sum;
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
    volatile float sink = 0.0f;
    for (const std::string& name : names) {
        lumboengine::CParticleEffect effect(name);
        effect.Read(set.FindTreeNode(name.c_str()));
        const std::vector<float> frames = FramesOf(effect);
        const int count = effect.GetEmitterCount();
        for (int i = 0; i < count; ++i) {
            const lumboengine::CParticleEmitter& emitter = *effect.GetEmitter(i);
            sink = sink + (effect.IsEmitterShown(i) ? 1.0f : 0.0f);
            sink = sink + static_cast<float>(effect.FindEmitter(emitter.name) +
                                             effect.FindEmitterByNumber(emitter.parentFolder));
            for (float frame : frames) {
                sink = sink + Sink(emitter, frame);
            }
        }
        sink = sink + static_cast<float>(effect.GetNewEmitterNumber());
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
                set_.AppendTableFloat(full, static_cast<size_t>(c) + 2 < row.size() ? row[c + 2] : 0.0f);
            }
        }
    }

    bool Write(const char* folder, const char* file) const
    {
        std::string problem;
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
    fire.Keys(Emitter("2", "位置リスト"_sj), 5, {{0, 1, 0, 0, 0, 1, 30}, {30, 2, 1, 2, 3}, {60, 0, 4, 5, 6}});
    fire.Keys(Emitter("2", "回転リスト"_sj), 3, {{0, 1, 90}, {20, 2, 0, 90}, {40, 0, 0, 0, 90}});
    fire.Keys(Emitter("2", "サイズリスト"_sj), 1, {{0, 1, 0.5f}, {30, 1, 2.0f}});
    fire.Keys(Emitter("2", "アルファリスト"_sj), 1, {{0, 1, 1.0f}, {60, 1, 0.0f}});
    fire.Keys(Emitter("2", "乗算カラーリスト"_sj), 3, {{0, 1, 1, 0.5f, 0}, {60, 1, 1, 0, 0}});
    fire.Keys(Emitter("2", "パーティクル加算カラーリスト"_sj), 3, {{0, 2, 0.1f, 0.1f, 0.1f}});
    fire.Int(Emitter("2a", "移動タイプ"_sj), 1);
    fire.Keys(Emitter("2a", "位置リスト"_sj), 5,
              {{0, 1, 0}, {10, 0, 10}, {20, 0, 40}, {30, 0, 90}, {40, 0, 200}, {50, 1, 0}, {60, 0, 1}});
    fire.Keys(Emitter("2a", "回転リスト"_sj), 3, {{0, 1, 0}, {10, 0, 45}, {20, 0, 90}});
    fire.Int(Emitter("3", "ParentFolderUID"), 4);
    fire.Int(Emitter("4", "ParentFolderUID"), 3);
    fire.Int(Emitter("4", "種類"_sj), 6);
    // An effect without emitters, and one whose list stops at a node without a number.
    CSeed empty("empty");
    empty.Int("ループ開始フレーム"_sj, -1);
    CSeed broken("broken");
    broken.Int(Emitter("1", "種類"_sj), 0);
    broken.Int(Emitter("name", "種類"_sj), 0);
    return fire.Write(folder, "fire") && empty.Write(folder, "empty") && broken.Write(folder, "broken");
}
