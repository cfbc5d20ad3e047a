/*
 * Turns the definition tree of a particle effect into emitter records, and answers questions about
 * them: frame ranges, lookups and visibility through folders. MakeParticleEffect creates the
 * effect and has it read the tree; the effect appends one emitter per entry of the emitter list,
 * and each emitter fills itself through a CNodeReader, which supplies a default for whatever the
 * node lacks. Once all emitters are in, repeated numbers are replaced, because folder links find
 * their emitter by number. A completed read and each handing out of a writable emitter raise the
 * revision.
 */
#include "engine3d/effects/particle_effect.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "base/sjis_literal.h"
#include "base/string_util.h"

namespace lumboengine {

using namespace sjis::literals;

namespace {

// A value outside the 32-bit range becomes the nearest limit, so 2147483648 gives 2147483647; a
// bare cast would wrap it to a negative frame or number.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Typed reads from one emitter node. A missing key yields the caller's default, so the emitter's
// Read can assign its fields without testing for presence.
class CNodeReader {
public:
    explicit CNodeReader(IEXTreeReader* node) : tree_(node) {}

    int32_t Int(const char* key, int32_t defaultValue) const { return tree_.GetInt(key, defaultValue); }
    bool Flag(const char* key, bool defaultValue) const
    {
        // The data hold flags as integers, and any value other than 0 counts as true.
        return tree_.GetInt(key, defaultValue ? 1 : 0) != 0;
    }
    float Float(const char* key, float defaultValue) const { return tree_.GetFloat(key, defaultValue); }
    std::string String(const char* key) const { return tree_.GetString(key, ""); }

    // Elements 0 to count - 1 as floats; each missing element keeps what `out` held.
    void Floats(const char* key, float* out, int count) const
    {
        IEXArrayReader* array = tree_.GetArray(key);
        if (array == nullptr) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            // The present value is passed as its own default, so callers must set `out` before the
            // call or a short array leaves stale numbers in it.
            out[i] = array->GetFloat(i, out[i]);
        }
    }

    // Elements are start, start spread, end, end spread, animate. A missing end falls back to
    // `base`, not to the start: an array holding only 2.0 with base 1.0 gives a range that
    // animates from 2.0 to 1.0.
    SParticleRandomRange Range(const char* key, float base) const
    {
        SParticleRandomRange range{base, 0.0f, base, 0.0f, true};
        if (IEXArrayReader* array = tree_.GetArray(key)) {
            range.start = array->GetFloat(0, base);
            range.startSpread = array->GetFloat(1, 0.0f);
            range.end = array->GetFloat(2, base);
            range.endSpread = array->GetFloat(3, 0.0f);
            range.animate = array->GetInt(4, 1) != 0;
        }
        return range;
    }

    SParticleRandomValue Value(const char* key, float base = 0.0f) const
    {
        float values[2] = {base, 0.0f};
        Floats(key, values, 2);
        return {values[0], values[1]};
    }

    SBezierCurve Curve(const char* key) const
    {
        // Zeros stand for absent elements, so a missing key gives four zeros, which
        // SBezierCurve::IsSet reports as no curve.
        float values[4] = {};
        Floats(key, values, 4);
        SBezierCurve curve;
        curve.x1 = values[0];
        curve.y1 = values[1];
        curve.x2 = values[2];
        curve.y2 = values[3];
        return curve;
    }

    // Each row: frame and type as integers, then `count` floats from column 2 on.
    template <class Key, class Fill>
    std::vector<Key> Keys(const char* key, int count, Fill fill) const
    {
        // Rows keep the order of the table; nothing here sorts them by frame. `fill` copies the
        // floats into the key's own layout.
        std::vector<Key> keys;
        IEXTableReader* table = tree_.GetTable(key);
        if (table == nullptr) {
            return keys;
        }
        // A negative row count is taken as 0, since the cast to size_t would otherwise ask for an
        // enormous list.
        const int32_t rows = std::max(table->GetRowCount(), 0);
        keys.resize(static_cast<size_t>(rows));
        for (int32_t row = 0; row < rows; ++row) {
            Key& out = keys[static_cast<size_t>(row)];
            out.frame = table->GetInt(row, 0, 0);
            out.type = table->GetInt(row, 1, 0);
            // Room for five floats, the width of a position key, so `count` must not exceed 5. The
            // array is cleared for each row.
            float values[5] = {};
            for (int column = 0; column < count; ++column) {
                values[column] = table->GetFloat(row, 2 + column, 0.0f);
            }
            fill(out, values);
        }
        return keys;
    }

    std::vector<SParticleScalarKey> ScalarKeys(const char* key) const
    {
        return Keys<SParticleScalarKey>(key, 1,
                                        [](SParticleScalarKey& k, const float* v) { k.value = v[0]; });
    }

    std::vector<SParticleColorKey> ColourKeys(const char* key) const
    {
        return Keys<SParticleColorKey>(key, 3, [](SParticleColorKey& k, const float* v) {
            std::copy(v, v + 3, k.rgba);
            k.rgba[3] = 1.0f;
        });
    }

private:
    common::CEXTreeReader tree_;
};

}  // namespace

CParticleEmitter::CParticleEmitter() = default;

// Can be called again on a filled emitter: each field is reset or assigned, except `number`, which
// CParticleEffect::Read sets. Several defaults differ from those of a constructed record, such as
// count 1, blend type 1, shown true and parent folder -1.
void CParticleEmitter::Read(IEXTreeReader* node)
{
    const CNodeReader in(node);
    kind = in.Int("種類"_sj, 0);
    name = in.String("エミッタ名"_sj);
    moveType = in.Int("移動タイプ"_sj, 0);
    spawnPositionType = in.Int("生成位置タイプ"_sj, 0);
    // Cleared first because Floats leaves elements that the data lack as they were.
    std::fill(std::begin(spawnRange), std::end(spawnRange), 0.0f);
    in.Floats("生成範囲"_sj, spawnRange, 3);
    count = in.Int("個数"_sj, 1);
    spawnRandomType = in.Int("生成乱数タイプ"_sj, 0);
    lifetime[0] = 0;
    lifetime[1] = 0;
    // Read as integers rather than through Floats, because a float cannot hold every whole number
    // above 16777216.
    if (IEXArrayReader* array = common::CEXTreeReader(node).GetArray("寿命"_sj)) {
        lifetime[0] = array->GetInt(0, 0);
        lifetime[1] = array->GetInt(1, 0);
    }
    size = in.Range("サイズ"_sj, 1.0f);
    xSize = in.Range("Ｘサイズ"_sj, 1.0f);
    ySize = in.Range("Ｙサイズ"_sj, 1.0f);
    zSize = in.Range("Ｚサイズ"_sj, 1.0f);
    offsetX = in.Value("オフセットＸ"_sj);
    offsetY = in.Value("オフセットＹ"_sj);
    offsetZ = in.Value("オフセットＺ"_sj);
    directionType = in.Int("方向タイプ"_sj, 0);
    std::fill(std::begin(direction), std::end(direction), 0.0f);
    in.Floats("方向"_sj, direction, 3);
    directionAngle = in.Float("方向角度"_sj, 0.0f);
    directionAngleZScale = in.Float("方向角度Ｚスケール"_sj, 1.0f);
    goalType = in.Int("ゴールタイプ"_sj, 0);
    goalEmitterName = in.String("ゴールエミッタ名"_sj);
    goalInfluence = in.Float("ゴール影響率"_sj, 1.0f);
    attitudeType = in.Int("姿勢タイプ"_sj, 1);
    targetName = in.String("ターゲット名"_sj);
    emitterLinkType = in.Int("エミッタ連動タイプ"_sj, 0);
    speed = in.Value("速度"_sj);
    acceleration = in.Value("加速度"_sj);
    moveDistance = in.Value("移動距離"_sj);
    moveCurveExponent = in.Value("移動カーブ"_sj, 1.0f);
    moveCurve = in.Curve("移動曲線"_sj);
    freeFall = in.Flag("自由落下"_sj, false);
    mass = in.Float("質量"_sj, 0.0f);
    airResistance = in.Float("空気抵抗係数"_sj, 0.0f);
    xRotation = in.Range("Ｘ回転角度"_sj, 0.0f);
    yRotation = in.Range("Ｙ回転角度"_sj, 0.0f);
    zRotation = in.Range("Ｚ回転角度"_sj, 0.0f);
    xRotationCurve = in.Curve("Ｘ回転曲線"_sj);
    yRotationCurve = in.Curve("Ｙ回転曲線"_sj);
    zRotationCurve = in.Curve("Ｚ回転曲線"_sj);
    alphaFadeIn = in.Value("アルファフェードインフレーム"_sj);
    alphaFadeOut = in.Value("アルファフェードアウトフレーム"_sj);
    blendType = in.Int("ブレンドタイプ"_sj, 1);
    shadowDraw = in.Flag("影の描画"_sj, false);
    shadowCast = in.Flag("影の生成"_sj, false);
    texture = in.String("テクスチャ"_sj);
    polygon = in.String("ポリゴン"_sj);
    motion = in.String("モーション"_sj);
    referenceBone = in.String("参照ボーン"_sj);
    referenceEmitter = in.String("参照エミッタ"_sj);
    // The switches start off in a new record, and a list whose switch is off evaluates as empty,
    // so without this the keys read below would have no effect.
    std::fill(std::begin(listSwitches), std::end(listSwitches), true);

    softFogEdge = in.Flag("ソフトフォグエッジ"_sj, true);
    loopCopyCount = in.Int("ループコピー数"_sj, 0);
    independentAfterSpawn = in.Flag("生成後インスタンス独立"_sj, false);
    randomSeed = in.Int("乱数の種"_sj, 0);
    shown = in.Flag("表示フラグ"_sj, true);
    parentFolder = in.Int("ParentFolderUID", -1);

    positionList = in.Keys<SParticlePositionKey>(
        "位置リスト"_sj, 5, [](SParticlePositionKey& k, const float* v) { std::copy(v, v + 5, k.values); });
    sizeList = in.ScalarKeys("サイズリスト"_sj);
    xSizeList = in.ScalarKeys("Ｘサイズリスト"_sj);
    ySizeList = in.ScalarKeys("Ｙサイズリスト"_sj);
    zSizeList = in.ScalarKeys("Ｚサイズリスト"_sj);
    rotationList = in.Keys<SParticleRotationKey>(
        "回転リスト"_sj, 3, [](SParticleRotationKey& k, const float* v) { std::copy(v, v + 3, k.angles); });
    alphaList = in.ScalarKeys("アルファリスト"_sj);
    multiplyColourList = in.ColourKeys("乗算カラーリスト"_sj);
    addColourList = in.ColourKeys("加算カラーリスト"_sj);
    particleMultiplyColourList = in.ColourKeys("パーティクル乗算カラーリスト"_sj);
    particleAddColourList = in.ColourKeys("パーティクル加算カラーリスト"_sj);

    showEmitter = false;
    showParticles = false;
}

void CParticleEmitter::SetListSwitch(int list, bool on)
{
    // The index comes from the caller; without the check a bad one would write outside the array.
    if (list >= 0 && list < kParticleListCount) {
        listSwitches[list] = on;
    }
}

int32_t CParticleEmitter::GetFirstKeyFrame() const
{
    // The front row as stored, which is the earliest frame only if the data list their keys in
    // frame order.
    return positionList.empty() ? 0 : positionList.front().frame;
}

int32_t CParticleEmitter::GetLastKeyFrame() const
{
    return positionList.empty() ? 0 : positionList.back().frame;
}

std::pair<int32_t, int32_t> CParticleEmitter::GetFrameRange() const
{
    // In 64 bits: key frames and lifetimes come from data and may lie anywhere in the 32-bit range.
    const int64_t first = GetFirstKeyFrame();
    const int64_t last = GetLastKeyFrame();
    // The longest life: the base plus half the spread, as the spread lies evenly around the base.
    // Lifetime 30 with spread 21 gives 30 + 10 = 40, the half being cut to a whole frame.
    const int64_t life = static_cast<int64_t>(lifetime[0]) + lifetime[1] / 2;
    int64_t end = 0;
    // With keys at 10 and 40 and a life of 40, no particles end at 40, the last key. A single
    // particle is counted from the first key and ends at max(10 + 40, 40) = 50. With more, one may
    // still start at the last key, so the end is 40 + 40 = 80.
    if (count <= 0) {
        end = std::max(first, last);
    } else if (count == 1) {
        end = std::max(first + life, last);
    } else {
        end = last + life;
    }
    return {static_cast<int32_t>(first), ClampToInt32(end)};
}

CParticleEffect::CParticleEffect(std::string name) : name_(std::move(name)) {}

bool CParticleEffect::Read(IEXTreeReader* tree)
{
    // The old sound goes with the old definition, so SetSound must come after Read or its sound is
    // lost.
    sound_.Reset();
    emitters_.clear();
    const common::CEXTreeReader in(tree);
    loopStart_ = in.GetInt("ループ開始フレーム"_sj, -1);
    loopEnd_ = in.GetInt("ループ終了フレーム"_sj, -1);
    if (IEXTreeReader* list = in.FindEntry("エミッタリスト"_sj)) {
        const common::CEXTreeReader nodes(list);
        const int32_t count = list->GetEmptyEntryCount();
        for (int32_t i = 0; i < count; ++i) {
            const std::string name = nodes.GetEmptyEntryName(i);
            int32_t number = 0;
            if (!common::IsDecimalInteger(name, number)) {
                // Leaves before the twins are renumbered and before the revision rises, so the
                // effect holds only part of its definition; MakeParticleEffect discards it in this
                // case.
                return false;
            }
            // The reference holds only until the next emplace_back, which may move the emitters.
            CParticleEmitter& emitter = emitters_.emplace_back();
            emitter.number = number;
            emitter.Read(list->FindEntry(name.c_str()));
        }
    }
    // Later twins of a number get fresh numbers, the twins of the first emitter's
    // number first, then those of the next emitter's, and so on. A fresh number is
    // above every number there is, so it never matches another.
    std::unordered_map<int32_t, std::vector<size_t>> twins;
    // Indexes are added in list order, so the front of each group is the first emitter with that
    // number. It keeps the number, and folder links to it still lead there.
    for (size_t i = 0; i < emitters_.size(); ++i) {
        twins[emitters_[i].number].push_back(i);
    }
    // Taken after all emitters are in, so that it lies above the numbers of later ones too.
    // Numbers 3, 5, 3, 5, 3 start at 6 and become 3, 5, 6, 8, 7.
    int32_t fresh = GetNewEmitterNumber();
    for (size_t i = 0; i < emitters_.size(); ++i) {
        const std::vector<size_t>& group = twins[emitters_[i].number];
        // Only the first emitter of a group does the work. The groups keep the numbers as read, so
        // looking up an emitter that already has a fresh number normally adds an empty group,
        // which is skipped here.
        if (group.size() < 2 || group.front() != i) {
            continue;
        }
        for (size_t k = 1; k < group.size(); ++k) {
            emitters_[group[k]].number = fresh;
            fresh = fresh < std::numeric_limits<int32_t>::max() ? fresh + 1 : fresh;
        }
    }
    ++revision_;
    return true;
}

const CParticleEmitter* CParticleEffect::GetEmitter(int index) const
{
    return index >= 0 && index < GetEmitterCount() ? &emitters_[static_cast<size_t>(index)] : nullptr;
}

// The revision rises when the pointer is handed out, whether or not anything is changed, and later
// changes through a kept pointer do not raise it again. The pointer ends with the next Read, which
// clears the emitters.
CParticleEmitter* CParticleEffect::GetWritableEmitter(int index)
{
    if (index < 0 || index >= GetEmitterCount()) {
        return nullptr;
    }
    ++revision_;
    return &emitters_[static_cast<size_t>(index)];
}

int CParticleEffect::FindEmitter(const std::string& name) const
{
    for (size_t i = 0; i < emitters_.size(); ++i) {
        if (emitters_[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CParticleEffect::FindEmitterByNumber(int32_t number) const
{
    for (size_t i = 0; i < emitters_.size(); ++i) {
        if (emitters_[i].number == number) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int32_t CParticleEffect::GetNewEmitterNumber() const
{
    // Starting at 0 keeps the result at 1 or more even if the numbers are all negative: -5 alone
    // gives 1, -5 and 3 give 4. The 64-bit type lets the addition below pass the 32-bit limit
    // without overflow.
    int64_t largest = 0;
    for (const CParticleEmitter& emitter : emitters_) {
        largest = std::max<int64_t>(largest, emitter.number);
    }
    // Saturates: past the largest number there is no fresh one to give.
    return ClampToInt32(largest + 1);
}

// Climbs from the emitter to its folder by number, then to that folder's folder. One hidden link
// hides everything below it, and an index outside the effect answers false.
bool CParticleEffect::IsEmitterShown(int index) const
{
    // A chain without a loop visits each emitter at most once.
    for (int visits = 0; visits < GetEmitterCount(); ++visits) {
        const CParticleEmitter* emitter = GetEmitter(index);
        if (emitter == nullptr || !emitter->shown) {
            return false;
        }
        if (emitter->parentFolder == -1) {
            return true;
        }
        index = FindEmitterByNumber(emitter->parentFolder);
        // A parent number that no emitter has ends the climb as if at the top level, so a dangling
        // link does not hide the emitter.
        if (index < 0) {
            return true;
        }
    }
    // Reached when the parents form a loop, or at once when the effect has no emitters.
    return false;
}

std::pair<int32_t, int32_t> CParticleEffect::GetFrameRange() const
{
    if (emitters_.empty()) {
        return {0, 0};
    }
    // Starts from a real range instead of (0, 0), which would pull the start to 0: ranges (10, 50)
    // and (20, 80) give (10, 80).
    std::pair<int32_t, int32_t> range = emitters_.front().GetFrameRange();
    for (const CParticleEmitter& emitter : emitters_) {
        const auto [first, last] = emitter.GetFrameRange();
        range.first = std::min(range.first, first);
        range.second = std::max(range.second, last);
    }
    return range;
}

std::shared_ptr<CParticleEffect> MakeParticleEffect(const std::string& name, IEXTreeReader* definition)
{
    auto effect = std::make_shared<CParticleEffect>(name);
    // Without a definition the read is skipped and the effect stays valid but empty, at revision
    // 0; null is kept for a definition that fails to read.
    if (definition != nullptr && !effect->Read(definition)) {
        return nullptr;
    }
    return effect;
}

}  // namespace lumboengine
