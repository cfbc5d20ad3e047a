/*
 * Fills the macroblocks of a picture from residual blocks, from motion-compensated references, or
 * from both in one pass. The public macroblock operations check the index and the reference sizes
 * first, because everything after that works on unchecked plane offsets. Place turns a vector into
 * offsets and half-sample codes that keep the reads inside the reference, and the codes pick an
 * entry from the kernel tables. The Predict calls add to samples already present, so
 * WriteMacroblock has to run before them; the Store calls do both steps themselves.
 */
#include "movie/picture.h"

#include <algorithm>
#include <cstring>

#include "movie/prediction_kernels.h"

namespace qmov {

namespace {

// Where the reference region of a macroblock (16 x 16 luma, 8 x 8 chroma)
// is read: its code and the displacement from the destination, with the
// region and the extra column or row its half-sample code reads kept
// inside a plane of the given size. The region moves as a whole, so its
// blocks stay side by side. On vectors that stay inside, this is exactly
// the unclamped position.
struct SBlockSource {
    // Bit 0 asks for a horizontal half-sample, bit 1 for a vertical one.
    int code;
    // Counted in samples of the plane from the destination's own index, and often negative. It
    // works across pictures only because both have the same size.
    int32_t displacement;
};

// Example: a 16-sample region at originX 16 in a plane 32 wide, with dx 5 and a horizontal
// half-sample, may start at 32 - 16 - 1 = 15 at most. It is read from x 15, a displacement of -1,
// instead of from 21.
[[gnu::always_inline]] inline SBlockSource PlaceRegion(int32_t originX, int32_t originY, int32_t size,
                                                       int32_t planeWidth, int32_t planeHeight, int32_t dx,
                                                       int32_t dy, int code)
{
    int h = code & 1;
    int v = code >> 1;
    // A plane exactly as wide as the region has no extra column to read, so the half-sample is
    // dropped. Otherwise the upper bound of the clamp below would be -1, under its lower bound.
    // The rows are treated alike.
    if (planeWidth - size - h < 0) {
        h = 0;
    }
    if (planeHeight - size - v < 0) {
        v = 0;
    }
    const int32_t x = std::clamp(originX + dx, 0, planeWidth - size - h);
    const int32_t y = std::clamp(originY + dy, 0, planeHeight - size - v);
    // The code is rebuilt because either half-sample may just have been dropped.
    return {h + 2 * v, (y - originY) * planeWidth + (x - originX)};
}

struct SVectorParts {
    int code;
    int32_t dx;
    int32_t dy;
};

// Luma: whole samples are the vector halved toward minus infinity.
SVectorParts LumaParts(int32_t vx, int32_t vy)
{
    // The mask and the arithmetic shift agree for negative values too: -3 gives a whole step of -2
    // and a half-sample, together -1.5 samples.
    return {(vx & 1) + 2 * (vy & 1), vx >> 1, vy >> 1};
}

// Chroma: the vector is first halved toward zero.
SVectorParts ChromaParts(int32_t vx, int32_t vy)
{
    // Chroma planes have half the resolution, so the halved vector is again in half-samples, now
    // of chroma. A vector of -3 becomes -1, which is -0.5 chroma samples; 5 becomes 2, one whole
    // sample.
    return LumaParts(vx / 2, vy / 2);
}

// Top-left sample of the four luma quarters and of the chroma block of
// macroblock i.
struct SMacroblockOrigin {
    int32_t x;
    int32_t y;
};

// Needs a width of at least 16, or the division is by zero; callers make sure of it by checking
// the index against MacroblockCount first. In a picture 48 wide there are 3 columns, so index 4
// lies at (16, 16).
SMacroblockOrigin Origin(uint32_t index, uint32_t width)
{
    const uint32_t columns = width / 16;
    return {static_cast<int32_t>(16 * (index % columns)), static_cast<int32_t>(16 * (index / columns))};
}

// Where the samples of macroblock i and of its reference region lie for
// one vector: the luma and chroma start of the macroblock and the code and
// displacement of each region.
struct SPlacement {
    // Both indexes depend on the origin alone, so the placements of two vectors for one macroblock
    // share them.
    int32_t lumaIndex;
    int32_t chromaIndex;
    SBlockSource luma;
    SBlockSource chroma;
};

// Works in signed numbers because displacements may be negative. Luma and chroma are placed
// separately, each clamped against its own plane, so one may be moved while the other stays where
// its vector points.
SPlacement Place(const SMacroblockOrigin& o, uint32_t width, uint32_t height, int32_t vx, int32_t vy)
{
    const int32_t w = static_cast<int32_t>(width);
    const int32_t h = static_cast<int32_t>(height);
    const SVectorParts luma = LumaParts(vx, vy);
    const SVectorParts chroma = ChromaParts(vx, vy);
    return {o.y * w + o.x, (o.y / 2) * (w / 2) + o.x / 2,
            PlaceRegion(o.x, o.y, 16, w, h, luma.dx, luma.dy, luma.code),
            PlaceRegion(o.x / 2, o.y / 2, 8, w / 2, h / 2, chroma.dx, chroma.dy, chroma.code)};
}

// Asks the cache for the luma rows that the macroblock two columns on
// reads with the same displacement. A hint only: the address is worked out
// as an integer and never dereferenced.
[[gnu::always_inline]] inline void PrefetchLumaAhead(const int16_t* source, int32_t width)
{
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(source) + 32 * sizeof(int16_t);
    const uintptr_t rowBytes = static_cast<uintptr_t>(width) * sizeof(int16_t);
    // Seventeen rows, since a vertical half-sample reads one row below the 16.
    for (int row = 0; row <= 16; ++row) {
        __builtin_prefetch(reinterpret_cast<const void*>(ahead + row * rowBytes));
    }
}

// The residual blocks a store reads: luma when any quarter is coded.
const int16_t* LumaResidual(const int16_t blocks[6][64], int coded)
{
    // The mask covers bits 5 to 2, which stand for blocks 0 to 3. One coded quarter is enough to
    // pass on all four, so the uncoded ones must really hold zeros.
    return (coded & 0x3C) != 0 ? blocks[0] : nullptr;
}

const int16_t* ChromaResidual(const int16_t blocks[6][64], int coded, int block)
{
    // Block 4 (Cb) tests bit 1 and block 5 (Cr) bit 0.
    return (coded & (32 >> block)) != 0 ? blocks[block] : nullptr;
}

// Quarters run top left, top right, bottom left, bottom right, in the order of blocks 0 to 3.
constexpr int32_t kQuarterX[4] = {0, 8, 0, 8};
constexpr int32_t kQuarterY[4] = {0, 0, 8, 8};

}  // namespace

bool CPicture::Allocate(uint32_t movieWidth, uint32_t movieHeight)
{
    // Rounds up to whole macroblocks: 100 becomes 112, while 112 stays as it is.
    const uint64_t w = (static_cast<uint64_t>(movieWidth) + 15) / 16 * 16;
    const uint64_t h = (static_cast<uint64_t>(movieHeight) + 15) / 16 * 16;
    ready = 0;
    referenced = 0;
    if (w * h > kMaxPictureSamples) {
        // A size of 0 makes MacroblockCount 0, so the macroblock operations refuse every index
        // until an allocation succeeds.
        width = height = 0;
        y.clear();
        cb.clear();
        cr.clear();
        return false;
    }
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    y.assign(w * h, 0);
    // Half the width times half the height; the division is exact because both sides are multiples
    // of 16.
    cb.assign(w * h / 4, 0);
    cr.assign(w * h / 4, 0);
    return true;
}

// Overwrites the macroblock, so earlier contents do not matter. The blocks hold plain rows of 8
// samples.
bool CPicture::WriteMacroblock(uint32_t index, const int16_t blocks[6][64])
{
    if (index >= MacroblockCount()) {
        return false;
    }
    const SMacroblockOrigin o = Origin(index, width);
    for (int q = 0; q < 4; ++q) {
        // In a picture 32 wide, macroblock 1 starts at (16, 0), so its quarter 3 begins at sample
        // 8 * 32 + 16 + 8 = 280.
        int16_t* d = y.data() + (o.y + kQuarterY[q]) * static_cast<int32_t>(width) + o.x + kQuarterX[q];
        for (int row = 0; row < 8; ++row) {
            std::memcpy(d + row * width, blocks[q] + 8 * row, 8 * sizeof(int16_t));
        }
    }
    const uint32_t chromaWidth = width / 2;
    // The chroma block sits at half the luma origin in both directions, and its rows are half a
    // picture width apart.
    const size_t chromaStart = static_cast<size_t>(o.y / 2) * chromaWidth + static_cast<size_t>(o.x / 2);
    for (int row = 0; row < 8; ++row) {
        std::memcpy(cb.data() + chromaStart + row * chromaWidth, blocks[4] + 8 * row, 8 * sizeof(int16_t));
        std::memcpy(cr.data() + chromaStart + row * chromaWidth, blocks[5] + 8 * row, 8 * sizeof(int16_t));
    }
    return true;
}

bool CPicture::PredictOneReference(uint32_t index, const CPicture& reference, int32_t vx, int32_t vy)
{
    if (index >= MacroblockCount() || !SameSize(reference)) {
        return false;
    }
    const SPlacement p = Place(Origin(index, width), width, height, vx, vy);
    const int32_t w = static_cast<int32_t>(width);
    // The four 8 x 8 luma blocks in one 16 x 16 call: the same samples.
    kPredictionKernels.one16[p.luma.code](y.data() + p.lumaIndex,
                                          reference.y.data() + p.lumaIndex + p.luma.displacement, w);
    // Cb and Cr have the same geometry, so one placement serves both.
    AddPrediction(EPlane::Cb, p.chroma.code, p.chromaIndex, w / 2, reference, p.chroma.displacement);
    AddPrediction(EPlane::Cr, p.chroma.code, p.chromaIndex, w / 2, reference, p.chroma.displacement);
    return true;
}

// Each reference gets its own placement, so clamping one vector leaves the other alone. As with
// one reference, the result is added to what the macroblock already holds.
bool CPicture::PredictTwoReferences(uint32_t index, const CPicture& forward, int32_t forwardX,
                                    int32_t forwardY, const CPicture& backward, int32_t backwardX,
                                    int32_t backwardY)
{
    if (index >= MacroblockCount() || !SameSize(forward) || !SameSize(backward)) {
        return false;
    }
    const SMacroblockOrigin o = Origin(index, width);
    const SPlacement a = Place(o, width, height, forwardX, forwardY);
    const SPlacement b = Place(o, width, height, backwardX, backwardY);
    const int32_t w = static_cast<int32_t>(width);
    // The table has one entry for each pair of codes, forward first: forward code 1 with backward
    // code 2 picks entry 6. The backward read can start from a.lumaIndex because both placements
    // share the origin.
    kPredictionKernels.two16[4 * a.luma.code + b.luma.code](
        y.data() + a.lumaIndex, forward.y.data() + a.lumaIndex + a.luma.displacement,
        backward.y.data() + a.lumaIndex + b.luma.displacement, w);
    const int selector = 4 * a.chroma.code + b.chroma.code;
    AddAveragedPrediction(EPlane::Cb, selector, a.chromaIndex, w / 2, forward, a.chroma.displacement,
                          backward, b.chroma.displacement);
    AddAveragedPrediction(EPlane::Cr, selector, a.chromaIndex, w / 2, forward, a.chroma.displacement,
                          backward, b.chroma.displacement);
    return true;
}

// The vector goes through the same Place as in PredictOneReference, which keeps the samples read,
// clamping included, the same in both routes.
bool CPicture::StorePredictedMacroblock(uint32_t index, const int16_t blocks[6][64], int coded,
                                        const CPicture& reference, int32_t vx, int32_t vy)
{
    if (index >= MacroblockCount() || !SameSize(reference)) {
        return false;
    }
    const SPlacement p = Place(Origin(index, width), width, height, vx, vy);
    const int32_t w = static_cast<int32_t>(width);
    PrefetchLumaAhead(reference.y.data() + p.lumaIndex + p.luma.displacement, w);
    kPredictionKernels.store16[p.luma.code](y.data() + p.lumaIndex,
                                            reference.y.data() + p.lumaIndex + p.luma.displacement, w,
                                            LumaResidual(blocks, coded));
    // Start of the reference block, valid in both chroma planes.
    const int32_t from = p.chromaIndex + p.chroma.displacement;
    kPredictionKernels.storeChroma[p.chroma.code](cb.data() + p.chromaIndex, cr.data() + p.chromaIndex,
                                                  reference.cb.data() + from, reference.cr.data() + from,
                                                  w / 2, ChromaResidual(blocks, coded, 4),
                                                  ChromaResidual(blocks, coded, 5));
    return true;
}

bool CPicture::StorePredictedMacroblock(uint32_t index, const int16_t blocks[6][64], int coded,
                                        const CPicture& forward, int32_t forwardX, int32_t forwardY,
                                        const CPicture& backward, int32_t backwardX, int32_t backwardY)
{
    if (index >= MacroblockCount() || !SameSize(forward) || !SameSize(backward)) {
        return false;
    }
    // One origin for both: the division that finds it is the slow part.
    const SMacroblockOrigin o = Origin(index, width);
    const SPlacement a = Place(o, width, height, forwardX, forwardY);
    const SPlacement b = Place(o, width, height, backwardX, backwardY);
    const int32_t w = static_cast<int32_t>(width);
    // Each reference has its own displacement and so its own rows to fetch ahead.
    PrefetchLumaAhead(forward.y.data() + a.lumaIndex + a.luma.displacement, w);
    PrefetchLumaAhead(backward.y.data() + a.lumaIndex + b.luma.displacement, w);
    kPredictionKernels.storeTwo16[4 * a.luma.code + b.luma.code](
        y.data() + a.lumaIndex, forward.y.data() + a.lumaIndex + a.luma.displacement,
        backward.y.data() + a.lumaIndex + b.luma.displacement, w, LumaResidual(blocks, coded));
    // Each start adds its own displacement to the shared chroma index; the table entry is again
    // four times the forward code plus the backward one.
    const int32_t fromA = a.chromaIndex + a.chroma.displacement;
    const int32_t fromB = a.chromaIndex + b.chroma.displacement;
    kPredictionKernels.storeTwoChroma[4 * a.chroma.code + b.chroma.code](
        cb.data() + a.chromaIndex, cr.data() + a.chromaIndex, forward.cb.data() + fromA,
        forward.cr.data() + fromA, backward.cb.data() + fromB, backward.cr.data() + fromB, w / 2,
        ChromaResidual(blocks, coded, 4), ChromaResidual(blocks, coded, 5));
    return true;
}

// Takes the samples from the same position in the reference, without vector or residual. With a
// displacement of 0 the read cannot leave the plane once the index and size are checked, so no
// placement is needed.
bool CPicture::CopySkippedMacroblock(uint32_t index, const CPicture& reference)
{
    if (index >= MacroblockCount() || !SameSize(reference)) {
        return false;
    }
    const SMacroblockOrigin o = Origin(index, width);
    const int32_t w = static_cast<int32_t>(width);
    for (int q = 0; q < 4; ++q) {
        CopyBlock(EPlane::Y, (o.y + kQuarterY[q]) * w + o.x + kQuarterX[q], w, reference, 0);
    }
    const int32_t destination = (o.y / 2) * (w / 2) + o.x / 2;
    CopyBlock(EPlane::Cb, destination, w / 2, reference, 0);
    CopyBlock(EPlane::Cr, destination, w / 2, reference, 0);
    return true;
}

// One index addresses both pictures, so the reference plane must have the same stride as this one.
// The code must already be limited to 0..3, as PlaceRegion returns it.
void CPicture::AddPrediction(EPlane plane, int code, int32_t destinationIndex, int32_t stride,
                             const CPicture& reference, int32_t displacement)
{
    kPredictionKernels.one[code](Plane(plane).data() + destinationIndex,
                                 reference.Plane(plane).data() + destinationIndex + displacement, stride);
}

// The selector is four times the code for referenceA plus the code for referenceB, so swapping the
// references means rebuilding it as well.
void CPicture::AddAveragedPrediction(EPlane plane, int selector, int32_t destinationIndex, int32_t stride,
                                     const CPicture& referenceA, int32_t displacementA,
                                     const CPicture& referenceB, int32_t displacementB)
{
    kPredictionKernels.two[selector](Plane(plane).data() + destinationIndex,
                                     referenceA.Plane(plane).data() + destinationIndex + displacementA,
                                     referenceB.Plane(plane).data() + destinationIndex + displacementB,
                                     stride);
}

void CPicture::CopyBlock(EPlane plane, int32_t destinationIndex, int32_t stride, const CPicture& reference,
                         int32_t displacement)
{
    CopyBlockKernel(Plane(plane).data() + destinationIndex,
                    reference.Plane(plane).data() + destinationIndex + displacement, stride);
}

}  // namespace qmov
