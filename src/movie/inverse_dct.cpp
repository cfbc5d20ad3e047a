#include "movie/inverse_dct.h"

namespace qmov {

const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const int32_t kPrescale[64] = {32, 44, 42, 38, 32, 25, 17, 9,  44, 62, 58, 52, 44, 35, 24, 12,
                               42, 58, 55, 49, 42, 33, 23, 12, 38, 52, 49, 44, 38, 30, 20, 10,
                               32, 44, 42, 38, 32, 25, 17, 9,  25, 35, 33, 30, 25, 20, 14, 7,
                               17, 24, 23, 20, 17, 14, 9,  5,  9,  12, 12, 10, 9,  7,  5,  2};

namespace {

// Unsigned arithmetic wraps by definition; the signed view is taken only to
// divide, where the results match plain 32-bit signed arithmetic on every
// input that does not overflow.
using Word = uint32_t;

inline int32_t Signed(Word v)
{
    return static_cast<int32_t>(v);
}

inline Word RoundTruncated(Word v)
{
    return static_cast<Word>(Signed(v + 128) / 256);
}

inline Word RoundFloor(Word v)
{
    return static_cast<Word>(Signed(v + 128) >> 8);
}

// One 8-point butterfly over x[0], x[step], ..., x[7 * step], in place.
template <bool kRowPass>
inline void Butterfly(Word* x, int step)
{
    const Word x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
    const Word x4 = x[4 * step], x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
    const Word s17 = x1 + x7, d17 = x1 - x7, s53 = x5 + x3, d53 = x5 - x3;
    const Word s = s17 + s53;
    const Word a = RoundTruncated(473u * d17 - 196u * d53) - s;
    Word b;
    if constexpr (kRowPass) {
        b = a - RoundTruncated(362u * (s17 - s53));
    } else {
        b = a - RoundFloor(362u * (s17 - s53));
    }
    const Word g = RoundTruncated(362u * (x2 - x6)) - (x2 + x6);
    const Word e0 = x0 + x4 + x2 + x6;
    const Word e3 = x0 + x4 - x2 - x6;
    const Word e1 = (x0 - x4) + g;
    const Word e2 = (x0 - x4) - g;
    const Word d = Word{0} - b - RoundTruncated(196u * d17 + 473u * d53);
    x[0] = e0 + s;
    x[step] = e1 + a;
    x[2 * step] = e2 - b;
    x[3 * step] = e3 - d;
    x[4 * step] = e3 + d;
    x[5 * step] = e2 + b;
    x[6 * step] = e1 - a;
    x[7 * step] = e0 - s;
}

}  // namespace

void InverseDct(const int32_t coefficients[64], int16_t out[64])
{
    Word w[64];
    for (int i = 0; i < 64; ++i) {
        w[i] = static_cast<Word>(coefficients[i]);
    }
    for (int column = 0; column < 8; ++column) {
        Word* x = w + column;
        // A column with no AC terms passes its DC through every output
        // unchanged, exactly as the butterfly would.
        if ((x[8] | x[16] | x[24] | x[32] | x[40] | x[48] | x[56]) == 0) {
            for (int k = 8; k < 64; k += 8) {
                x[k] = x[0];
            }
            continue;
        }
        Butterfly<false>(x, 8);
    }
    for (int row = 0; row < 8; ++row) {
        Word* x = w + 8 * row;
        int16_t* o = out + 8 * row;
        // As for columns: a row without AC terms gives its DC everywhere.
        if ((x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7]) == 0) {
            const int16_t value = static_cast<int16_t>(Signed(x[0] + 128) / 256);
            for (int i = 0; i < 8; ++i) {
                o[i] = value;
            }
            continue;
        }
        Butterfly<true>(x, 1);
        for (int i = 0; i < 8; ++i) {
            o[i] = static_cast<int16_t>(Signed(x[i] + 128) / 256);
        }
    }
}

}  // namespace qmov
