/*
 * Compresses one picture at a time into a bit record and rebuilds it as a decoder would, so that
 * later pictures can be predicted from the result. Each Encode method loads the padded source,
 * decides for every macroblock how to code it, and writes it out. P and B pictures plan the whole
 * picture before writing, because a coded macroblock carries the number of skipped ones after it.
 * The scratch picture is shared: Search and Predict overwrite it, and PlanInter reads it, so the
 * chosen prediction must be made right before PlanInter.
 */
#include "qmovenc/picture_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "movie/inverse_dct.h"
#include "movie/movie_codes.h"
#include "qmovenc/stream_codes.h"

namespace qmovenc {

namespace {

using qmov::kMacroblockBackward;
using qmov::kMacroblockForward;
using qmov::kMacroblockIntra;
using qmov::kMacroblockPattern;
using qmov::kMacroblockQuantiser;

// Offsets of the four 8x8 luma blocks within a macroblock, in coding order: top left, top right,
// bottom left, bottom right.
constexpr int kQuarterX[4] = {0, 8, 0, 8};
constexpr int kQuarterY[4] = {0, 0, 8, 8};
// Levels the escape can carry.
constexpr int kMaxLevel = 255;
constexpr int kMinLevel = -256;

// F(u, v) = 1/4 C(u) C(v) sum f(y, x) cos((2y+1) u pi / 16) cos((2x+1) v pi / 16),
// the scale at which the decoder's DC value is 8 times the mean.
void ForwardDct(const int16_t in[64], double out[64])
{
    // Each pass carries a factor of 1/2, which gives the 1/4 of the formula once both have run.
    // The table is built on the first call and reused.
    static const auto basis = [] {
        std::array<double, 64> b{};
        for (int u = 0; u < 8; ++u) {
            for (int x = 0; x < 8; ++x) {
                const double c = u == 0 ? std::sqrt(0.5) : 1.0;
                b[u * 8 + x] = 0.5 * c * std::cos((2 * x + 1) * u * std::numbers::pi / 16.0);
            }
        }
        return b;
    }();
    // The transform is separable: rows first, then columns of the result, which takes 16
    // multiplications per coefficient instead of 64. A flat block of 100 gives out[0] = 800 and
    // zeros elsewhere, up to rounding error.
    double rows[64];
    for (int y = 0; y < 8; ++y) {
        for (int v = 0; v < 8; ++v) {
            double s = 0;
            for (int x = 0; x < 8; ++x) {
                s += basis[v * 8 + x] * in[y * 8 + x];
            }
            rows[y * 8 + v] = s;
        }
    }
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            double s = 0;
            for (int y = 0; y < 8; ++y) {
                s += basis[u * 8 + y] * rows[y * 8 + v];
            }
            out[u * 8 + v] = s;
        }
    }
}

int ClampLevel(long level)
{
    // Clamping loses precision on extreme coefficients but keeps the level within what an escape
    // code can hold.
    return static_cast<int>(std::clamp<long>(level, kMinLevel, kMaxLevel));
}

void AddLevels(const int levels[64], qmov::SBlockLevels& out, int firstPosition)
{
    out.count = 0;
    // Walks the zigzag order and stores the scan position, not the raster index, because
    // WriteLevels derives zero runs from it. Intra blocks start at 1, since their DC value travels
    // apart from the levels.
    for (int position = firstPosition; position < 64; ++position) {
        const int level = levels[qmov::kZigzag[position]];
        if (level != 0) {
            out.items[out.count++] = {static_cast<uint8_t>(position), static_cast<int16_t>(level)};
        }
    }
}

// Intra: the DC predictor value is the rounded mean; AC levels round to
// the nearest step of q * m / 8.
int32_t QuantiseIntra(const int16_t samples[64], int q, const uint8_t* matrix, qmov::SBlockLevels& out)
{
    double f[64];
    ForwardDct(samples, f);
    int levels[64] = {};
    for (int n = 1; n < 64; ++n) {
        // With q = 4 and a matrix entry of 16 the step is 8, so a coefficient of 30 gives 3.75 and
        // rounds to level 4. The max guards against division by a zero matrix entry.
        levels[n] = ClampLevel(std::lround(8.0 * f[n] / (q * std::max<int>(matrix[n], 1))));
    }
    AddLevels(levels, out, 1);
    return std::clamp<int32_t>(static_cast<int32_t>(std::lround(f[0] / 8.0)), 0, 255);
}

// Non-intra levels L reconstruct to (L + 1/2) steps, so truncation (a dead
// zone around 0) is the nearest choice.
bool QuantiseInter(const int16_t residual[64], int q, const uint8_t* matrix, qmov::SBlockLevels& out)
{
    double f[64];
    ForwardDct(residual, f);
    int levels[64] = {};
    for (int n = 0; n < 64; ++n) {
        // The cast drops the fraction: with a step of 8, a coefficient of 30 gives 3, which stands
        // for 28, and 7 gives 0. DC is treated like the other coefficients here.
        levels[n] = ClampLevel(static_cast<long>(8.0 * f[n] / (q * std::max<int>(matrix[n], 1))));
    }
    AddLevels(levels, out, 0);
    // False means the block has nothing to send, and PlanInter then leaves its pattern bit clear.
    return out.count != 0;
}

void WriteLevels(CBitWriter& w, const qmov::SBlockLevels& levels, bool intra)
{
    // Starting at -1 lets a level at position 0 have a run of 0; intra starts at 0 because the DC
    // position is already taken. Non-intra levels at positions 0 and 3 give runs 0 and 2.
    int previous = intra ? 0 : -1;
    for (int i = 0; i < levels.count; ++i) {
        const int position = levels.items[i].position;
        WriteCoefficient(w, position - previous - 1, levels.items[i].level, !intra && i == 0);
        previous = position;
    }
    // Written even when there are no levels, as an intra block with nothing but DC still needs its
    // end marked.
    WriteEndOfBlock(w);
}

bool SameVectors(const int32_t a[2], const int32_t b[2])
{
    return a[0] == b[0] && a[1] == b[1];
}

// A motion vector as stored (in half or whole samples), coded against the
// predictor, which then takes its value.
void WriteVector(CBitWriter& w, const int32_t vector[2], int32_t predictor[2], int32_t scale, unsigned r)
{
    for (int c = 0; c < 2; ++c) {
        // Vectors are held in half samples throughout. With whole-sample vectors scale is 2 and
        // both components are even, so the division is exact: -6 is stored as -3. The predictor is
        // kept in stored units too.
        const int32_t stored = vector[c] / scale;
        WriteMotionDelta(w, MotionDelta(stored, predictor[c], r), r);
        predictor[c] = stored;
    }
}

}  // namespace

CPictureEncoder::CPictureEncoder(const qmov::SQmovHeader& header)
    : header_(header),
      width_((header.width + 15) / 16 * 16),
      height_((header.height + 15) / 16 * 16),
      columns_(width_ / 16),
      count_((width_ / 16) * (height_ / 16))
{
    scratch_.Allocate(header.width, header.height);
}

unsigned CPictureEncoder::ResidualSizeFor(int searchRange, bool fullSampleVectors)
{
    // The half-sample step in Search can go one beyond twice the range, hence the + 1. Range 7
    // reaches 15, which fits (16 << 0) - 1, so r is 0; range 8 reaches 17 and needs r = 1. The cap
    // of 7 keeps r within its three header bits.
    const int32_t reach = fullSampleVectors ? searchRange : 2 * searchRange + 1;
    unsigned r = 0;
    while (r < 7 && (16 << r) - 1 < reach) {
        ++r;
    }
    return r;
}

void CPictureEncoder::LoadSource(const SFrame& frame)
{
    // Fills the area beyond the picture by repeating its last row and column, so a 360-row picture
    // gets eight copies of row 359. Repeated samples add no artificial edge that would cost bits.
    // Samples are widened to int16_t so that whole rows can be copied into the blocks.
    auto pad = [](const std::vector<uint8_t>& plane, uint32_t w, uint32_t h, uint32_t outW, uint32_t outH) {
        std::vector<int16_t> out(static_cast<size_t>(outW) * outH);
        for (uint32_t y = 0; y < outH; ++y) {
            const uint32_t sy = h == 0 ? 0 : std::min(y, h - 1);
            for (uint32_t x = 0; x < outW; ++x) {
                const uint32_t sx = w == 0 ? 0 : std::min(x, w - 1);
                out[static_cast<size_t>(y) * outW + x] =
                    plane.empty() ? 0 : plane[static_cast<size_t>(sy) * w + sx];
            }
        }
        return out;
    };
    source_.y = pad(frame.y, frame.width, frame.height, width_, height_);
    source_.cb = pad(frame.cb, frame.ChromaWidth(), frame.ChromaHeight(), width_ / 2, height_ / 2);
    source_.cr = pad(frame.cr, frame.ChromaWidth(), frame.ChromaHeight(), width_ / 2, height_ / 2);
}

int CPictureEncoder::QuantiserFor(const SPictureSettings& settings, uint32_t index) const
{
    // A callback, when set, takes the place of the fixed scale and is asked for each macroblock.
    // The clamp keeps the result non-zero for the divisions in the quantisers and within the five
    // bits it is written in.
    const int q = settings.quantiserFor ? settings.quantiserFor(index) : settings.quantiserScale;
    return std::clamp(q, 1, 31);
}

void CPictureEncoder::SourceBlocks(uint32_t index, int16_t blocks[6][64]) const
{
    // Macroblocks are numbered row by row: with 40 columns, index 41 starts at sample (16, 16).
    // Blocks 0 to 3 are luma, 4 is Cb and 5 is Cr, the order that PictureBlocks, the pattern bits
    // and the writer share.
    const uint32_t x0 = 16 * (index % columns_);
    const uint32_t y0 = 16 * (index / columns_);
    for (int q = 0; q < 4; ++q) {
        for (int y = 0; y < 8; ++y) {
            std::memcpy(blocks[q] + 8 * y,
                        source_.y.data() + (y0 + kQuarterY[q] + y) * width_ + x0 + kQuarterX[q],
                        8 * sizeof(int16_t));
        }
    }
    for (int y = 0; y < 8; ++y) {
        const size_t at = (y0 / 2 + y) * (width_ / 2) + x0 / 2;
        std::memcpy(blocks[4] + 8 * y, source_.cb.data() + at, 8 * sizeof(int16_t));
        std::memcpy(blocks[5] + 8 * y, source_.cr.data() + at, 8 * sizeof(int16_t));
    }
}

void CPictureEncoder::PictureBlocks(const qmov::CPicture& picture, uint32_t index, int16_t blocks[6][64])
{
    // The layout comes from the picture itself, not from this encoder's members. Block order must
    // match SourceBlocks, as PlanInter subtracts one from the other.
    const uint32_t w = picture.width;
    const uint32_t x0 = 16 * (index % (w / 16));
    const uint32_t y0 = 16 * (index / (w / 16));
    for (int q = 0; q < 4; ++q) {
        for (int y = 0; y < 8; ++y) {
            std::memcpy(blocks[q] + 8 * y, picture.y.data() + (y0 + kQuarterY[q] + y) * w + x0 + kQuarterX[q],
                        8 * sizeof(int16_t));
        }
    }
    for (int y = 0; y < 8; ++y) {
        const size_t at = (y0 / 2 + y) * (w / 2) + x0 / 2;
        std::memcpy(blocks[4] + 8 * y, picture.cb.data() + at, 8 * sizeof(int16_t));
        std::memcpy(blocks[5] + 8 * y, picture.cr.data() + at, 8 * sizeof(int16_t));
    }
}

uint32_t CPictureEncoder::IntraCost(uint32_t index) const
{
    const uint32_t x0 = 16 * (index % columns_);
    const uint32_t y0 = 16 * (index / columns_);
    int32_t sum = 0;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            sum += source_.y[(y0 + y) * width_ + x0 + x];
        }
    }
    // The cost is the total distance from the mean, a rough measure of the detail an intra
    // macroblock must carry. It is in the same unit as LumaCost, so the two can be compared
    // directly; a flat area costs 0.
    const int32_t mean = sum / 256;
    uint32_t cost = 0;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            cost += static_cast<uint32_t>(std::abs(source_.y[(y0 + y) * width_ + x0 + x] - mean));
        }
    }
    return cost;
}

uint32_t CPictureEncoder::LumaCost(uint32_t index, const qmov::CPicture& prediction) const
{
    const uint32_t x0 = 16 * (index % columns_);
    const uint32_t y0 = 16 * (index / columns_);
    uint32_t cost = 0;
    for (uint32_t y = 0; y < 16; ++y) {
        // One offset serves both pictures, so the prediction must have the padded width of the
        // source. Chroma plays no part in the choice of mode.
        const size_t row = (y0 + y) * width_ + x0;
        for (uint32_t x = 0; x < 16; ++x) {
            cost += static_cast<uint32_t>(std::abs(source_.y[row + x] - prediction.y[row + x]));
        }
    }
    return cost;
}

// Every sample the luma and chroma kernels read lies inside the planes, so
// the decoder never has to move a block of ours.
bool CPictureEncoder::Fits(uint32_t index, int32_t vx, int32_t vy) const
{
    const int32_t x0 = static_cast<int32_t>(16 * (index % columns_));
    const int32_t y0 = static_cast<int32_t>(16 * (index / columns_));
    const int32_t w = static_cast<int32_t>(width_);
    const int32_t h = static_cast<int32_t>(height_);
    // The shift rounds down, so a vector of -3 half samples starts two samples to the left and the
    // odd bit adds half a sample back. An odd component interpolates between neighbours and needs
    // a 17th column or row.
    const int32_t lx = x0 + (vx >> 1);
    const int32_t ly = y0 + (vy >> 1);
    if (lx < 0 || ly < 0 || lx + 16 + (vx & 1) > w || ly + 16 + (vy & 1) > h) {
        return false;
    }
    // The chroma vector is the luma one halved toward zero, again in half samples: -3 becomes -1,
    // which starts one chroma sample to the left and reads nine across.
    const int32_t cx = vx / 2;
    const int32_t cy = vy / 2;
    const int32_t bx = x0 / 2 + (cx >> 1);
    const int32_t by = y0 / 2 + (cy >> 1);
    return bx >= 0 && by >= 0 && bx + 8 + (cx & 1) <= w / 2 && by + 8 + (cy & 1) <= h / 2;
}

CPictureEncoder::SSearchResult CPictureEncoder::Search(uint32_t index, const qmov::CPicture& reference,
                                                       const SPictureSettings& settings)
{
    const int32_t x0 = static_cast<int32_t>(16 * (index % columns_));
    const int32_t y0 = static_cast<int32_t>(16 * (index / columns_));
    const int range = std::clamp(settings.searchRange, 0, 64);
    SSearchResult best;
    // The zero vector passes Fits for every macroblock, so some candidate always replaces this
    // starting cost.
    best.cost = UINT32_MAX;
    for (int dy = -range; dy <= range; ++dy) {
        for (int dx = -range; dx <= range; ++dx) {
            if (!Fits(index, 2 * dx, 2 * dy)) {
                continue;
            }
            uint32_t cost = 0;
            // The sum can only grow, so once it reaches the best cost the candidate cannot become
            // cheaper and its remaining rows are not read.
            for (int32_t y = 0; y < 16 && cost < best.cost; ++y) {
                const int16_t* s = source_.y.data() + (y0 + y) * width_ + x0;
                const int16_t* r =
                    reference.y.data() + (y0 + dy + y) * static_cast<int32_t>(width_) + x0 + dx;
                for (int x = 0; x < 16; ++x) {
                    cost += static_cast<uint32_t>(std::abs(s[x] - r[x]));
                }
            }
            const bool closer =
                std::abs(dx) + std::abs(dy) < std::abs(best.vector[0]) / 2 + std::abs(best.vector[1]) / 2;
            if (cost < best.cost || (cost == best.cost && closer)) {
                best.cost = cost;
                best.vector[0] = 2 * dx;
                best.vector[1] = 2 * dy;
            }
        }
    }
    if (settings.fullSampleVectors) {
        return best;
    }
    // The centre is copied because best may move while its eight half-sample neighbours are tried.
    // A neighbour must be strictly cheaper to replace the whole-sample vector.
    const SSearchResult whole = best;
    const int32_t zero[2] = {0, 0};
    for (int hy = -1; hy <= 1; ++hy) {
        for (int hx = -1; hx <= 1; ++hx) {
            const int32_t v[2] = {whole.vector[0] + hx, whole.vector[1] + hy};
            if ((hx == 0 && hy == 0) || !Fits(index, v[0], v[1])) {
                continue;
            }
            // This overwrites scratch_, so after Search it need not hold the prediction for the
            // vector returned; callers predict again.
            Predict(index, kMacroblockForward, v, zero, &reference, nullptr);
            const uint32_t cost = LumaCost(index, scratch_);
            if (cost < best.cost) {
                best.cost = cost;
                best.vector[0] = v[0];
                best.vector[1] = v[1];
            }
        }
    }
    return best;
}

void CPictureEncoder::Predict(uint32_t index, int directions, const int32_t forward[2],
                              const int32_t backward[2], const qmov::CPicture* past,
                              const qmov::CPicture* future)
{
    static const int16_t zeros[6][64] = {};
    // The macroblock is cleared first because the prediction is added to what the picture holds,
    // the same behaviour Reconstruct uses to combine it with a residual.
    scratch_.WriteMacroblock(index, zeros);
    // A reference is dereferenced only when its direction is set, so the other pointer may be
    // null.
    if (directions == (kMacroblockForward | kMacroblockBackward)) {
        scratch_.PredictTwoReferences(index, *past, forward[0], forward[1], *future, backward[0],
                                      backward[1]);
    } else if (directions == kMacroblockForward) {
        scratch_.PredictOneReference(index, *past, forward[0], forward[1]);
    } else if (directions == kMacroblockBackward) {
        scratch_.PredictOneReference(index, *future, backward[0], backward[1]);
    }
}

// The caller must have set plan.quantiser. Clearing directions lets EncodeB use the field as the
// base of the macroblock type without leftover flags.
void CPictureEncoder::PlanIntra(uint32_t index, SPlan& plan) const
{
    int16_t blocks[6][64];
    SourceBlocks(index, blocks);
    plan.intra = true;
    plan.directions = 0;
    for (int k = 0; k < 6; ++k) {
        plan.dc[k] = QuantiseIntra(blocks[k], plan.quantiser, header_.intraMatrix, plan.levels[k]);
    }
}

// The residual against the prediction now in scratch_.
void CPictureEncoder::PlanInter(uint32_t index, SPlan& plan)
{
    int16_t source[6][64];
    int16_t prediction[6][64];
    SourceBlocks(index, source);
    PictureBlocks(scratch_, index, prediction);
    plan.intra = false;
    plan.pattern = 0;
    for (int k = 0; k < 6; ++k) {
        int16_t residual[64];
        for (int n = 0; n < 64; ++n) {
            residual[n] = static_cast<int16_t>(source[k][n] - prediction[k][n]);
        }
        // Block k owns bit 32 >> k, so residuals in blocks 0 and 5 alone give 32 + 1 = 33. A clear
        // bit means that the block is neither written nor rebuilt. Directions and vectors are left
        // to the caller.
        if (QuantiseInter(residual, plan.quantiser, header_.nonIntraMatrix, plan.levels[k])) {
            plan.pattern |= 32 >> k;
        }
    }
}

void CPictureEncoder::Reconstruct(uint32_t index, const SPlan& plan, const qmov::CPicture* past,
                                  const qmov::CPicture* future, qmov::CPicture& reconstruction)
{
    int16_t blocks[6][64] = {};
    for (int k = 0; k < 6; ++k) {
        if (plan.intra) {
            // Uses the quantised levels, not the source, so later pictures are predicted from what
            // a decoder will have rather than from samples it cannot know. The factor 8 takes the
            // mean back to the DC scale: 100 becomes 800.
            qmov::ReconstructIntraBlock(plan.levels[k], plan.quantiser, 8 * plan.dc[k], header_.intraMatrix,
                                        blocks[k]);
        } else if (plan.pattern & (32 >> k)) {
            qmov::ReconstructInterBlock(plan.levels[k], plan.quantiser, header_.nonIntraMatrix, blocks[k]);
        }
    }
    // The residual must go in before the prediction, since writing the macroblock replaces its
    // samples. Intra stops after this step, which is why EncodeI can pass null references.
    reconstruction.WriteMacroblock(index, blocks);
    if (plan.intra) {
        return;
    }
    if (plan.directions == (kMacroblockForward | kMacroblockBackward)) {
        reconstruction.PredictTwoReferences(index, *past, plan.forward[0], plan.forward[1], *future,
                                            plan.backward[0], plan.backward[1]);
    } else if (plan.directions == kMacroblockBackward) {
        reconstruction.PredictOneReference(index, *future, plan.backward[0], plan.backward[1]);
    } else {
        reconstruction.PredictOneReference(index, *past, plan.forward[0], plan.forward[1]);
    }
}

void CPictureEncoder::WriteBlocks(CBitWriter& w, const SPlan& plan, int32_t dcPredictors[3]) const
{
    if (plan.intra) {
        for (int k = 0; k < 6; ++k) {
            // The four luma blocks share predictor 0, while Cb and Cr use 1 and 2. Luma means of
            // 100, 102, 99 and 99 after a predictor of 128 are sent as -28, 2, -3 and 0.
            int32_t& predictor = dcPredictors[k < 4 ? 0 : k - 3];
            if (k < 4) {
                WriteLumaDcDifferential(w, plan.dc[k] - predictor);
            } else {
                WriteChromaDcDifferential(w, plan.dc[k] - predictor);
            }
            predictor = plan.dc[k];
            WriteLevels(w, plan.levels[k], true);
        }
        return;
    }
    // A macroblock without DC values breaks the chain, so the next intra one starts from 128
    // again.
    dcPredictors[0] = dcPredictors[1] = dcPredictors[2] = 128;
    for (int k = 0; k < 6; ++k) {
        if (plan.pattern & (32 >> k)) {
            WriteLevels(w, plan.levels[k], false);
        }
    }
}

void CPictureEncoder::WriteMacroblockBody(CBitWriter& w, int type, const SPlan& plan, uint32_t run,
                                          int& quantiser, int32_t dcPredictors[3]) const
{
    // Type and vectors are already written by the caller. The order here is fixed by the format:
    // pattern, quantiser, skip count, then blocks. The running quantiser changes only when a new
    // one is sent, so it stays equal to the value last written.
    if (type & kMacroblockPattern) {
        WriteCodedBlockPattern(w, plan.pattern);
    }
    if (type & kMacroblockQuantiser) {
        w.Write(static_cast<uint32_t>(plan.quantiser), 5);
        quantiser = plan.quantiser;
    }
    WriteSkipCount(w, run);
    WriteBlocks(w, plan, dcPredictors);
}

std::vector<uint8_t> CPictureEncoder::EncodeI(const SFrame& frame, uint32_t time,
                                              const SPictureSettings& settings,
                                              qmov::CPicture& reconstruction)
{
    LoadSource(frame);
    CBitWriter w;
    w.WriteAlignedUInt32(time);
    // The running value starts at 1, so a picture coded at 4 sends its quantiser with the first
    // macroblock and then stays silent until it changes.
    int quantiser = 1;
    int32_t dc[3] = {128, 128, 128};
    for (uint32_t i = 0; i < count_; ++i) {
        SPlan plan;
        plan.quantiser = QuantiserFor(settings, i);
        PlanIntra(i, plan);
        WriteIMacroblockType(w, plan.quantiser != quantiser ? 17 : 1);
        if (plan.quantiser != quantiser) {
            w.Write(static_cast<uint32_t>(plan.quantiser), 5);
            quantiser = plan.quantiser;
        }
        WriteBlocks(w, plan, dc);
        Reconstruct(i, plan, nullptr, nullptr, reconstruction);
    }
    return w.Bytes();
}

std::vector<uint8_t> CPictureEncoder::EncodeP(const SFrame& frame, uint32_t time,
                                              const SPictureSettings& settings, const qmov::CPicture& past,
                                              qmov::CPicture& reconstruction)
{
    LoadSource(frame);
    const unsigned r = ResidualSizeFor(settings.searchRange, settings.fullSampleVectors);
    const int32_t scale = settings.fullSampleVectors ? 2 : 1;
    const int32_t zero[2] = {0, 0};

    std::vector<SPlan> plans(count_);
    for (uint32_t i = 0; i < count_; ++i) {
        SPlan& plan = plans[i];
        plan.quantiser = QuantiserFor(settings, i);
        SSearchResult best = Search(i, past, settings);
        // Tried separately because Search may have settled on another vector, and the bonus of 64
        // below needs the zero vector's own cost. With a best of 1000, a zero cost of 1060 still
        // wins.
        Predict(i, kMacroblockForward, zero, zero, &past, nullptr);
        // Still areas cost least as skipped macroblocks: a zero vector wins
        // unless motion is clearly better.
        const uint32_t zeroCost = LumaCost(i, scratch_);
        if (zeroCost <= best.cost + 64) {
            best.vector[0] = best.vector[1] = 0;
            best.cost = zeroCost;
        }
        // Intra must win by more than 512, as it also has to send all six blocks with their DC
        // values.
        if (IntraCost(i) + 512 < best.cost) {
            PlanIntra(i, plan);
            continue;
        }
        plan.directions = kMacroblockForward;
        plan.forward[0] = best.vector[0];
        plan.forward[1] = best.vector[1];
        // Needed again even for a zero vector that was just tried, because the search result may
        // have been kept instead. PlanInter takes its residual from this prediction.
        Predict(i, kMacroblockForward, plan.forward, zero, &past, nullptr);
        PlanInter(i, plan);
    }

    auto skippable = [&](const SPlan& p) {
        return settings.allowSkip && !p.intra && p.pattern == 0 && p.forward[0] == 0 && p.forward[1] == 0;
    };

    CBitWriter w;
    w.WriteAlignedUInt32(time);
    w.Write(settings.fullSampleVectors ? 1 : 0, 1);
    w.Write(r, 3);
    // These four bits stand where EncodeB writes its backward flag and size.
    w.Write(0, 4);
    int quantiser = 1;
    int32_t dc[3] = {128, 128, 128};
    int32_t predictor[2] = {0, 0};
    for (uint32_t i = 0; i < count_; ++i) {
        const SPlan& plan = plans[i];
        uint32_t run = 0;
        // Looks ahead from a coded macroblock, so the first of the picture is coded even if it
        // could be skipped. If 1 to 3 are skippable and 4 is not, macroblock 0 carries run 3 and
        // the loop goes on at 4.
        while (i + run + 1 < count_ && skippable(plans[i + run + 1])) {
            ++run;
        }
        const bool blocks = plan.intra || plan.pattern != 0;
        // A macroblock without blocks has no use for a quantiser, so a change waits until one with
        // blocks follows.
        const bool newQuantiser = blocks && plan.quantiser != quantiser;
        int type = 0;
        if (plan.intra) {
            type = kMacroblockIntra;
        } else if (plan.pattern == 0) {
            type = kMacroblockForward;
        } else if (plan.forward[0] == 0 && plan.forward[1] == 0) {
            type = kMacroblockPattern;
        } else {
            type = kMacroblockForward | kMacroblockPattern;
        }
        if (newQuantiser) {
            type |= kMacroblockQuantiser;
        }
        WritePMacroblockType(w, type);
        if (type & kMacroblockForward) {
            WriteVector(w, plan.forward, predictor, scale, r);
        } else {
            // No vector was sent, so prediction of the next one restarts from zero.
            predictor[0] = predictor[1] = 0;
        }
        WriteMacroblockBody(w, type, plan, run, quantiser, dc);
        Reconstruct(i, plan, &past, nullptr, reconstruction);
        if (run != 0) {
            // Skipped macroblocks reset the predictors as well. For DC this matters after an intra
            // macroblock, since WriteBlocks has already reset it after an inter one.
            dc[0] = dc[1] = dc[2] = 128;
            predictor[0] = predictor[1] = 0;
            for (uint32_t k = 1; k <= run; ++k) {
                reconstruction.CopySkippedMacroblock(i + k, past);
            }
            i += run;
        }
    }
    return w.Bytes();
}

std::vector<uint8_t> CPictureEncoder::EncodeB(const SFrame& frame, uint32_t time,
                                              const SPictureSettings& settings, const qmov::CPicture& past,
                                              const qmov::CPicture& future, qmov::CPicture& reconstruction)
{
    LoadSource(frame);
    const unsigned r = ResidualSizeFor(settings.searchRange, settings.fullSampleVectors);
    const int32_t scale = settings.fullSampleVectors ? 2 : 1;

    std::vector<SPlan> plans(count_);
    for (uint32_t i = 0; i < count_; ++i) {
        SPlan& plan = plans[i];
        plan.quantiser = QuantiserFor(settings, i);
        const SSearchResult forward = Search(i, past, settings);
        const SSearchResult backward = Search(i, future, settings);
        // The two vectors are searched independently and then tried together. The strict
        // comparisons below let the two-way prediction win ties.
        Predict(i, kMacroblockForward | kMacroblockBackward, forward.vector, backward.vector, &past, &future);
        const uint32_t bothCost = LumaCost(i, scratch_);
        uint32_t best = bothCost;
        int directions = kMacroblockForward | kMacroblockBackward;
        if (forward.cost < best) {
            best = forward.cost;
            directions = kMacroblockForward;
        }
        if (backward.cost < best) {
            best = backward.cost;
            directions = kMacroblockBackward;
        }
        if (IntraCost(i) + 512 < best) {
            PlanIntra(i, plan);
            continue;
        }
        plan.directions = directions;
        std::copy(forward.vector, forward.vector + 2, plan.forward);
        std::copy(backward.vector, backward.vector + 2, plan.backward);
        // A direction that is not used gets a zero vector, so the zeroVectors test further down
        // looks only at vectors that count.
        if (!(directions & kMacroblockForward)) {
            plan.forward[0] = plan.forward[1] = 0;
        }
        if (!(directions & kMacroblockBackward)) {
            plan.backward[0] = plan.backward[1] = 0;
        }
        Predict(i, directions, plan.forward, plan.backward, &past, &future);
        PlanInter(i, plan);
    }

    // A skipped macroblock repeats the type and vectors of the coded one
    // before its run, with no residual.
    auto repeats = [&](const SPlan& coded, const SPlan& p) {
        return settings.allowSkip && !coded.intra && !p.intra && p.pattern == 0 &&
               p.directions == coded.directions &&
               (!(p.directions & kMacroblockForward) || SameVectors(p.forward, coded.forward)) &&
               (!(p.directions & kMacroblockBackward) || SameVectors(p.backward, coded.backward));
    };

    CBitWriter w;
    w.WriteAlignedUInt32(time);
    // Flag and size are written twice, forward then backward; both directions use the same search
    // settings here.
    w.Write(settings.fullSampleVectors ? 1 : 0, 1);
    w.Write(r, 3);
    w.Write(settings.fullSampleVectors ? 1 : 0, 1);
    w.Write(r, 3);
    int quantiser = 1;
    int32_t dc[3] = {128, 128, 128};
    int32_t forwardPredictor[2] = {0, 0};
    int32_t backwardPredictor[2] = {0, 0};
    for (uint32_t i = 0; i < count_; ++i) {
        const SPlan& plan = plans[i];
        uint32_t run = 0;
        // Each candidate is compared with the coded macroblock, not with its neighbour. An intra
        // macroblock has a run of 0, because repeats rejects it.
        while (i + run + 1 < count_ && repeats(plan, plans[i + run + 1])) {
            ++run;
        }
        // A run that ends the picture is predicted with zero vectors: its
        // last macroblock is coded instead when that would differ.
        const bool zeroVectors =
            plan.forward[0] == 0 && plan.forward[1] == 0 && plan.backward[0] == 0 && plan.backward[1] == 0;
        // With count_ 10, i = 5 and 6 to 9 all repeating a moving macroblock, run drops from 4 to
        // 3 and macroblock 9 is coded on the next round with its vector.
        if (run != 0 && i + run + 1 >= count_ && !zeroVectors) {
            --run;
        }
        const bool blocks = plan.intra || plan.pattern != 0;
        const bool newQuantiser = blocks && plan.quantiser != quantiser;
        int type = plan.intra ? kMacroblockIntra : plan.directions;
        if (!plan.intra && plan.pattern != 0) {
            type |= kMacroblockPattern;
        }
        if (newQuantiser) {
            type |= kMacroblockQuantiser;
        }
        WriteBMacroblockType(w, type);
        if (type & kMacroblockForward) {
            WriteVector(w, plan.forward, forwardPredictor, scale, r);
        }
        if (type & kMacroblockBackward) {
            WriteVector(w, plan.backward, backwardPredictor, scale, r);
        }
        // Unlike in a P picture, both predictors survive a run of skipped macroblocks, and an
        // unused direction keeps its own; an intra macroblock clears them.
        if ((type & (kMacroblockForward | kMacroblockBackward)) == 0) {
            forwardPredictor[0] = forwardPredictor[1] = backwardPredictor[0] = backwardPredictor[1] = 0;
        }
        WriteMacroblockBody(w, type, plan, run, quantiser, dc);
        Reconstruct(i, plan, &past, &future, reconstruction);
        if (run != 0) {
            dc[0] = dc[1] = dc[2] = 128;
            // The copy keeps directions and vectors but drops the pattern, so each skipped
            // macroblock is rebuilt as pure prediction at its own position, without the coded
            // one's residual.
            SPlan skipped = plan;
            skipped.pattern = 0;
            for (uint32_t k = 1; k <= run; ++k) {
                Reconstruct(i + k, skipped, &past, &future, reconstruction);
            }
            i += run;
        }
    }
    return w.Bytes();
}

}  // namespace qmovenc
