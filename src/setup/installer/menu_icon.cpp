#include "setup/installer/menu_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/memory.h"
#include "base/zlib_compressor.h"

namespace {

constexpr int kSide = 48;
constexpr int kSamples = 4;

void PutBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

void PutChunk(std::string& out, const char* type, const std::string& data)
{
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    PutBigEndian(out, grendo::Crc32(body.data(), body.size()));
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax;
    const float dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

bool InRoundedSquare(float x, float y)
{
    constexpr float kLow = 2.0f;
    constexpr float kHigh = kSide - 2.0f;
    constexpr float kRadius = 9.0f;
    const float cx = std::clamp(x, kLow + kRadius, kHigh - kRadius);
    const float cy = std::clamp(y, kLow + kRadius, kHigh - kRadius);
    return x >= kLow && x <= kHigh && y >= kLow && y <= kHigh && std::hypot(x - cx, y - cy) <= kRadius;
}

bool InMark(float x, float y)
{
    constexpr float kHalfWidth = 3.6f;
    return SegmentDistance(x, y, 13.0f, 13.0f, 24.0f, 35.0f) <= kHalfWidth ||
           SegmentDistance(x, y, 24.0f, 35.0f, 35.0f, 13.0f) <= kHalfWidth;
}

}  // namespace

std::string MakeMenuIconPng()
{
    // Rows with their filter byte (0, none); every pixel supersampled.
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(kSide) * (1 + kSide * 4));
    for (int y = 0; y < kSide; ++y) {
        rows.push_back(0);
        for (int x = 0; x < kSide; ++x) {
            int square = 0;
            int mark = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float fx = x + (sx + 0.5f) / kSamples;
                    const float fy = y + (sy + 0.5f) / kSamples;
                    if (InRoundedSquare(fx, fy)) {
                        ++square;
                        mark += InMark(fx, fy) ? 1 : 0;
                    }
                }
            }
            constexpr int kAll = kSamples * kSamples;
            // Blue darkening downwards, the mark white over it.
            const float shade = 1.0f - 0.35f * static_cast<float>(y) / kSide;
            const float white = square > 0 ? static_cast<float>(mark) / square : 0.0f;
            const auto channel = [&](float blue) {
                return static_cast<std::uint8_t>(
                    std::lround(255.0f * (white + (1.0f - white) * blue * shade)));
            };
            rows.push_back(channel(0.17f));
            rows.push_back(channel(0.36f));
            rows.push_back(channel(0.72f));
            rows.push_back(static_cast<std::uint8_t>(255 * square / kAll));
        }
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBigEndian(header, kSide);
    PutBigEndian(header, kSide);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);
    common::CInterfacePtr<ICompressor> compressor = grendo::CreateZlibCompressor(0);
    common::CInterfacePtr<IMemory> packed =
        compressor ? compressor->Compress(rows.data(), static_cast<std::int32_t>(rows.size()))
                   : common::CInterfacePtr<IMemory>();
    if (!packed) {
        return {};
    }
    PutChunk(png, "IDAT",
             std::string(reinterpret_cast<const char*>(packed->GetData()),
                         static_cast<std::size_t>(packed->GetSize())));
    PutChunk(png, "IEND", {});
    return png;
}
