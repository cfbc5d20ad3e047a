/*
 * Loads named motions from the definitions tree and plays them on parts. Loading turns each table
 * row into one frame record; playing turns a time and a rate into a frame position, picks one
 * frame or blends two neighbours, and writes the result over the part's model. The manager holds
 * the motions by name, and the free functions reach it through the activity engine extension,
 * treating a missing extension like an unknown name. Motions have to be loaded before they are
 * played, or the lookups find nothing.
 */
#include "parts/animation/parts_motion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/main_ex_file.h"
#include "parts/animation/activity_engine.h"
#include "parts/animation/saturating_truncate.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"

namespace partsengine {

namespace {

constexpr auto& kMotionTree = "Ｅ＿パーツモーション"_sj;
constexpr auto& kLoadFailed = "【パーツモーション】読み込みに失敗しました "_sj;
constexpr auto& kNegativeFrame = "【パーツモーション】０フレーム以下の指定データがあります\n"_sj;
constexpr auto& kFramesNotConsecutive =
    "【パーツモーション】フレーム指定が不正です。フレームは１ずつ増やしてください。\n"_sj;
constexpr size_t kMotionInitialBuckets = 8;

float BlendFloat(float a, float b, float f)
{
    return (b - a) * f + a;
}

// Both operands become floats before the subtraction, so values far apart cannot overflow int32.
// From 0 to 255 at 0.5 the result is 127, and from 0 to -5 at 0.5 it is -2.
int32_t BlendInt(int32_t a, int32_t b, float f)
{
    const float fa = static_cast<float>(a);
    return SaturatingTruncate((static_cast<float>(b) - fa) * f + fa);
}

// The field's present value goes in as the fallback argument, so the defaults of a new
// SPartsMotionFrame stand where the table has no such column.
void ReadFloat(IEXTableReader* table, int32_t row, const char* key, float& field)
{
    const int32_t column = table->GetColumnIndex(key);
    if (column >= 0) {
        field = table->GetFloat(row, column, field);
    }
}

void ReadInt(IEXTableReader* table, int32_t row, const char* key, int32_t& field)
{
    const int32_t column = table->GetColumnIndex(key);
    if (column >= 0) {
        field = table->GetInt(row, column, field);
    }
}

}  // namespace

// Columns are found by name, so their order in the table does not matter. Values are stored
// without range checks; ApplyTo clamps or narrows some of them later.
bool SPartsMotionFrame::Read(int32_t row, IEXTableReader* table)
{
    if (table == nullptr || row < 0 || row >= table->GetRowCount()) {
        return false;
    }
    ReadFloat(table, row, "PosX", posX);
    ReadFloat(table, row, "PosY", posY);
    ReadFloat(table, row, "ScaleX", scaleX);
    ReadFloat(table, row, "ScaleY", scaleY);
    ReadFloat(table, row, "AngleX", angleX);
    ReadFloat(table, row, "AngleY", angleY);
    ReadFloat(table, row, "AngleZ", angleZ);
    ReadInt(table, row, "AreaX", areaX);
    ReadInt(table, row, "AreaY", areaY);
    ReadInt(table, row, "AreaWidth", areaWidth);
    ReadInt(table, row, "AreaHeight", areaHeight);
    ReadInt(table, row, "OriginX", originX);
    ReadInt(table, row, "OriginY", originY);
    ReadInt(table, row, "OriginType", originType);
    ReadInt(table, row, "ReverseTB", reverseTB);
    ReadInt(table, row, "ReverseLR", reverseLR);
    ReadInt(table, row, "MulColorR", mulColorR);
    ReadInt(table, row, "MulColorG", mulColorG);
    ReadInt(table, row, "MulColorB", mulColorB);
    ReadInt(table, row, "AddColorR", addColorR);
    ReadInt(table, row, "AddColorG", addColorG);
    ReadInt(table, row, "AddColorB", addColorB);
    ReadInt(table, row, "DrawFilterType", drawFilterType);
    ReadInt(table, row, "TextureFilterType", textureFilterType);
    ReadInt(table, row, "Alpha", alpha);
    return true;
}

SPartsMotionFrame SPartsMotionFrame::Lerp(const SPartsMotionFrame& a, const SPartsMotionFrame& b, float f)
{
    SPartsMotionFrame out;
    out.posX = BlendFloat(a.posX, b.posX, f);
    out.posY = BlendFloat(a.posY, b.posY, f);
    out.scaleX = BlendFloat(a.scaleX, b.scaleX, f);
    out.scaleY = BlendFloat(a.scaleY, b.scaleY, f);
    out.angleX = BlendFloat(a.angleX, b.angleX, f);
    out.angleY = BlendFloat(a.angleY, b.angleY, f);
    out.angleZ = BlendFloat(a.angleZ, b.angleZ, f);
    out.areaX = BlendInt(a.areaX, b.areaX, f);
    out.areaY = BlendInt(a.areaY, b.areaY, f);
    out.areaWidth = BlendInt(a.areaWidth, b.areaWidth, f);
    out.areaHeight = BlendInt(a.areaHeight, b.areaHeight, f);
    out.originX = BlendInt(a.originX, b.originX, f);
    out.originY = BlendInt(a.originY, b.originY, f);
    // These are codes and switches, not amounts: a blend of two could land on an unrelated third
    // value.
    out.originType = a.originType;
    out.reverseTB = a.reverseTB;
    out.reverseLR = a.reverseLR;
    out.mulColorR = BlendInt(a.mulColorR, b.mulColorR, f);
    out.mulColorG = BlendInt(a.mulColorG, b.mulColorG, f);
    out.mulColorB = BlendInt(a.mulColorB, b.mulColorB, f);
    out.addColorR = BlendInt(a.addColorR, b.addColorR, f);
    out.addColorG = BlendInt(a.addColorG, b.addColorG, f);
    out.addColorB = BlendInt(a.addColorB, b.addColorB, f);
    out.drawFilterType = a.drawFilterType;
    out.textureFilterType = a.textureFilterType;
    out.alpha = BlendInt(a.alpha, b.alpha, f);
    return out;
}

// Writes every field of the frame, including those whose column was missing from the table. Their
// defaults then replace whatever the part had before, so a motion cannot leave, say, the part's
// own scale alone.
void SPartsMotionFrame::ApplyTo(const SPartsMotionFrame& frame, CGUIComponent& part)
{
    CGUIModel& model = part.Model();
    model.posX = frame.posX;
    model.posY = frame.posY;
    model.originX = frame.originX;
    model.originY = frame.originY;
    // Keeps the low byte only: 256 becomes 0 and -1 becomes 255.
    model.originMode = static_cast<uint8_t>(frame.originType & 0xFF);
    // Tables may hold any integer, so 300 ends as 255 and -20 as 0.
    model.alpha = std::clamp(frame.alpha, 0, 255);
    model.SetAddColor(frame.addColorR, frame.addColorG, frame.addColorB);
    model.SetMultiplyColor(frame.mulColorR, frame.mulColorG, frame.mulColorB);
    model.drawFilter = static_cast<uint8_t>(frame.drawFilterType & 0xFF);
    model.textureFiltering = static_cast<uint8_t>(frame.textureFilterType & 0xFF);
    model.scaleX = frame.scaleX;
    model.scaleY = frame.scaleY;
    model.rotation[0] = frame.angleX;
    model.rotation[1] = frame.angleY;
    model.rotation[2] = frame.angleZ;
    model.displayArea[0] = frame.areaX;
    model.displayArea[1] = frame.areaY;
    model.displayArea[2] = frame.areaWidth;
    model.displayArea[3] = frame.areaHeight;
    // Any nonzero number flips, so 2 and -1 act like 1.
    model.flipVertical = frame.reverseTB != 0;
    model.flipHorizontal = frame.reverseLR != 0;
}

// Row i must carry the number firstFrame_ + i, which lets Evaluate find a row by subtraction
// instead of a search. A null or empty table succeeds with no frames. After a failure the object
// is left partly filled, so the caller has to discard it, as the manager does.
bool CPartsMotionData::Load(IEXTableReader* table)
{
    const int32_t rows = table != nullptr ? std::max(table->GetRowCount(), 0) : 0;
    firstFrame_ = 0;
    frames_.assign(static_cast<size_t>(rows), SPartsMotionFrame());
    const int32_t frameColumn = rows > 0 ? table->GetColumnIndex("Frame") : -1;
    for (int32_t i = 0; i < rows; ++i) {
        // Without a "Frame" column the number counts as -1, so a table that has rows fails at its
        // first one.
        const int32_t v = frameColumn >= 0 ? table->GetInt(i, frameColumn, -1) : -1;
        if (v < 0) {
            common::DebugOutput(kNegativeFrame);
            return false;
        }
        if (i == 0) {
            firstFrame_ = v;
        }
        // Compared in 64 bits because the sum can pass the int32 maximum. A table starting at 5
        // must go on with 6 and 7; a repeated 5 or a jump to 7 fails.
        if (static_cast<int64_t>(v) != static_cast<int64_t>(firstFrame_) + i) {
            common::DebugOutput(kFramesNotConsecutive);
            return false;
        }
        frames_[static_cast<size_t>(i)].Read(i, table);
    }
    return true;
}

void CPartsMotionData::Evaluate(int32_t time, int32_t rate, CGUIComponent& part) const
{
    if (frames_.empty()) {
        return;
    }
    const int64_t n = static_cast<int64_t>(frames_.size());
    // A frame lasts 1000 / rate units of time. At rate 20 that is 50, so time 125 gives position
    // 2.5: whole 2, fraction 0.5. A rate of 0 makes the length infinite and the position 0 for any
    // time.
    const float frameLength = 1000.0f / static_cast<float>(std::max(rate, 0));
    const float position = static_cast<float>(time) / frameLength;
    int32_t whole = 0;
    float fraction = 0;
    // Outside int32 (or NaN) the position has no whole frame: the nearest end
    // shows unblended.
    if (std::isnan(position)) {
        whole = 0;
    } else if (position >= 2147483647.0f) {
        whole = std::numeric_limits<int32_t>::max();
    } else if (position <= -2147483648.0f) {
        whole = std::numeric_limits<int32_t>::min();
    } else {
        whole = static_cast<int32_t>(position);
        fraction = position - static_cast<float>(whole);
    }
    // Turns a frame number into a row index, in 64 bits because whole may sit at an int32 limit.
    // With three rows starting at frame 10, frame 11 gives row 1, frame 50 is held at row 2 and
    // frame 4 at row 0.
    int64_t index = static_cast<int64_t>(whole) - firstFrame_;
    index = std::min(index, n - 1);
    index = std::max<int64_t>(index, 0);
    const size_t at = static_cast<size_t>(index);
    // The last row has no successor to blend with, so it is applied as it stands.
    if (fraction != 0 && index + 1 < n) {
        SPartsMotionFrame::ApplyTo(SPartsMotionFrame::Lerp(frames_[at], frames_[at + 1], fraction), part);
    } else {
        SPartsMotionFrame::ApplyTo(frames_[at], part);
    }
}

CPartsMotionManager::CPartsMotionManager()
{
    motions_.max_load_factor(1.0f);
    motions_.rehash(kMotionInitialBuckets);
}

bool CPartsMotionManager::Load()
{
    common::CInterfacePtr<IEXReaderList> list = MainEXFile::GetReaderList();
    return Load(common::CInterfacePtr<IEXReader>::Share(list.Get()));
}

// A tree without the motion entry is a success that loads nothing. The map is not cleared first,
// so motions read before a failing one stay in it.
bool CPartsMotionManager::Load(const common::CInterfacePtr<IEXReader>& definitions)
{
    if (!definitions) {
        return false;
    }
    const common::CEXTreeReader tree(common::EXFindEntry(definitions, kMotionTree));
    if (tree.Get() == nullptr) {
        return true;
    }
    const int32_t count = tree.Get()->GetValueEntryCount();
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = tree.GetValueEntryName(i);
        // Filled as a local and moved in only once it has read, so a failed motion never replaces
        // one already held under that name.
        CPartsMotionData motion;
        if (!motion.Load(tree.GetTable(name.c_str()))) {
            common::DebugOutput(kLoadFailed + name + "\n");
            return false;
        }
        motions_[name] = std::move(motion);
    }
    return true;
}

// The pointer leads into the map. Adding other motions does not move it, but loading the same name
// again changes what it points to.
const CPartsMotionData* CPartsMotionManager::Find(const std::string& name) const
{
    auto found = motions_.find(name);
    return found != motions_.end() ? &found->second : nullptr;
}

CPartsMotionManager* GetPartsMotionManager()
{
    CActivityEngineExtension* extension = GetActivityEngineExtension();
    return extension != nullptr ? &extension->Motions() : nullptr;
}

// Part and motion are looked up on each call and no playing state is kept; the caller advances the
// time.
void PlayPartsMotionOnParts(int32_t number, const std::string& name, int32_t time, int32_t rate)
{
    auto part = GetComponent(number);
    CPartsMotionManager* motions = GetPartsMotionManager();
    const CPartsMotionData* motion = motions != nullptr ? motions->Find(name) : nullptr;
    if (part && motion != nullptr) {
        motion->Evaluate(time, rate, *part);
    }
}

// A motion that starts at frame 0 gives the same result as an unknown name, so 0 does not prove
// the motion is absent.
int32_t GetPartsMotionBeginFrame(const std::string& name)
{
    CPartsMotionManager* motions = GetPartsMotionManager();
    const CPartsMotionData* motion = motions != nullptr ? motions->Find(name) : nullptr;
    return motion != nullptr ? motion->GetFirstFrame() : 0;
}

// The end is exclusive: a first frame of 5 with 10 rows gives 15, while the last row is numbered
// 14. The sum is made in 64 bits and held at the int32 maximum.
int32_t GetPartsMotionEndFrame(const std::string& name)
{
    CPartsMotionManager* motions = GetPartsMotionManager();
    const CPartsMotionData* motion = motions != nullptr ? motions->Find(name) : nullptr;
    if (motion == nullptr) {
        return 0;
    }
    const int64_t end = static_cast<int64_t>(motion->GetFirstFrame()) + motion->GetFrameCount();
    return static_cast<int32_t>(std::min<int64_t>(end, std::numeric_limits<int32_t>::max()));
}

}  // namespace partsengine
