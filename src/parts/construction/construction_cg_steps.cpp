// Commands 11-14, 19-22 and 29: rectangles of CGs pasted, scaled or not, and whole CGs blended.
#include <algorithm>

#include "base/geometry.h"
#include "base/sjis_literal.h"
#include "parts/construction/construction_steps.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

namespace {

// Used for PastePart's failure report. Command 29 is absent because BlendWhole names itself, and
// the default stands for 22, so a further command would be reported under that name until it has a
// case.
const char* OperationOf(int32_t command)
{
    switch (command) {
        case 11:
            return "ＣＧ部分ブレンド"_sj;
        case 12:
            return "ＣＧ部分コピー"_sj;
        case 13:
            return "ＣＧ部分拡大縮小ブレンド"_sj;
        case 14:
            return "ＣＧ部分拡大縮小コピー"_sj;
        case 19:
            return "ＣＧ部分アルファブレンド"_sj;
        case 20:
            return "ＣＧ部分拡大縮小アルファブレンド"_sj;
        case 21:
            return "ＣＧ部分アルファ塗り"_sj;
        default:
            return "ＣＧ部分拡大縮小アルファ塗り"_sj;
    }
}

// The commands come in pairs, 11 with 13, 12 with 14, 19 with 20 and 21 with 22; the second of
// each pair scales.
bool IsScaled(int32_t command)
{
    return command == 13 || command == 14 || command == 20 || command == 22;
}

// Pastes the scratch at its full size, so cutting and resizing must be finished before this call.
// The default branch serves 21 and 22.
bool PutScratch(CSpriteSurface& target, int32_t command, int32_t x, int32_t y, CSpriteSurface& scratch)
{
    const common::CInterfacePtr<ISurface> source = scratch.GetSurface();
    const int32_t w = scratch.Width();
    const int32_t h = scratch.Height();
    switch (command) {
        case 11:
        case 13:
        case 29:
            return target.BlendSurface(x, y, source.Get(), 0, 0, w, h);
        case 12:
        case 14:
            // Of these pastes, only the copies choose their routine by whether the target has an
            // alpha map.
            return target.HasAlphaMap() ? target.CopySurface(x, y, source.Get(), w, h)
                                        : target.CopySurfaceColor(x, y, source.Get(), w, h);
        case 19:
        case 20:
            return target.AlphaBlendSurface(x, y, source.Get(), 0, 0, w, h);
        default:
            return target.AlphaPaintSurface(x, y, source.Get(), w, h);
    }
}

// Cuts, resizes if asked and pastes, with done carried from step to step: the first failure skips
// the rest and leads to one report with all the coordinates.
bool PastePart(CSpriteSurface& target, const CConstructionProcess& step)
{
    const int32_t* s = step.source;
    const int32_t* d = step.destination;
    CSpriteSurface scratch;
    bool done = false;
    if (IsScaled(step.command)) {
        done = scratch.LoadCGRegion(step.cgName, common::CRect(s[0], s[1], s[2], s[3]));
        // An interpolation other than 1 or 2 leaves the cut at its source size.
        if (done && step.interpolation == 1) {
            done = scratch.ResizeNearest(d[4], d[5]);
        } else if (done && step.interpolation == 2) {
            done = scratch.ResizeBilinear(d[4], d[5]);
        }
    } else {
        // A paste larger than the cut takes more of the CG instead of stretching it.
        done = scratch.LoadCGRegion(step.cgName,
                                    common::CRect(s[0], s[1], std::max(d[4], s[2]), std::max(d[5], s[3])));
    }
    done = done && PutScratch(target, step.command, d[0], d[1], scratch);
    if (!done) {
        construction::ReportFailure(OperationOf(step.command),
                                    construction::Fields({{"切り取りＸ"_sj, s[0]},
                                                          {"切り取りＹ"_sj, s[1]},
                                                          {"切り取り幅"_sj, s[2]},
                                                          {"切り取り高さ"_sj, s[3]},
                                                          {"貼り付けＸ"_sj, d[0]},
                                                          {"貼り付けＹ"_sj, d[1]},
                                                          {"貼り付け幅"_sj, d[4]},
                                                          {"貼り付け高さ"_sj, d[5]}}));
    }
    return done;
}

bool BlendWhole(CSpriteSurface& target, const CConstructionProcess& step)
{
    CSpriteSurface scratch;
    // The paste is tried only after the CG has loaded; either failure gives the same report.
    const bool done = scratch.LoadCG(step.cgName, false) &&
                      PutScratch(target, step.command, step.destination[0], step.destination[1], scratch);
    if (!done) {
        construction::ReportFailure("ＣＧブレンド"_sj,
                                    construction::Fields({{"貼り付けＸ"_sj, step.destination[0]},
                                                          {"貼り付けＹ"_sj, step.destination[1]}}));
    }
    return done;
}

}  // namespace

// Without an engine sprite the step fails before a CG is loaded, and with no report. Command 29
// uses only the position, so its cut and size values do not matter.
bool RunCGStep(CSpriteSurface& target, const CConstructionProcess& step)
{
    if (!target.HasEngineSprite()) {
        return false;
    }
    return step.command == 29 ? BlendWhole(target, step) : PastePart(target, step);
}

}  // namespace partsengine
