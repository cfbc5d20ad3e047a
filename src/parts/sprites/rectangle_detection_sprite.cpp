/*
 * Answers whether a point falls in an undrawn hit area described by four corners. rectangleMode_
 * decides how they are read: as an upright width and height that the surface area can cut and the
 * part's transform places, or as free offsets from the part's projected origin, where the surface
 * area plays no part. SetRectangle and SetQuadrilateral change the mode together with the corners.
 * Save and Load walk the same fields in the same order, so a change to one needs the other.
 */
#include "parts/sprites/rectangle_detection_sprite.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/core/draw_state.h"
#include "parts/core/draw_transform.h"
#include "parts/core/hit_test.h"
#include "parts/core/projected_point.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

constexpr auto& kRectangleModeKey = "矩形モード"_sj;
constexpr auto& kRectangleModeLine = "矩形モード = %d"_sj;
constexpr const char* kCornerKeys[4] = {"左上"_sj, "右上"_sj, "左下"_sj, "右下"_sj};
constexpr const char* kCornerLines[4] = {"左上 = [%f, %f]"_sj, "右上 = [%f, %f]"_sj, "左下 = [%f, %f]"_sj,
                                         "右下 = [%f, %f]"_sj};

}  // namespace

int32_t CRectangleDetectionSprite::Width() const
{
    // Corner 1 is the right top and corner 2 the left bottom, so their x and y give the full size.
    // For 100 x 40 and an area at (80, 0) of 50 x 40, the width is 100 - 80 = 20.
    if (rectangleMode_) {
        return GetEffectiveCGSurfaceArea(SaturateToInt(corners_[1].x), SaturateToInt(corners_[2].y), area_)
            .size.cx;
    }
    // Free corners may come in any order, so the extent runs from the lowest to the highest x: 30,
    // -10, 5 and 20 give 40.
    float low = corners_[0].x, high = corners_[0].x;
    for (const SPoint2& c : corners_) {
        low = std::min(low, c.x);
        high = std::max(high, c.x);
    }
    return SaturateToInt(high - low);
}

int32_t CRectangleDetectionSprite::Height() const
{
    if (rectangleMode_) {
        return GetEffectiveCGSurfaceArea(SaturateToInt(corners_[1].x), SaturateToInt(corners_[2].y), area_)
            .size.cy;
    }
    float low = corners_[0].y, high = corners_[0].y;
    for (const SPoint2& c : corners_) {
        low = std::min(low, c.y);
        high = std::max(high, c.y);
    }
    return SaturateToInt(high - low);
}

bool CRectangleDetectionSprite::HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool)
{
    if (rectangleMode_) {
        return HitTestProjectedQuad(x, y, state, Width(), Height());
    }
    const SVertex4 origin = ProjectPartsPoint(state.GetProjection(), 0, 0, state.transform.matrix);
    // The differences are taken in 64 bits because the point and the saturated origin may lie at
    // opposite ends of the int range.
    const int64_t px = static_cast<int64_t>(x) - SaturateToInt(origin.x);
    const int64_t py = static_cast<int64_t>(y) - SaturateToInt(origin.y);
    // The corners are screen pixels: the window's scale enlarges them, the part's own does not.
    const float scale = GetPartsDisplayScale();
    SPoint2 scaled[4];
    for (int i = 0; i < 4; ++i) {
        scaled[i] = {corners_[i].x * scale, corners_[i].y * scale};
    }
    const SPoint2 point{static_cast<float>(px), static_cast<float>(py)};
    // The quad is split along the diagonal from right top to left bottom; corners 0, 1, 2 and 2,
    // 1, 3 are its two halves.
    return PointInTriangle(point, scaled[0], scaled[1], scaled[2]) ||
           PointInTriangle(point, scaled[2], scaled[1], scaled[3]);
}

void CRectangleDetectionSprite::SetRectangle(int32_t width, int32_t height)
{
    rectangleMode_ = true;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    corners_[0] = {0, 0};
    corners_[1] = {w, 0};
    corners_[2] = {0, h};
    corners_[3] = {w, h};
}

void CRectangleDetectionSprite::SetQuadrilateral(const SPoint2 corners[4])
{
    rectangleMode_ = false;
    std::copy(corners, corners + 4, corners_);
}

void CRectangleDetectionSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height)
{
    area_ = common::CRect(x, y, width, height);
}

bool CRectangleDetectionSprite::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteBool(rectangleMode_);
    for (const SPoint2& c : corners_) {
        maker.WriteFloat(c.x);
        maker.WriteFloat(c.y);
    }
    WriteArea(maker, area_);
    return true;
}

bool CRectangleDetectionSprite::Load(int32_t, fileimage::CFileImageAnalyser& analyser, bool)
{
    // A short read returns false at once, with the fields read so far already replaced.
    if (!analyser.ReadBool(rectangleMode_)) {
        return false;
    }
    for (SPoint2& c : corners_) {
        if (!analyser.ReadFloat(c.x) || !analyser.ReadFloat(c.y)) {
            return false;
        }
    }
    return ReadArea(analyser, area_);
}

bool CRectangleDetectionSprite::Dump(const std::string& prefix, std::string& out) const
{
    AddDumpLine(out, prefix, common::Format(kRectangleModeLine, rectangleMode_ ? 1 : 0));
    for (int i = 0; i < 4; ++i) {
        AddDumpLine(out, prefix, common::Format(kCornerLines[i], corners_[i].x, corners_[i].y));
    }
    AddDumpLine(out, prefix, DumpAreaLine(area_));
    return true;
}

bool CRectangleDetectionSprite::LoadEX(int32_t, const common::CEXTreeReader& reader, bool)
{
    // Data without the mode key falls back to 0 and so becomes a free quadrilateral, unlike a new
    // object, which starts in rectangle mode.
    rectangleMode_ = reader.GetInt(kRectangleModeKey, 0) == 1;
    for (int i = 0; i < 4; ++i) {
        corners_[i] = {ReadEXArrayFloat(reader, kCornerKeys[i], 0, 0.0f),
                       ReadEXArrayFloat(reader, kCornerKeys[i], 1, 0.0f)};
    }
    area_ = ReadEXArea(reader);
    return true;
}

}  // namespace partsengine
