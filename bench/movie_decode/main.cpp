// Movie decoding speed: a 1280 x 720 I/P/B movie made by qmovenc, decoded
// on one core through the file reader, and packed as the player does for
// every picture it shows. Times are processor time of this one thread.
//
//   bench_movie_decode [--frames N] [--quantiser Q] [--yuv FILE] [--keep FILE] [--passes N]
//   bench_movie_decode --movie FILE [--passes N]
//
// --yuv writes the source frames as raw 4:2:0 so that another decoder can
// be timed on a stream of the same pictures (see the run script); --keep
// keeps the movie file. --movie decodes a 1280 x 720 movie kept earlier
// instead of making one, so that a profile of it holds only decoding. The
// last line is a digest of every decoded sample, which a change to the
// decoder must leave as it was for the same movie file. Each time is the
// best of --passes passes (5 by default).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "movie/pack_picture.h"
#include "movie/picture.h"
#include "movie/qmov_decoder.h"
#include "qmovenc/qmov_encoder.h"

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kFramesPerSecond = 30;

// Textured background panning slowly, a few moving objects and mild
// noise: P and B pictures find motion, skips and residuals.
std::vector<qmovenc::SFrame> MakeFrames(uint32_t count)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(-2, 2);
    std::vector<qmovenc::SFrame> frames(count);
    for (uint32_t f = 0; f < count; ++f) {
        qmovenc::SFrame& frame = frames[f];
        frame.Allocate(kWidth, kHeight);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const double u = (x + f) * 0.05;
                const double v = y * 0.043;
                int value =
                    120 + static_cast<int>(50 * std::sin(u) * std::cos(v) + 30 * std::sin(u * 0.3 + v * 0.7));
                for (int object = 0; object < 4; ++object) {
                    const int cx = 200 + object * 260 + static_cast<int>(f * (2 + object));
                    const int cy = 150 + object * 120 + static_cast<int>(f * (object - 1));
                    const int dx = static_cast<int>(x) - cx;
                    const int dy = static_cast<int>(y) - cy;
                    if (dx * dx + dy * dy < 60 * 60) {
                        value = 40 + ((dx / 8 + dy / 8) & 1) * 160;
                    }
                }
                frame.y[y * kWidth + x] = static_cast<uint8_t>(std::clamp(value + noise(random), 16, 235));
            }
        }
        for (uint32_t y = 0; y < kHeight / 2; ++y) {
            for (uint32_t x = 0; x < kWidth / 2; ++x) {
                const size_t i = y * (kWidth / 2) + x;
                frame.cb[i] = static_cast<uint8_t>(128 + 40 * std::sin((x + f / 2.0) * 0.02));
                frame.cr[i] = static_cast<uint8_t>(128 + 40 * std::cos(y * 0.03));
            }
        }
    }
    return frames;
}

struct SPass {
    uint32_t pictures = 0;
    double seconds = 0;
};

// Decodes every picture of the file into whichever of three picture buffers
// made beforehand no reference holds, as the player's pool is, and hands each
// to `picture`. False when the file does not open. Every macroblock writes all
// its samples, so the buffers need no clearing between pictures.
template <typename FPicture>
bool DecodePictures(const std::string& path, qmov::CPicture (&buffers)[3], FPicture&& picture)
{
    // References left by an earlier pass belong to a decoder that is gone.
    for (qmov::CPicture& b : buffers) {
        b.referenced = 0;
    }
    qmov::CQmovDecoder decoder;
    if (!decoder.Open(path)) {
        return false;
    }
    for (;;) {
        qmov::CPicture* free = nullptr;
        for (qmov::CPicture& b : buffers) {
            if (!b.referenced) {
                free = &b;
                break;
            }
        }
        if (free == nullptr) {
            return true;
        }
        free->ready = 0;
        int32_t time = 0;
        if (!decoder.DecodeNextFrame(*free, time)) {
            return true;
        }
        picture(*free);
    }
}

// Decodes the whole file, optionally packing each picture.
SPass DecodeFile(const std::string& path, bool pack, qmov::CPicture (&buffers)[3],
                 std::vector<uint8_t>& pixels)
{
    SPass pass;
    const std::clock_t start = std::clock();
    if (!DecodePictures(path, buffers, [&](qmov::CPicture& picture) {
            if (pack) {
                qmov::PackPicture(picture, pixels.data(), kWidth * 4, kWidth, kHeight);
            }
            ++pass.pictures;
        })) {
        return SPass{};
    }
    pass.seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    return pass;
}

// FNV-1a over the samples of every picture in decoding order.
uint64_t DigestFile(const std::string& path, qmov::CPicture (&buffers)[3])
{
    uint64_t digest = 14695981039346656037ull;
    if (!DecodePictures(path, buffers, [&](const qmov::CPicture& picture) {
            for (const std::vector<int16_t>* plane : {&picture.y, &picture.cb, &picture.cr}) {
                for (const int16_t sample : *plane) {
                    digest = (digest ^ static_cast<uint16_t>(sample)) * 1099511628211ull;
                }
            }
        })) {
        return 0;
    }
    return digest;
}

// Best of some passes without and with packing; expected is the number of
// pictures the movie holds (0: whatever it holds, at least one).
bool TimeDecoding(const std::string& path, uint32_t expected, int passes)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    qmov::CPicture buffers[3];
    for (qmov::CPicture& b : buffers) {
        b.Allocate(kWidth, kHeight);
    }
    for (bool pack : {false, true}) {
        double best = 1e30;
        uint32_t pictures = 0;
        for (int run = 0; run < passes; ++run) {
            const SPass pass = DecodeFile(path, pack, buffers, pixels);
            best = std::min(best, pass.seconds);
            pictures = pass.pictures;
        }
        if (pictures == 0 || (expected != 0 && pictures != expected)) {
            std::fprintf(stderr, "decoded %u of %u pictures\n", pictures, expected);
            return false;
        }
        const double rate = pictures / best;
        std::printf("%s: %.4f s for %u pictures, %.1f pictures/s, %.2fx real time at %u pictures/s\n",
                    pack ? "decode+pack" : "decode", best, pictures, rate, rate / kFramesPerSecond,
                    kFramesPerSecond);
    }
    std::printf("digest: %016llx\n", static_cast<unsigned long long>(DigestFile(path, buffers)));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    uint32_t frameCount = 90;
    int quantiser = 6;
    std::string yuvPath;
    std::string keepPath;
    std::string moviePath;
    int passes = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) {
            frameCount = static_cast<uint32_t>(std::max(1, std::atoi(argv[i + 1])));
        } else if (std::strcmp(argv[i], "--quantiser") == 0) {
            quantiser = std::clamp(std::atoi(argv[i + 1]), 1, 31);
        } else if (std::strcmp(argv[i], "--yuv") == 0) {
            yuvPath = argv[i + 1];
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keepPath = argv[i + 1];
        } else if (std::strcmp(argv[i], "--movie") == 0) {
            moviePath = argv[i + 1];
        } else if (std::strcmp(argv[i], "--passes") == 0) {
            passes = std::clamp(std::atoi(argv[i + 1]), 1, 100);
        }
    }

    if (!moviePath.empty()) {
        return TimeDecoding(moviePath, 0, passes) ? 0 : 1;
    }

    const std::vector<qmovenc::SFrame> frames = MakeFrames(frameCount);
    if (!yuvPath.empty()) {
        std::ofstream yuv(yuvPath, std::ios::binary | std::ios::trunc);
        for (const qmovenc::SFrame& f : frames) {
            yuv.write(reinterpret_cast<const char*>(f.y.data()), static_cast<std::streamsize>(f.y.size()));
            yuv.write(reinterpret_cast<const char*>(f.cb.data()), static_cast<std::streamsize>(f.cb.size()));
            yuv.write(reinterpret_cast<const char*>(f.cr.data()), static_cast<std::streamsize>(f.cr.size()));
        }
    }

    qmovenc::SMovieOptions options;
    options.framesPerSecond = kFramesPerSecond;
    options.intraInterval = 15;
    options.bPictures = 2;
    options.picture.quantiserScale = quantiser;
    std::vector<uint8_t> file;
    std::string error;
    const std::clock_t encodeStart = std::clock();
    if (!qmovenc::EncodeMovie(frames, options, file, nullptr, error)) {
        std::fprintf(stderr, "encoding failed: %s\n", error.c_str());
        return 1;
    }
    const double encodeSeconds = static_cast<double>(std::clock() - encodeStart) / CLOCKS_PER_SEC;
    const std::string path = !keepPath.empty()
                                 ? keepPath
                                 : (std::filesystem::temp_directory_path() /
                                    ("bench_movie_" + std::to_string(std::random_device()()) + ".qmov"))
                                       .string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }

    const double duration = static_cast<double>(frameCount) / kFramesPerSecond;
    const double bitRate = file.size() * 8.0 / duration;
    std::printf("movie: %ux%u, %u pictures (I every 15, 2 B between references), quantiser %d\n", kWidth,
                kHeight, frameCount, quantiser);
    std::printf("file: %zu bytes, %.0f bit/s (encoded in %.1f s)\n", file.size(), bitRate, encodeSeconds);

    const bool timed = TimeDecoding(path, frameCount, passes);
    if (keepPath.empty()) {
        std::filesystem::remove(path);
    }
    return timed ? 0 : 1;
}
