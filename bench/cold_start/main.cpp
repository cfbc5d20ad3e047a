// The first program load and the first archive reads of a fresh process against the same work done again
// in that process. A player pays the first; best-of-N figures measure the second.
//
//   bench_cold_start write FOLDER     writes "code.qcf" and "data.qpa" into the host folder FOLDER
//   bench_cold_start measure program FOLDER   loads the program once cold, then twice warm
//   bench_cold_start measure archive FOLDER   reads the archive's table and every entry, likewise
//   bench_cold_start measure archive-after-program FOLDER   loads the program, untimed, then as "archive"
//
// A measurement prints one line: the cold and the warm processor time in milliseconds, their page faults
// and their wall times, the times of the fault-in thread the process starts with, and a last warm run made
// after the file's bytes were flushed out of the processor's caches: warm in every other way, it reads the
// file from memory as the cold run does; and a last one after twice the last-level cache was written over,
// which leaves nothing of the warm runs in any cache.
//
// bench/cold_start/run starts a new process for every measurement.
#include <emmintrin.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../common/large_program.h"
#include "base/file.h"
#include "data/qpa_file.h"
#include "platform/host_fs.h"
#include "platform/process_memory.h"
#include "qpapack/archive_writer.h"
#include "vm/program_image.h"

namespace {

constexpr int kFunctions = 100000;
// Pictures of a scene and two long sounds.
constexpr int kPictures = 48;
constexpr std::uint32_t kPictureBytes = 256u << 10;
constexpr int kSounds = 2;
constexpr std::uint32_t kSoundBytes = 8u << 20;

double Milliseconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The processor time of the thread, user and system (page faults are served in the system's part),
// leaves out the time the thread waits for a core on a busy machine; the wall time is kept beside it.
struct Phase {
    double milliseconds = 0.0;
    double wall = 0.0;
    long faults = 0;
};

template <typename F>
Phase Measure(F&& work)
{
    const long faults = MinorFaults();
    const double wall = Milliseconds(CLOCK_MONOTONIC);
    const double start = Milliseconds(CLOCK_THREAD_CPUTIME_ID);
    work();
    return {Milliseconds(CLOCK_THREAD_CPUTIME_ID) - start, Milliseconds(CLOCK_MONOTONIC) - wall,
            MinorFaults() - faults};
}

std::string PictureName(int i)
{
    return "cg\\scene\\picture_" + std::to_string(i) + ".qnt";
}

std::string SoundName(int i)
{
    return "sound\\voice_" + std::to_string(i) + ".ogg";
}

int Write(const std::filesystem::path& folder)
{
    std::string engine;
    if (!platform::ToEnginePath(folder.string(), engine)) {
        std::fprintf(stderr, "%s has no engine name\n", folder.c_str());
        return 1;
    }
    engine += "\\";
    const std::vector<std::uint8_t> program = bench::MakeLargeProgram(kFunctions);
    qpapack::CArchiveWriter archive(3);
    std::uint32_t seed = 7;
    const auto bytes = [&seed](std::uint32_t size) {
        std::vector<std::uint8_t> data(size);
        for (std::uint8_t& b : data) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(seed >> 24);
        }
        return data;
    };
    for (int i = 0; i < kPictures; ++i) {
        archive.Add(PictureName(i), bytes(kPictureBytes));
    }
    for (int i = 0; i < kSounds; ++i) {
        archive.Add(SoundName(i), bytes(kSoundBytes));
    }
    if (!filesystem::WriteFileFromMemory(engine + "code.qcf", program.data(),
                                         static_cast<std::int32_t>(program.size())) ||
        !archive.Write(engine + "data.qpa")) {
        std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}

// One program load. The image is handed back so that releasing it stays outside the timing; it is
// released before the next load, as when a game starts over.
std::unique_ptr<ryn3vm::CProgramImage> LoadProgram(const std::string& path)
{
    auto image = std::make_unique<ryn3vm::CProgramImage>();
    if (!image->LoadProgramFile(path, {}) || image->GetFunctionCount() < kFunctions) {
        return nullptr;
    }
    return image;
}

// The archive's table read and every entry read once, each block dropped after use as a decoder would.
bool ReadArchive()
{
    common::CInterfacePtr<qpafactory::CQPAFile> archive(new qpafactory::CQPAFile());
    if (!archive->Load("data.qpa")) {
        return false;
    }
    std::uint32_t sum = 0;
    const auto read = [&](const std::string& name, std::uint32_t size) {
        common::CInterfacePtr<IMemory> block = archive->Read(name.c_str());
        if (!block || static_cast<std::uint32_t>(block->GetSize()) != size) {
            return false;
        }
        sum += static_cast<const std::uint8_t*>(block->GetData())[size - 1];
        return true;
    };
    for (int i = 0; i < kPictures; ++i) {
        if (!read(PictureName(i), kPictureBytes)) {
            return false;
        }
    }
    for (int i = 0; i < kSounds; ++i) {
        if (!read(SoundName(i), kSoundBytes)) {
            return false;
        }
    }
    return sum != 0xFFFFFFFFu;
}

// Writes every cache line of the host file back to memory and drops it from the processor's caches, through
// a read-only view made and dropped for it; the file's pages stay in the system's cache.
bool FlushFileFromCaches(const std::filesystem::path& file)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const off_t size = lseek(fd, 0, SEEK_END);
    void* view =
        size > 0 ? mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (view == MAP_FAILED) {
        return false;
    }
    const auto* bytes = static_cast<const char*>(view);
    for (off_t at = 0; at < size; at += 64) {
        _mm_clflush(bytes + at);
    }
    _mm_mfence();
    munmap(view, static_cast<size_t>(size));
    return true;
}

// Writes over twice the last-level cache (512 MB when the system does not say), so that nothing the runs
// before left in any cache stays there. The buffer is made present once, untimed, and kept.
void EvictCaches()
{
    static std::vector<std::uint8_t> buffer = [] {
        const long level3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
        return std::vector<std::uint8_t>(2 * static_cast<std::size_t>(level3 > 0 ? level3 : 256L << 20), 1);
    }();
    for (std::size_t at = 0; at < buffer.size(); at += 64) {
        buffer[at] = static_cast<std::uint8_t>(buffer[at] + 1);
    }
}

// Prints "COLD WARM COLD_FAULTS WARM_FAULTS COLD_WALL WARM_WALL AHEAD AHEAD_WALL AHEAD_MB FLUSHED
// FLUSHED_WALL EVICTED EVICTED_WALL" (milliseconds of processor time, page faults, wall milliseconds): the
// first run of the work in this process and the faster of two more, then the processor and wall time of the
// process's fault-in thread and the megabytes it made present, then one more run after `file` was flushed
// from the caches and one after every cache was written over. `release` drops what a run left, untimed,
// before the next.
template <typename F, typename R>
void MeasureColdAndWarm(const platform::FaultInAheadTimes& ahead, const std::filesystem::path& file, F&& work,
                        R&& release)
{
    const Phase cold = Measure(work);
    release();
    const Phase warm1 = Measure(work);
    release();
    const Phase warm2 = Measure(work);
    release();
    const Phase& warm = warm1.milliseconds <= warm2.milliseconds ? warm1 : warm2;
    Phase flushed{-1, -1, 0};
    if (FlushFileFromCaches(file)) {
        flushed = Measure(work);
        release();
    }
    EvictCaches();
    const Phase evicted = Measure(work);
    release();
    std::printf("%.3f %.3f %ld %ld %.3f %.3f %.3f %.3f %zu %.3f %.3f %.3f %.3f\n", cold.milliseconds,
                warm.milliseconds, cold.faults, warm.faults, cold.wall, warm.wall,
                ahead.processorMilliseconds, ahead.wallMilliseconds, ahead.bytes >> 20, flushed.milliseconds,
                flushed.wall, evicted.milliseconds, evicted.wall);
}

int MeasureAll(const std::string& what, const std::filesystem::path& folder)
{
    std::string engine;
    if (!platform::ToEnginePath(folder.string(), engine)) {
        std::fprintf(stderr, "%s has no engine name\n", folder.c_str());
        return 1;
    }
    filesystem::SetBaseFolder(engine + "\\");
    // The engine sets up its window and graphics between its start and its first program load, 40 ms and
    // more, while its fault-in thread needs some 7 ms of processor time on another core; here nothing else
    // runs first, so the thread is let finish before anything is measured, and its times are printed beside.
    platform::FaultInAheadTimes ahead;
    if (!platform::WaitForFaultInAhead(ahead)) {
        ahead = {};
    }
    bool ok = true;
    const std::string path = engine + "\\code.qcf";
    if (what == "program") {
        std::unique_ptr<ryn3vm::CProgramImage> image;
        MeasureColdAndWarm(
            ahead, folder / "code.qcf",
            [&] {
                image = LoadProgram(path);
                ok = image != nullptr && ok;
            },
            [&] { image.reset(); });
    } else if (what == "archive") {
        MeasureColdAndWarm(
            ahead, folder / "data.qpa", [&] { ok = ReadArchive() && ok; }, [] {});
    } else if (what == "archive-after-program") {
        // As in the engine, whose program is loaded and kept before its first archive read.
        const std::unique_ptr<ryn3vm::CProgramImage> image = LoadProgram(path);
        ok = image != nullptr;
        MeasureColdAndWarm(
            ahead, folder / "data.qpa", [&] { ok = ReadArchive() && ok; }, [] {});
    } else {
        std::fprintf(stderr, "measure program, archive or archive-after-program, not %s\n", what.c_str());
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "the %s did not load\n", what.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the VeyraRun program does first: the process keeps the heap it frees, so a warm load is served by
    // the memory the one before it used, and the cold load alone starts on fresh pages.
    platform::KeepFreedMemoryForReuse();
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
        return Write(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "measure") == 0) {
        return MeasureAll(argv[2], argv[3]);
    }
    std::fprintf(stderr, "usage: bench_cold_start write FOLDER | measure program|archive FOLDER\n");
    return 2;
}
