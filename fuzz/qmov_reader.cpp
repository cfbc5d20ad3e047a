// Feeds the movie reader. The first byte picks the form: a whole QMOV file
// (written to a temporary file and read through CQmovDecoder), or the rest
// of the input as the frame records of a small movie, decoded as an I, a P
// and a B picture in turn, so that the picture decoder is reached without
// the fuzzer having to build a file around it. Decoded pictures are packed
// too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "movie/pack_picture.h"
#include "movie/picture.h"
#include "movie/picture_decoder.h"
#include "movie/qmov_decoder.h"

namespace {

void Pack(const qmov::CPicture& picture)
{
    // Deliberately narrower and lower than the picture: packing must clip.
    const uint32_t width = picture.width > 8 ? picture.width - 8 : picture.width;
    const uint32_t height = picture.height > 4 ? picture.height - 4 : picture.height;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    qmov::PackPicture(picture, pixels.data(), static_cast<size_t>(width) * 4, width, height);
}

// One file per process, removed when the process ends.
struct STemporaryFile {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("qmov_fuzz_" + std::to_string(std::random_device()()) + ".qmov"))
                           .string();
    ~STemporaryFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

const std::string& TemporaryPath()
{
    static const STemporaryFile file;
    return file.path;
}

void ReadWholeFile(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(TemporaryPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    qmov::CQmovDecoder decoder;
    if (!decoder.Open(TemporaryPath())) {
        return;
    }
    qmov::CPicture pictures[3];
    for (int i = 0; i < 64; ++i) {
        qmov::CPicture* free = nullptr;
        for (qmov::CPicture& p : pictures) {
            if (!p.referenced) {
                free = &p;
                break;
            }
        }
        if (free == nullptr || !free->Allocate(decoder.header.width, decoder.header.height)) {
            return;
        }
        if (i == 3 && !decoder.header.index.empty()) {
            decoder.pendingSeekOffset = decoder.header.index.begin()->second;
        }
        int32_t time = 0;
        if (!decoder.DecodeNextFrame(*free, time)) {
            return;
        }
        Pack(*free);
    }
}

void DecodeRecords(const std::uint8_t* data, std::size_t size)
{
    qmov::SQmovHeader header;
    header.version = 3;
    header.width = 40;
    header.height = 24;
    std::memset(header.intraMatrix, 16, 64);
    std::memset(header.nonIntraMatrix, 16, 64);
    if (size > 128) {
        std::memcpy(header.intraMatrix, data, 64);
        std::memcpy(header.nonIntraMatrix, data + 64, 64);
        data += 128;
        size -= 128;
    }
    qmov::CPictureDecoder decoder(&header);
    qmov::CPicture i, p, b;
    i.Allocate(header.width, header.height);
    p.Allocate(header.width, header.height);
    b.Allocate(header.width, header.height);
    const std::size_t third = size / 3;
    int32_t time = 0;
    if (decoder.DecodeIPicture(i, time, data, third)) {
        Pack(i);
    }
    if (decoder.DecodePPicture(p, time, data + third, third)) {
        Pack(p);
    }
    if (decoder.DecodeBPicture(b, time, data + 2 * third, size - 2 * third)) {
        Pack(b);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    if (data[0] & 1) {
        DecodeRecords(data + 1, size - 1);
    } else {
        ReadWholeFile(data + 1, size - 1);
    }
    return 0;
}
