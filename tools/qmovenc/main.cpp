// qmovenc: encodes PNG frames into a QMOV movie.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostfile/host_file.h"
#include "qmovenc/frame.h"
#include "qmovenc/qmov_encoder.h"
#include "qmovenc/sample_movie.h"

namespace {

int Usage()
{
    // Goes to stderr; the 2 returned becomes the exit status for a bad command line, while main
    // returns 1 for a file or encoding failure.
    std::fputs(
        "usage: qmovenc [options] OUTPUT.qmov FRAME.png...\n"
        "  -q N        quantiser scale 1..31 (default 4)\n"
        "  -fps N      frames per second (default 30)\n"
        "  -i N        an I picture every N frames, 0 for the first only (default 12)\n"
        "  -b N        B pictures between reference pictures (default 2)\n"
        "  -range N    motion search reach in samples (default 7)\n"
        "  -full       whole-sample motion vectors only\n"
        "  -version N  header version, 3 or 5 (default 3)\n"
        "  -sound FILE the sound track, a whole sound file\n"
        "  -sample N   no frame files: N seconds of the numbered 640x360 sample\n"
        "              frames, with a track that clicks every second unless -sound\n"
        "Frames are given in display order and must share one size.\n",
        stderr);
    return 2;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes)
{
    // Binary mode keeps the sound bytes unchanged. An empty file succeeds and leaves bytes empty,
    // which main then treats like no sound at all.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool ParseNumber(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // The whole text must be a number within low..high: "12x" stops at x and fails, and an empty
    // string fails because end has not moved. A value too big for long comes back from strtol as
    // its limit and fails the range test. On failure value keeps what it had.
    if (end == text || *end != 0 || v < low || v > high) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qmovenc::SMovieOptions options;
    int sampleSeconds = 0;
    int next = 1;
    // Options end at the first argument that does not start with '-', which is the output path, so
    // options placed after it would be taken as frame files.
    for (; next < argc && argv[next][0] == '-'; ++next) {
        const std::string option = argv[next];
        int value = 0;
        // Handled before the argument check because it is the one option that takes no argument.
        if (option == "-full") {
            options.picture.fullSampleVectors = true;
            continue;
        }
        if (next + 1 >= argc) {
            return Usage();
        }
        const char* argument = argv[++next];
        if (option == "-sound") {
            if (!ReadWholeFile(argument, options.sound)) {
                std::fprintf(stderr, "qmovenc: cannot read %s\n", argument);
                return 1;
            }
        } else if (option == "-sample" && ParseNumber(argument, 1, 600, value)) {
            // ParseNumber is part of the condition, so a known option with a bad number matches no
            // branch and ends in Usage, just like an unknown one.
            sampleSeconds = value;
        } else if (option == "-q" && ParseNumber(argument, 1, 31, value)) {
            options.picture.quantiserScale = value;
        } else if (option == "-fps" && ParseNumber(argument, 1, 1000, value)) {
            options.framesPerSecond = static_cast<uint32_t>(value);
        } else if (option == "-i" && ParseNumber(argument, 0, 100000, value)) {
            options.intraInterval = static_cast<uint32_t>(value);
        } else if (option == "-b" && ParseNumber(argument, 0, 16, value)) {
            options.bPictures = static_cast<uint32_t>(value);
        } else if (option == "-range" && ParseNumber(argument, 0, 64, value)) {
            options.picture.searchRange = value;
        } else if (option == "-version" && ParseNumber(argument, 3, 5, value) && value != 4) {
            options.version = static_cast<uint32_t>(value);
        } else {
            return Usage();
        }
    }
    // After the options the output path must remain, and at least one frame file unless sample
    // frames are made.
    if (argc - next < (sampleSeconds > 0 ? 1 : 2)) {
        return Usage();
    }
    const char* output = argv[next++];
    std::vector<qmovenc::SFrame> frames;
    if (sampleSeconds > 0) {
        // Sample frames and frame files exclude each other.
        if (next != argc) {
            return Usage();
        }
        // Worked out after the options are read, so -sample and -fps may come in either order. The
        // largest product, 600 * 1000, fits easily.
        const uint32_t count = static_cast<uint32_t>(sampleSeconds) * options.framesPerSecond;
        frames.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            qmovenc::MakeSampleFrame(i, qmovenc::kSampleWidth, qmovenc::kSampleHeight, frames[i]);
        }
        if (options.sound.empty()) {
            options.sound = qmovenc::MakeClickWave(static_cast<uint32_t>(sampleSeconds) * 1000);
        }
    }
    // In sample mode next already equals argc, so this loop does not run.
    for (; next < argc; ++next) {
        qmovenc::SFrame frame;
        std::string error;
        if (!qmovenc::LoadPngFrame(argv[next], frame, error)) {
            std::fprintf(stderr, "qmovenc: %s: %s\n", argv[next], error.c_str());
            return 1;
        }
        frames.push_back(std::move(frame));
    }
    std::vector<uint8_t> file;
    std::string error;
    // The movie is built in memory first, so a failed encoding leaves no half-written output
    // behind.
    if (!qmovenc::EncodeMovie(frames, options, file, nullptr, error)) {
        std::fprintf(stderr, "qmovenc: %s\n", error.c_str());
        return 1;
    }
    if (!hostfile::WriteHostFile(output, file.data(), file.size())) {
        std::fprintf(stderr, "qmovenc: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
