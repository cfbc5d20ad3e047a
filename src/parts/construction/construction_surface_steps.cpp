// Commands 0-6, 9, 15-17 and 25-28: surface creation, fills, gradations, filters and blurs.
#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/construction/construction_steps.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

namespace {

using construction::Fields;
using construction::FitsInt;
using construction::ReportFailure;

// The rectangle a step works on. It is carried as plain numbers: RegionOf neither clips it to the
// surface nor refuses a negative size, so a caller that divides by a side or loops over it has to
// cope with zero and below.
struct SRegion {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// A step marked as whole takes the target's size at the moment it runs, so it follows the size
// that earlier steps of the list left behind. Otherwise the position comes from destination[0] and
// [1] and the size from [4] and [5]; slots 2 and 3 are not read here.
SRegion RegionOf(CSpriteSurface& target, const CConstructionProcess& step)
{
    if (step.whole) {
        return {0, 0, target.Width(), target.Height()};
    }
    return {step.destination[0], step.destination[1], step.destination[4], step.destination[5]};
}

std::string RegionFields(const SRegion& r)
{
    return Fields({{"Ｘ"_sj, r.x}, {"Ｙ"_sj, r.y}, {"幅"_sj, r.width}, {"高さ"_sj, r.height}});
}

std::string RgbFields(const int32_t* c)
{
    return Fields({{"Ｒ"_sj, c[0]}, {"Ｇ"_sj, c[1]}, {"Ｂ"_sj, c[2]}});
}

// Reads four values from the pointer, one more than RgbFields, so the caller must pass an array
// that also carries the alpha.
std::string RgbaFields(const int32_t* c)
{
    return Fields({{"Ｒ"_sj, c[0]}, {"Ｇ"_sj, c[1]}, {"Ｂ"_sj, c[2]}, {"Ａ"_sj, c[3]}});
}

// Handles commands 0 to 2, which replace whatever the target held. The old sprite is released
// before the attempt, so after a failure nothing here brings it back.
bool Create(CSpriteSurface& target, const CConstructionProcess& step)
{
    target.ReleaseSprite();
    const int32_t width = step.destination[4];
    const int32_t height = step.destination[5];
    const std::string size = Fields({{"幅"_sj, width}, {"高さ"_sj, height}});
    switch (step.command) {
        case 0:
            if (target.CreateSurface(width, height, 0, 0, 0, 255)) {
                return true;
            }
            ReportFailure("サーフェイスの作成"_sj, size);
            return false;
        case 1:
            if (target.CreatePixelOnlySurface(width, height)) {
                return true;
            }
            ReportFailure("ピクセルのみサーフェイスの作成"_sj, size);
            return false;
        default:
            // Command 2 ignores the width and height of the step, which is why its failure message
            // carries the CG name instead of the size.
            if (target.LoadCG(step.cgName, false)) {
                return true;
            }
            ReportFailure("ＣＧサーフェイスの作成"_sj, "ＣＧ名："_sj + step.cgName);
            return false;
    }
}

// Commands 3 to 6 share one region and color1, and differ in which surface call gets them. Colour
// values are passed on without a range check.
bool Fill(CSpriteSurface& target, const CConstructionProcess& step)
{
    const SRegion r = RegionOf(target, step);
    const int32_t* c = step.color1;
    switch (step.command) {
        case 3:
            if (target.FillColor(r.x, r.y, r.width, r.height, c[0], c[1], c[2])) {
                return true;
            }
            ReportFailure("塗りつぶし"_sj, RegionFields(r) + " " + RgbFields(c));
            return false;
        case 4:
            if (target.BlendFill(r.x, r.y, r.width, r.height, c[0], c[1], c[2], c[3])) {
                return true;
            }
            ReportFailure("ブレンド塗りつぶし"_sj, RegionFields(r) + " " + RgbaFields(c));
            return false;
        case 5:
            // Without an alpha map there is nothing for an alpha-only fill to write. The step logs
            // that it was skipped and answers true, so the rest of the list still runs.
            if (!target.HasAlphaMap()) {
                common::DebugOutput(
                    "【構築手順】サーフェイスにアルファマップが含まれていません。\n手順をスキップします。"_sj +
                    RegionFields(r) + " " + Fields({{"Ａ"_sj, c[3]}}) + "\n");
                return true;
            }
            if (target.FillAlphaOnly(r.x, r.y, r.width, r.height, c[3])) {
                return true;
            }
            ReportFailure("アルファのみ塗りつぶし"_sj, RegionFields(r) + " " + Fields({{"Ａ"_sj, c[3]}}));
            return false;
        default:
            if (!target.HasAlphaMap()) {
                common::DebugOutput(
                    "【構築手順】サーフェイスにアルファマップが含まれていません。\nＡ要素を無視してアルファ込み塗りつぶしを実行します。"_sj +
                    RegionFields(r) + " " + RgbaFields(c) + "\n");
                if (!target.FillColor(r.x, r.y, r.width, r.height, c[0], c[1], c[2])) {
                    ReportFailure("アルファ込み塗りつぶし"_sj, RegionFields(r) + " " + RgbaFields(c));
                    return false;
                }
            }
            if (target.FillColorAlpha(r.x, r.y, r.width, r.height, c[0], c[1], c[2], c[3])) {
                return true;
            }
            ReportFailure("アルファ込み塗りつぶし"_sj, RegionFields(r) + " " + RgbaFields(c));
            return false;
    }
}

// One fill per row from color1 towards color2, the last row one step short of color2. The colour of a
// row lies between the two colours, but their difference and the row's y need 64 bits.
bool Gradation(CSpriteSurface& target, const CConstructionProcess& step)
{
    const SRegion r = RegionOf(target, step);
    // A region without rows is a success with nothing drawn, not a failure.
    if (r.height < 1) {
        return true;
    }
    int64_t difference[3];
    for (int i = 0; i < 3; ++i) {
        // Widened before the subtraction, because two int32 values can lie further apart than an
        // int32 holds.
        difference[i] = static_cast<int64_t>(step.color2[i]) - step.color1[i];
    }
    for (int64_t i = 0; i < r.height; ++i) {
        int32_t colour[3];
        for (int c = 0; c < 3; ++c) {
            // Multiplying before dividing keeps the fraction that a precomputed step per row would
            // lose. With 0 towards 100 over 4 rows the values are 0, 25, 50 and 75.
            colour[c] = static_cast<int32_t>(step.color1[c] + i * difference[c] / r.height);
        }
        const int64_t y = r.y + i;
        // FitsInt is tested first, so the cast in the fill only sees a y that fits. A failure ends
        // the loop at once, and rows already written stay on the surface.
        if (!FitsInt(y) ||
            !target.FillColor(r.x, static_cast<int32_t>(y), r.width, 1, colour[0], colour[1], colour[2])) {
            ReportFailure("グラデーションの書き込み"_sj, RegionFields(r));
            return false;
        }
    }
    return true;
}

// Each filter changes the region through a single surface call; only commands 16 and 17 use
// color1, so the greyscale message lists the region alone.
bool Filter(CSpriteSurface& target, const CConstructionProcess& step)
{
    const SRegion r = RegionOf(target, step);
    const int32_t* c = step.color1;
    switch (step.command) {
        case 15:
            if (target.Greyscale(r.x, r.y, r.width, r.height)) {
                return true;
            }
            ReportFailure("グレイスケールフィルタ"_sj, RegionFields(r));
            return false;
        case 16:
            if (target.AddColor(r.x, r.y, r.width, r.height, c[0], c[1], c[2])) {
                return true;
            }
            ReportFailure("加算フィルタ"_sj, RegionFields(r) + " " + RgbFields(c));
            return false;
        default:
            if (target.MultiplyColor(r.x, r.y, r.width, r.height, c[0], c[1], c[2])) {
                return true;
            }
            ReportFailure("乗算フィルタ"_sj, RegionFields(r) + " " + RgbFields(c));
            return false;
    }
}

// Multiplies the alpha by a value running from color1's alpha to color2's, by rows (25) or columns (26).
bool AlphaGradation(CSpriteSurface& target, const CConstructionProcess& step)
{
    const SRegion r = RegionOf(target, step);
    const bool rows = step.command == 25;
    // The number of one-pixel strips: rows for command 25, columns for 26. When it is zero or
    // negative the loop never starts, so the division by count below is not reached and the step
    // succeeds.
    const int64_t count = rows ? r.height : r.width;
    const int64_t first = step.color1[3];
    const int64_t difference = static_cast<int64_t>(step.color2[3]) - first;
    for (int64_t i = 0; i < count; ++i) {
        // The last strip stops one step short of the second alpha, as in Gradation. From 255 to 0
        // over 5 strips the values are 255, 204, 153, 102 and 51.
        const int32_t value = static_cast<int32_t>(first + i * difference / count);
        const int64_t at = (rows ? r.y : r.x) + i;
        bool done = FitsInt(at);
        // A position outside int leaves done false, which skips the cast and shares the failure
        // message with a refused write.
        if (done) {
            done = rows ? target.MultiplyAlpha(r.x, static_cast<int32_t>(at), r.width, 1, value)
                        : target.MultiplyAlpha(static_cast<int32_t>(at), r.y, 1, r.height, value);
        }
        if (!done) {
            ReportFailure("アルファマップグラデーションの書き込み"_sj, RegionFields(r));
            return false;
        }
    }
    return true;
}

// Command 27 blurs horizontally and 28 vertically. The blur value goes to the surface unchecked,
// and the message repeats it so that a refused value can be read from the log.
bool Blur(CSpriteSurface& target, const CConstructionProcess& step)
{
    const SRegion r = RegionOf(target, step);
    const bool horizontal = step.command == 27;
    const bool done = horizontal ? target.BlurHorizontal(r.x, r.y, r.width, r.height, step.blur)
                                 : target.BlurVertical(r.x, r.y, r.width, r.height, step.blur);
    if (!done) {
        ReportFailure(horizontal ? "横ブラー"_sj : "縦ブラー"_sj,
                      RegionFields(r) + " " + Fields({{"ブラー値"_sj, step.blur}}));
    }
    return done;
}

}  // namespace

bool RunSurfaceStep(CSpriteSurface& target, const CConstructionProcess& step)
{
    // Creation comes before the sprite check because these commands are what gives an empty target
    // its sprite.
    if (step.command >= 0 && step.command <= 2) {
        return Create(target, step);
    }
    // Every other command of the family needs a sprite to work on. A list that fills or filters
    // before creating one fails here, without a message.
    if (!target.HasEngineSprite()) {
        return false;
    }
    switch (step.command) {
        case 3:
        case 4:
        case 5:
        case 6:
            return Fill(target, step);
        case 9:
            return Gradation(target, step);
        case 15:
        case 16:
        case 17:
            return Filter(target, step);
        case 25:
        case 26:
            return AlphaGradation(target, step);
        case 27:
        case 28:
            return Blur(target, step);
        default:
            // A command that belongs to no case leaves the surface untouched and counts as
            // success, so it does not stop the build.
            return true;
    }
}

}  // namespace partsengine
