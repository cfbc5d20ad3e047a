/*
 * Reads the fixed fields of a QNT header and prepares a plane for packing in two steps.
 * PredictPlane turns values into residuals in row order, and PlaneToBlocks can then regroup such a
 * grid into 2×2 blocks. The functions share no state, so the caller supplies every buffer at its
 * full size.
 */
#include "images/qnt_format.h"

#include "images/picture_bytes.h"

namespace qnt {

namespace {

constexpr int kFieldsLength = 32;

}  // namespace

bool ParseHeader(const uint8_t* data, int length, Header& header)
{
    if (data == nullptr || length < 8) {
        return false;
    }
    header.version = decodecg::ReadLE32(data + 4);
    int offset = 8;
    if (header.version == 0) {
        header.header_size = kVersion0HeaderSize;
    } else if (header.version == 1 || header.version == 2) {
        if (length < 12) {
            return false;
        }
        header.header_size = decodecg::ReadLE32(data + 8);
        offset = 12;
    } else {
        return false;
    }
    // The fields take 32 bytes from the offset, so version 0 needs at least 40 bytes and versions
    // 1 and 2 need 44. On failure the header may already hold a new version or header size.
    if (length - offset < kFieldsLength) {
        return false;
    }
    const uint8_t* p = data + offset;
    header.origin_x = decodecg::ReadLE32(p);
    header.origin_y = decodecg::ReadLE32(p + 4);
    header.width = decodecg::ReadLE32(p + 8);
    header.height = decodecg::ReadLE32(p + 12);
    header.bits_per_pixel = decodecg::ReadLE32(p + 16);
    // The four bytes at p + 20 are passed over, hence the jump from 16 to 24.
    header.colour_size = decodecg::ReadLE32(p + 24);
    header.alpha_size = decodecg::ReadLE32(p + 28);
    return true;
}

void PredictPlane(const uint8_t* values, int64_t pitch, int step, int width, int height, uint8_t* residuals,
                  int64_t grid_width)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = values + pitch * y;
        // The first row has no row above it; pointing at itself avoids forming an address before
        // the buffer.
        const uint8_t* above = y > 0 ? row - pitch : row;
        uint8_t* out = residuals + grid_width * y;
        for (int x = 0; x < width; ++x) {
            const uint8_t value = row[static_cast<int64_t>(x) * step];
            unsigned prediction;
            if (x == 0 && y == 0) {
                out[x] = value;
                continue;
            }
            if (y == 0) {
                prediction = row[static_cast<int64_t>(x - 1) * step];
            } else if (x == 0) {
                prediction = above[0];
            } else {
                prediction = (static_cast<unsigned>(above[static_cast<int64_t>(x) * step]) +
                              row[static_cast<int64_t>(x - 1) * step]) >>
                             1;
            }
            // The difference wraps modulo 256. With 10 above and 13 to the left the prediction is
            // 11: value 9 stores 2, value 12 stores 255, and 11 - 255 wraps back to 12.
            out[x] = static_cast<uint8_t>(prediction - value);
        }
    }
}

void PlaneToBlocks(const uint8_t* plane, uint8_t* blocks, int64_t grid_width, int64_t grid_height)
{
    // Both sides must be even, because each step reads two rows and two columns. In a grid 4 wide
    // the first block takes indices 0, 4, 1, 5 and the next 2, 6, 3, 7.
    for (int64_t y = 0; y < grid_height; y += 2) {
        const uint8_t* top = plane + grid_width * y;
        const uint8_t* bottom = top + grid_width;
        for (int64_t x = 0; x < grid_width; x += 2) {
            *blocks++ = top[x];
            *blocks++ = bottom[x];
            *blocks++ = top[x + 1];
            *blocks++ = bottom[x + 1];
        }
    }
}

}  // namespace qnt
