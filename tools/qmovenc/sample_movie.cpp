/*
 * Makes test material whose content can be checked after coding: frames showing their own number
 * in seven-segment digits under a moving bar, and a sound track with a click at the start of each
 * second. Drawing and reading share DigitSegments, so a number can be recovered by sampling one
 * luma point per segment, provided both sides use the same width and height.
 */
#include "qmovenc/sample_movie.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qmovenc {

namespace {

constexpr uint8_t kBlack = 16;
constexpr uint8_t kWhite = 235;

// Segments a to g, bit 0 = a.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// right and bottom are exclusive, so rectangles sharing an edge do not overlap.
struct SRect {
    uint32_t left, top, right, bottom;
    uint32_t CentreX() const { return (left + right) / 2; }
    uint32_t CentreY() const { return (top + bottom) / 2; }
};

// The seven segments of digit `position`, in the order a to g.
void DigitSegments(int position, uint32_t width, uint32_t height, SRect segments[7])
{
    const uint32_t areaLeft = width / 8;
    const uint32_t cell = (width - 2 * areaLeft) / kSampleDigits;
    const uint32_t margin = cell / 8;
    const uint32_t left = areaLeft + static_cast<uint32_t>(position) * cell + margin;
    const uint32_t right = left + cell - 2 * margin;
    // At height 240 the digits span rows 60 to 209 and split at row 135. Their top lies at or
    // below the bar's bottom edge at a fifth of the height, so the bar cannot disturb a reading.
    const uint32_t top = height / 4;
    const uint32_t bottom = height - height / 8;
    const uint32_t middle = (top + bottom) / 2;
    // At a sixth of the shorter side or less, no segment reaches the centre of another, which
    // ReadSampleNumber relies on. Digits under 24 samples on that side get the minimum of 4
    // instead.
    const uint32_t thick = std::max<uint32_t>(4, std::min(right - left, bottom - top) / 6);
    segments[0] = {left, top, right, top + thick};
    segments[1] = {right - thick, top, right, middle};
    segments[2] = {right - thick, middle, right, bottom};
    segments[3] = {left, bottom - thick, right, bottom};
    segments[4] = {left, middle, left + thick, bottom};
    segments[5] = {left, top, left + thick, middle};
    segments[6] = {left, middle - thick / 2, right, middle - thick / 2 + thick};
}

void FillLuma(SFrame& frame, const SRect& r, uint8_t value)
{
    // Right and bottom are clipped to the frame, but r.left must not exceed the frame width,
    // because the count is an unsigned difference.
    for (uint32_t y = r.top; y < r.bottom && y < frame.height; ++y) {
        std::fill_n(frame.y.begin() + static_cast<std::ptrdiff_t>(y * frame.width + r.left),
                    std::min(r.right, frame.width) - r.left, value);
    }
}

void FillChroma(SFrame& frame, const SRect& r, uint8_t cb, uint8_t cr)
{
    // Chroma has half the resolution, so the start rounds down and the end rounds up to include
    // partly covered samples: columns 5 to 8 of luma touch chroma columns 2 to 4.
    for (uint32_t y = r.top / 2; y < (r.bottom + 1) / 2 && y < frame.ChromaHeight(); ++y) {
        for (uint32_t x = r.left / 2; x < (r.right + 1) / 2 && x < frame.ChromaWidth(); ++x) {
            frame.cb[y * frame.ChromaWidth() + x] = cb;
            frame.cr[y * frame.ChromaWidth() + x] = cr;
        }
    }
}

void PutLe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

// Byte by byte: GCC 12 takes a range insert into a vector still empty for a
// write past its end (-Wstringop-overflow).
void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(tag[i]));
    }
}

}  // namespace

void MakeSampleFrame(uint32_t index, uint32_t width, uint32_t height, SFrame& frame)
{
    frame.Allocate(width, height);
    // A bar sweeping the top band gives the encoder motion to predict.
    const uint32_t barWidth = std::max<uint32_t>(4, width / 20);
    // The modulus wraps the bar while it still fits whole. At width 320 it is 16 wide and moves 6
    // per frame, so index 50 puts it at 300 and index 51 at 306 % 304 = 2.
    const uint32_t barLeft = (index * std::max<uint32_t>(1, width / 50)) % (width - barWidth);
    const SRect bar = {barLeft, 0, barLeft + barWidth, height / 5};
    FillLuma(frame, bar, 160);
    FillChroma(frame, bar, 80, 200);
    uint32_t number = index;
    // Filled from the last digit backwards, giving leading zeros; digits beyond kSampleDigits are
    // dropped. Unlit segments are not painted and keep what Allocate left.
    for (int position = kSampleDigits - 1; position >= 0; --position) {
        SRect segments[7];
        DigitSegments(position, width, height, segments);
        const uint8_t lit = kSegments[number % 10];
        number /= 10;
        for (int s = 0; s < 7; ++s) {
            if (lit & (1u << s)) {
                FillLuma(frame, segments[s], kWhite);
            }
        }
    }
}

// Takes the size the frame was drawn at, not a decoder's rounded size, which would shift the
// sampling points.
int ReadSampleNumber(const std::function<int(uint32_t x, uint32_t y)>& luma, uint32_t width, uint32_t height)
{
    int number = 0;
    for (int position = 0; position < kSampleDigits; ++position) {
        SRect segments[7];
        DigitSegments(position, width, height, segments);
        uint8_t lit = 0;
        for (int s = 0; s < 7; ++s) {
            // The threshold is 125, midway between the two levels, which leaves wide room for
            // coding loss.
            if (luma(segments[s].CentreX(), segments[s].CentreY()) > (kBlack + kWhite) / 2) {
                lit |= static_cast<uint8_t>(1u << s);
            }
        }
        // The mask must match a digit exactly; one misread segment either gives -1 or turns it
        // into another digit.
        const uint8_t* digit = std::find(std::begin(kSegments), std::end(kSegments), lit);
        if (digit == std::end(kSegments)) {
            return -1;
        }
        number = number * 10 + static_cast<int>(digit - kSegments);
    }
    return number;
}

std::vector<uint8_t> MakeClickWave(uint32_t milliseconds)
{
    constexpr uint32_t kRate = 22050;
    constexpr uint32_t kClickFrames = kRate / 100;
    // Widened to 64 bits because the product passes 32 bits at about 195 seconds.
    const uint32_t frames = static_cast<uint32_t>(uint64_t{milliseconds} * kRate / 1000);
    std::vector<uint8_t> out;
    out.reserve(44 + std::size_t{frames} * 2);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own 8 bytes of the 44-byte header. One second gives 44100 data
    // bytes and a size of 44136.
    PutLe32(out, 36 + frames * 2);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLe32(out, 16);
    PutLe16(out, 1);
    PutLe16(out, 1);
    PutLe32(out, kRate);
    PutLe32(out, kRate * 2);
    PutLe16(out, 2);
    PutLe16(out, 16);
    PutTag(out, "data");
    PutLe32(out, frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t inSecond = i % kRate;
        double v = 0.0;
        if (inSecond < kClickFrames) {
            // Falls linearly from 1 towards 0 over 220 samples, about 10 ms, so the click ends
            // without a jump. The peak stays below 12000, well inside 16 bits.
            const double fade = 1.0 - static_cast<double>(inSecond) / kClickFrames;
            v = 12000.0 * fade * std::sin(2.0 * 3.14159265358979 * 2000.0 * inSecond / kRate);
        }
        PutLe16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))));
    }
    return out;
}

}  // namespace qmovenc
