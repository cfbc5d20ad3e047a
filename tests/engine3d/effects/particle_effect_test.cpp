// Reading particle effect definitions: every key and its default, emitter numbers and their twins, frame
// ranges, and which emitters are shown through their folders.
#include "engine3d/effects/particle_effect.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/memory.h"
#include "effect_text.h"

namespace lumboengine {
namespace {

using effecttest::CEffectText;
using effecttest::EmitterKey;
using effecttest::SRow;
using namespace sjis::literals;

// Lists the emitters' numbers by index, so a test can check both the order of reading and any
// renumbering in one comparison.
std::vector<int32_t> Numbers(const CParticleEffect& effect)
{
    std::vector<int32_t> numbers;
    for (int i = 0; i < effect.GetEmitterCount(); ++i) {
        numbers.push_back(effect.GetEmitter(i)->number);
    }
    return numbers;
}

// Compares exactly, without a tolerance, because the values are expected to come through reading
// unchanged. The checks are not fatal, so one call reports every differing field under the name in
// what.
void ExpectRange(const SParticleRandomRange& range, float start, float startSpread, float end,
                 float endSpread, bool animate, const char* what)
{
    EXPECT_EQ(range.start, start) << what;
    EXPECT_EQ(range.startSpread, startSpread) << what;
    EXPECT_EQ(range.end, end) << what;
    EXPECT_EQ(range.endSpread, endSpread) << what;
    EXPECT_EQ(range.animate, animate) << what;
}

TEST(EffectDefinition, MissingKeysTakeTheirDefaults)
{
    CEffectText text;
    // One key is enough to make the emitter exist; every other field must then come from its
    // default. A text without emitter keys gives an effect with no emitters at all.
    text.Int(EmitterKey("0", "種類"_sj), 0);
    CParticleEffect effect("Effect\\Fire");
    ASSERT_TRUE(effect.Read(text.Load()));
    EXPECT_EQ(effect.GetName(), "Effect\\Fire");
    EXPECT_EQ(effect.GetLoopStartFrame(), -1);
    EXPECT_EQ(effect.GetLoopEndFrame(), -1);
    ASSERT_EQ(effect.GetEmitterCount(), 1);
    const CParticleEmitter& e = *effect.GetEmitter(0);
    EXPECT_EQ(e.number, 0);
    EXPECT_EQ(e.count, 1);
    EXPECT_EQ(e.attitudeType, 1);
    EXPECT_EQ(e.blendType, 1);
    EXPECT_EQ(e.directionAngleZScale, 1.0f);
    EXPECT_EQ(e.goalInfluence, 1.0f);
    EXPECT_EQ(e.parentFolder, -1);
    EXPECT_TRUE(e.shown);
    EXPECT_TRUE(e.softFogEdge);
    EXPECT_FALSE(e.freeFall);
    EXPECT_FALSE(e.showEmitter);
    EXPECT_FALSE(e.showParticles);
    EXPECT_EQ(e.lifetime[0], 0);
    EXPECT_EQ(e.lifetime[1], 0);
    ExpectRange(e.size, 1.0f, 0.0f, 1.0f, 0.0f, true, "size");
    ExpectRange(e.zSize, 1.0f, 0.0f, 1.0f, 0.0f, true, "Z size");
    ExpectRange(e.yRotation, 0.0f, 0.0f, 0.0f, 0.0f, true, "Y rotation");
    EXPECT_EQ(e.moveCurveExponent.base, 1.0f);
    EXPECT_EQ(e.moveCurveExponent.spread, 0.0f);
    EXPECT_FALSE(e.moveCurve.IsSet());
    EXPECT_EQ(e.moveCurve.Apply(0.25f), 0.25f) << "no curve is the straight line";
    // The lists are switched on by default although none has keys yet.
    for (int list = 0; list < kParticleListCount; ++list) {
        EXPECT_TRUE(e.IsListOn(list)) << list;
    }
    EXPECT_TRUE(e.positionList.empty());
    EXPECT_EQ(e.name, "");
    // An effect starts at revision 0 and a successful read adds one.
    EXPECT_EQ(effect.GetRevision(), 1);
}

TEST(EffectDefinition, GivenKeysAreReadByTheirKinds)
{
    CEffectText text;
    text.Int("ループ開始フレーム"_sj, 10);
    text.Int("ループ終了フレーム"_sj, 70);
    const std::string e = CEffectText::Emitter("7");
    text.Int(e + "種類"_sj, 1);
    text.String(e + "エミッタ名"_sj, "炎"_sj);
    text.Int(e + "個数"_sj, 12);
    text.Floats(e + "生成範囲"_sj, {1.0f, 2.0f});
    // Fractions are cut towards zero: 30.7 becomes 30 and -3.9 becomes -3, where rounding down
    // would give -4.
    text.Floats(e + "寿命"_sj, {30.7f, -3.9f});
    // Two of the five elements are given, so the end, its spread and the animate flag must keep
    // their defaults of 1, 0 and true.
    text.Floats(e + "サイズ"_sj, {2.0f, 0.5f});
    // The fifth element is the animate flag; 0 turns off what is on by default.
    text.Floats(e + "Ｘ回転角度"_sj, {10.0f, 1.0f, 20.0f, 2.0f, 0.0f});
    text.Floats(e + "速度"_sj, {4.0f});
    text.Floats(e + "移動カーブ"_sj, {3.0f, 0.5f});
    text.Floats(e + "移動曲線"_sj, {0.25f, 0.1f, 0.25f, 1.0f});
    text.Float(e + "方向角度"_sj, 45.0f);
    // A flag is set by a nonzero value, not just by 1.
    text.Int(e + "自由落下"_sj, 7);
    text.Int(e + "表示フラグ"_sj, 0);
    text.Int(e + "ParentFolderUID", 3);
    text.Int(e + "ソフトフォグエッジ"_sj, 0);
    text.String(e + "テクスチャ"_sj, "Spark.png");
    // Each row holds a frame, a type and then as many values as the width given before the rows,
    // here 5.
    text.Keys(e + "位置リスト"_sj, 5, {{0, 1, {1, 2, 3, 4, 5}}, {10, 0, {6, 7, 8, 9, 10}}});
    text.Keys(e + "乗算カラーリスト"_sj, 3, {{5, 2, {0.5f, 0.25f, 0.125f}}});
    text.Keys(e + "アルファリスト"_sj, 1, {{0, 1, {0.5f}}, {20, 1, {1.0f}}});
    CParticleEffect effect("fx");
    ASSERT_TRUE(effect.Read(text.Load()));
    EXPECT_EQ(effect.GetLoopStartFrame(), 10);
    EXPECT_EQ(effect.GetLoopEndFrame(), 70);
    ASSERT_EQ(effect.GetEmitterCount(), 1);
    const CParticleEmitter& m = *effect.GetEmitter(0);
    EXPECT_EQ(m.number, 7);
    EXPECT_EQ(m.kind, kEmitterModel);
    EXPECT_EQ(m.name, "炎"_sj);
    EXPECT_EQ(m.count, 12);
    EXPECT_EQ(m.spawnRange[0], 1.0f);
    EXPECT_EQ(m.spawnRange[1], 2.0f);
    EXPECT_EQ(m.spawnRange[2], 0.0f) << "a missing element keeps its default";
    EXPECT_EQ(m.lifetime[0], 30) << "float lifetimes are read as integers";
    EXPECT_EQ(m.lifetime[1], -3);
    ExpectRange(m.size, 2.0f, 0.5f, 1.0f, 0.0f, true, "size given in part");
    ExpectRange(m.xRotation, 10.0f, 1.0f, 20.0f, 2.0f, false, "X rotation with animate off");
    EXPECT_EQ(m.speed.base, 4.0f);
    EXPECT_EQ(m.speed.spread, 0.0f);
    EXPECT_EQ(m.moveCurveExponent.base, 3.0f);
    EXPECT_EQ(m.moveCurveExponent.spread, 0.5f);
    EXPECT_TRUE(m.moveCurve.IsSet());
    EXPECT_EQ(m.moveCurve.x2, 0.25f);
    EXPECT_EQ(m.moveCurve.Apply(1.0f), 1.0f);
    EXPECT_EQ(m.directionAngle, 45.0f);
    EXPECT_TRUE(m.freeFall);
    EXPECT_FALSE(m.shown);
    EXPECT_EQ(m.parentFolder, 3);
    EXPECT_FALSE(m.softFogEdge);
    EXPECT_EQ(m.texture, "Spark.png");
    ASSERT_EQ(m.positionList.size(), 2u);
    EXPECT_EQ(m.positionList[1].frame, 10);
    EXPECT_EQ(m.positionList[0].type, 1);
    EXPECT_EQ(m.positionList[1].values[4], 10.0f);
    ASSERT_EQ(m.multiplyColourList.size(), 1u);
    EXPECT_EQ(m.multiplyColourList[0].type, 2);
    EXPECT_EQ(m.multiplyColourList[0].rgba[2], 0.125f);
    EXPECT_EQ(m.multiplyColourList[0].rgba[3], 1.0f) << "colour keys are opaque";
    EXPECT_EQ(m.alphaList.size(), 2u);
    EXPECT_EQ(m.GetFirstKeyFrame(), 0);
    // The alpha list has a key at frame 20, yet the last key frame is the position list's 10, so
    // alpha keys do not lengthen the range.
    EXPECT_EQ(m.GetLastKeyFrame(), 10);
}

// The first emitter with a number keeps it, and a later twin gets one more than the largest number
// so far. For 3, 3, 3 the twins become 4 and then 5. Leading digits make the number and the
// letters after them are ignored, which is how differently named nodes become twins.
TEST(EffectDefinition, TwinNumbersAreGivenFreshOnes)
{
    struct Case {
        const char* what;
        std::vector<std::string> nodes;
        std::vector<int32_t> numbers;
    };
    // In the third case the largest number is 5, so the second 3 gets 6 and then the second 5 gets
    // 7. In the fourth the largest is counted from 0, so the twin of -4 gets 1. At INT_MAX there
    // is no higher number and the twins stay equal.
    const Case cases[] = {
        {"three threes", {"3", "3a", "3b"}, {3, 4, 5}},
        {"digits then letters", {"12abc", "5"}, {12, 5}},
        // In the reader's order 3, 5, 5, 3: the twin of the first number is renumbered before that of the
        // second.
        {"twins of the first number first", {"+3", "+5", "05", "3"}, {3, 5, 7, 6}},
        {"negative numbers count from 0", {"-4", "-4x"}, {-4, 1}},
        {"no fresh number past the largest", {"2147483647", "2147483647x"}, {INT_MAX, INT_MAX}},
    };
    for (const Case& c : cases) {
        CEffectText text;
        for (const std::string& node : c.nodes) {
            text.Int(EmitterKey(node, "種類"_sj), 0);
        }
        CParticleEffect effect("fx");
        ASSERT_TRUE(effect.Read(text.Load())) << c.what;
        EXPECT_EQ(Numbers(effect), c.numbers) << c.what;
    }
}

// Nodes are read in name order, so "1" and "1a" are already in the effect when "x" fails.
// Renumbering comes after the whole list, which is why both still have number 1. A failed read
// keeps what it had read but does not raise the revision.
TEST(EffectDefinition, ANodeNameWithoutANumberEndsTheRead)
{
    CEffectText text;
    text.Int("ループ開始フレーム"_sj, 4);
    for (const char* node : {"1", "1a", "x"}) {
        text.Int(EmitterKey(node, "種類"_sj), 0);
    }
    CParticleEffect effect("fx");
    auto* sound = new common::CIMemory();
    effect.SetSound(common::CInterfacePtr<IMemory>(sound));
    EXPECT_FALSE(effect.Read(text.Load()));
    EXPECT_EQ(effect.GetSound(), nullptr) << "the sound goes with every read";
    EXPECT_EQ(effect.GetLoopStartFrame(), 4);
    EXPECT_EQ(Numbers(effect), (std::vector<int32_t>{1, 1})) << "read before the failure, not renumbered";
    EXPECT_EQ(effect.GetRevision(), 0);

    // The factory function turns a failed read into null, whereas null input is no failure: it
    // yields an empty effect whose revision stays 0.
    EXPECT_EQ(MakeParticleEffect("fx", text.Load()), nullptr) << "the resource manager gets no effect";
    const auto made = MakeParticleEffect("fx\\none", nullptr);
    ASSERT_NE(made, nullptr) << "without an entry the effect is made empty";
    EXPECT_EQ(made->GetEmitterCount(), 0);
    EXPECT_EQ(made->GetRevision(), 0);
}

TEST(EffectDefinition, ReadingAgainReplacesTheEmitters)
{
    CEffectText first;
    first.Int(EmitterKey("1", "種類"_sj), 0);
    first.Int(EmitterKey("2", "種類"_sj), 0);
    CEffectText second;
    // The second text has a loop key but no emitters, so anything left from the first read would
    // show in the counts below.
    second.Int("ループ終了フレーム"_sj, 9);
    CParticleEffect effect("fx");
    ASSERT_TRUE(effect.Read(first.Load()));
    EXPECT_EQ(effect.GetEmitterCount(), 2);
    // A new number is one past the largest in use: 3 after emitters 1 and 2, and 1 once there are
    // none.
    EXPECT_EQ(effect.GetNewEmitterNumber(), 3);
    ASSERT_TRUE(effect.Read(second.Load())) << "no emitter list is an effect without emitters";
    EXPECT_EQ(effect.GetEmitterCount(), 0);
    EXPECT_EQ(effect.GetLoopEndFrame(), 9);
    EXPECT_EQ(effect.GetRevision(), 2);
    EXPECT_EQ(effect.GetNewEmitterNumber(), 1);
    EXPECT_EQ(effect.GetFrameRange(), (std::pair<int32_t, int32_t>(0, 0)));
    EXPECT_EQ(effect.GetEmitter(0), nullptr);
    // An index out of range returns null and leaves the revision alone; a valid index would raise
    // it, as the next test shows.
    EXPECT_EQ(effect.GetWritableEmitter(-1), nullptr);
    EXPECT_EQ(effect.GetRevision(), 2) << "no emitter handed out";
}

TEST(EffectDefinition, EmittersAreFoundByNameAndNumber)
{
    CEffectText text;
    text.String(EmitterKey("4", "エミッタ名"_sj), "spark");
    text.String(EmitterKey("8", "エミッタ名"_sj), "spark");
    text.String(EmitterKey("9", "エミッタ名"_sj), "spark2");
    CParticleEffect effect("fx");
    ASSERT_TRUE(effect.Read(text.Load()));
    // Names are looked up to an index, not to the emitter's number: the first "spark" has number 4
    // but index 0. The search by number likewise returns an index, and both give -1 when nothing
    // matches.
    EXPECT_EQ(effect.FindEmitter("spark"), 0) << "the first of that name";
    EXPECT_EQ(effect.FindEmitter("spark2"), 2);
    EXPECT_EQ(effect.FindEmitter("spar"), -1) << "the whole name";
    EXPECT_EQ(effect.FindEmitterByNumber(8), 1);
    EXPECT_EQ(effect.FindEmitterByNumber(5), -1);
    EXPECT_EQ(effect.GetNewEmitterNumber(), 10);
    EXPECT_EQ(effect.GetEmitter(3), nullptr);

    CParticleEmitter* writable = effect.GetWritableEmitter(1);
    ASSERT_NE(writable, nullptr);
    EXPECT_EQ(effect.GetRevision(), 2) << "a writable emitter marks the effect changed";
    writable->SetListSwitch(kListAlpha, false);
    // kParticleListCount is one past the last list and -1 is before the first. Both calls must be
    // ignored, so the loop below finds the alpha list alone switched off.
    writable->SetListSwitch(kParticleListCount, false);
    writable->SetListSwitch(-1, false);
    for (int list = 0; list < kParticleListCount; ++list) {
        EXPECT_EQ(writable->IsListOn(list), list != kListAlpha) << list;
    }
}

// The first frame is the first key, or 0 without keys. Lifetime plus half the spread is added to
// the last key when there are many particles, but to the first key when there is one, and then the
// last key still counts if it is later. Without particles the keys alone decide.
TEST(EffectDefinition, FrameRangesFollowKeysCountAndLifetime)
{
    struct Case {
        const char* what;
        int count;
        std::vector<int> keyFrames;
        int life, spread;
        int32_t first, last;
    };
    // Worked through: 0 + 30 + 10 / 2 = 35; 70 + 20 = 90; -3 / 2 is -1 in integers, so 10 - 1 = 9;
    // one particle over keys 0 to 100 ends at 0 + 10 = 10, so 100 stands. INT_MAX - 5 + 100 would
    // overflow and is held at INT_MAX.
    const Case cases[] = {
        {"one particle, no keys", 1, {}, 30, 10, 0, 35},
        {"many, keys 10 and 70", 5, {10, 70}, 20, 0, 10, 90},
        {"none", 0, {10, 70}, 20, 0, 10, 70},
        {"spread -3 halves towards zero", 1, {}, 10, -3, 0, 9},
        {"one particle inside the keys", 1, {0, 100}, 10, 0, 0, 100},
        {"frames past the 32-bit range are held at its end", 2, {0, INT_MAX - 5}, 100, 0, 0, INT_MAX},
        {"and at its start", 2, {INT_MIN, INT_MIN + 5}, -100, 0, INT_MIN, INT_MIN},
    };
    for (const Case& c : cases) {
        CEffectText text;
        const std::string e = CEffectText::Emitter("1");
        text.Int(e + "個数"_sj, c.count);
        text.Ints(e + "寿命"_sj, {c.life, c.spread});
        std::vector<SRow> rows;
        for (int frame : c.keyFrames) {
            rows.push_back({frame, 1, {}});
        }
        // Without keys the list is left out of the text altogether, so the first case tests a
        // missing list rather than an empty one.
        if (!rows.empty()) {
            text.Keys(e + "位置リスト"_sj, 5, rows);
        }
        CParticleEffect effect("fx");
        ASSERT_TRUE(effect.Read(text.Load())) << c.what;
        EXPECT_EQ(effect.GetEmitter(0)->GetFrameRange(), (std::pair<int32_t, int32_t>(c.first, c.last)))
            << c.what;
    }

    // The effect spans its emitters.
    CEffectText text;
    // Emitter 1 has no particles and spans its keys, 20 to 40. Emitter 2 has the default single
    // particle, born at -5 and living 50 frames, so it spans -5 to 45. The union is -5 to 45.
    text.Keys(CEffectText::Emitter("1") + "位置リスト"_sj, 5, {{20, 1, {}}, {40, 1, {}}});
    text.Int(EmitterKey("1", "個数"_sj), 0);
    text.Keys(CEffectText::Emitter("2") + "位置リスト"_sj, 5, {{-5, 1, {}}, {10, 1, {}}});
    text.Ints(EmitterKey("2", "寿命"_sj), {50, 0});
    CParticleEffect effect("fx");
    ASSERT_TRUE(effect.Read(text.Load()));
    EXPECT_EQ(effect.GetFrameRange(), (std::pair<int32_t, int32_t>(-5, 45)));
}

TEST(EffectDefinition, AnEmitterIsShownWhenEveryFolderAboveItIs)
{
    // The parent is the number of another emitter, not its index, and -1 means top level.
    // Single-digit numbers keep text order equal to table order; a node "10" would be read between
    // "1" and "2".
    struct SNode {
        const char* number;
        int parent;
        bool shown;
    };
    // Node names sort in this order, so their indexes are their places here.
    const SNode nodes[] = {
        {"1", -1, true},   // 0: top level
        {"2", 1, true},    // 1: in a shown folder
        {"3", 4, true},    // 2: in a hidden folder
        {"4", -1, false},  // 3: the hidden folder
        {"5", 99, true},   // 4: its folder is missing
        {"6", 7, true},    // 5: two folders naming each other
        {"7", 6, true},    // 6
        {"8", 8, true},    // 7: its own folder
        {"9", 2, true},    // 8: two levels down
    };
    CEffectText text;
    for (const SNode& node : nodes) {
        text.Int(EmitterKey(node.number, "ParentFolderUID"), node.parent);
        text.Int(EmitterKey(node.number, "表示フラグ"_sj), node.shown ? 1 : 0);
    }
    CParticleEffect effect("fx");
    ASSERT_TRUE(effect.Read(text.Load()));
    // One entry per node in the table above. A missing folder counts as top level, so emitter 5 is
    // shown. Chains that never reach the top, such as 6 to 7 to 6 or 8 to itself, count as hidden,
    // and the walk up the folders must end for them too.
    const bool expected[] = {true, true, false, false, true, false, false, false, true};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(effect.IsEmitterShown(i), expected[i]) << "emitter " << nodes[i].number;
    }
    // Indexes just outside the nine emitters are answered with false.
    EXPECT_FALSE(effect.IsEmitterShown(-1));
    EXPECT_FALSE(effect.IsEmitterShown(9));
}

}  // namespace
}  // namespace lumboengine
