// Archive lookups and large reads against the plain alternatives:
//   lookup ratio = time per IQPAFile::Exists / time per std::unordered_map find (target: at most 3)
//   read ratio   = IQPAFile::Read throughput / one fread of the same bytes    (target: at least 0.9)
// The read is compared twice: with a buffer allocated for each read, as the
// archive must (it hands the caller a new block), and with one ready buffer.
// Run from a release build: bench/bench_qpa_lookup [entries]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "../figure.h"
#include "base/file.h"
#include "data/qpa_file.h"
#include "data/qpa_table.h"
#include "qpapack/archive_writer.h"

namespace {

// <chrono> cannot be compiled with the Shift_JIS execution character set.
double Now()
{
    // This is wall time, so waiting for the disk counts as well. Only differences between two
    // calls mean anything: at today's count of seconds a double steps by about 0.24 microseconds,
    // which is fine for passes that take milliseconds.
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The engine and the packer are given backslash paths, while std::fopen below needs the host's own
// form, so both are kept for the large archive.
std::string EnginePath(const std::filesystem::path& host)
{
    std::string path = host.string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Whatever the callable creates and destroys inside itself is timed too; results have to leave it
// through captured references.
template <class F>
double Time(F&& run)
{
    const double start = Now();
    run();
    return Now() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    const int entryCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    constexpr int kRounds = 7;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("veyra_qpa_bench_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    // Must come before the first Load: the archives are written by full path but loaded by bare
    // name.
    filesystem::SetBaseFolder(EnginePath(folder));

    std::vector<std::string> names;
    names.reserve(entryCount);
    qpapack::CArchiveWriter small(3);
    for (int i = 0; i < entryCount; ++i) {
        char name[64];
        // The running number makes every name unique, which the count checks below depend on. For
        // example, i = 40 gives cg\chara03\ev_000040.png, as 40 % 37 is 3.
        std::snprintf(name, sizeof(name), "cg\\chara%02d\\ev_%06d.png", i % 37, i);
        names.emplace_back(name);
        // Sixteen bytes are enough, since this archive is only asked whether names exist.
        small.Add(name, std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(i)));
    }
    if (!small.Write(EnginePath(folder / "small.qpa"))) {
        std::fprintf(stderr, "cannot write the archive\n");
        return 1;
    }

    common::CInterfacePtr<qpafactory::CQPAFile> set(new qpafactory::CQPAFile());
    // Timed once and only reported; no ratio is built on it. A failed load is caught by the count
    // that follows.
    const double loadSeconds = Time([&] { set->Load("small.qpa"); });
    if (set->GetCount() != entryCount) {
        std::fprintf(stderr, "cannot load the archive\n");
        return 1;
    }

    std::unordered_map<std::string, int> plain;
    for (int i = 0; i < entryCount; ++i) {
        plain.emplace(names[i], i);
    }
    std::vector<std::string> order = names;
    // Both sides walk this same order. Shuffling keeps them from visiting names in the order they
    // were added, and the fixed seed repeats the order from run to run.
    std::shuffle(order.begin(), order.end(), std::mt19937(1));

    // Rounds alternate between the two, so that both see the same load on the machine.
    int found = 0;
    double setSeconds = 1e30, mapSeconds = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        setSeconds = std::min(setSeconds, Time([&] {
                                  for (const std::string& name : order) {
                                      // Counting the hits checks the answers and also keeps the
                                      // compiler from dropping lookups whose result nobody uses.
                                      found += set->Exists(name.c_str()) ? 1 : 0;
                                  }
                              }));
        mapSeconds = std::min(mapSeconds, Time([&] {
                                  for (const std::string& name : order) {
                                      found += plain.find(name) != plain.end() ? 1 : 0;
                                  }
                              }));
    }
    // Every name must be found by both sides in each round: 100000 entries and 7 rounds make
    // 1,400,000.
    if (found != 2 * kRounds * entryCount) {
        std::fprintf(stderr, "lookups went wrong: %d\n", found);
        return 1;
    }

    constexpr int kLargeCount = 4;
    constexpr std::uint32_t kLargeSize = 16u << 20;
    qpapack::CArchiveWriter large(2);
    for (int i = 0; i < kLargeCount; ++i) {
        // Entry i is filled with the byte i, so a correct pass over the four entries adds 0 + 1 +
        // 2 + 3 = 6 to the checksum.
        large.Add("movie" + std::to_string(i),
                  std::vector<std::uint8_t>(kLargeSize, static_cast<std::uint8_t>(i)));
    }
    const std::string largePath = EnginePath(folder / "large.qpa");
    qpafactory::CFileArchiveSource source;
    qpafactory::SArchiveTable table;
    // The order matters, as the file must exist before the other steps open it. The archive is
    // opened a second time as a plain source to get the table, whose offsets and sizes tell the
    // fread side where the same bytes lie.
    if (!large.Write(largePath) || !set->Load("large.qpa") || !source.Open(largePath) ||
        qpafactory::ReadArchiveTable(source, table) != qpafactory::EArchiveError::None) {
        std::fprintf(stderr, "cannot write the large archive\n");
        return 1;
    }
    const std::string hostLarge = (folder / "large.qpa").string();
    std::int64_t checksum = 0;
    // Opens, seeks and closes on each call, so those costs are part of the plain figure.
    auto plainRead = [&](std::uint8_t* buffer, const qpafactory::SArchiveEntry& entry) {
        std::FILE* file = std::fopen(hostLarge.c_str(), "rb");
        std::fseek(file, static_cast<long>(entry.offset), SEEK_SET);
        // One byte per entry is enough to make the result count without adding measurable work; a
        // short read adds -1000 instead.
        checksum += std::fread(buffer, 1, entry.size, file) == entry.size ? buffer[entry.size - 1] : -1000;
        std::fclose(file);
    };
    // The vector fills itself with zeros here, so its memory has already been touched before any
    // timing starts.
    std::vector<std::uint8_t> ready(kLargeSize);
    double archiveRead = 1e30, freshRead = 1e30, readyRead = 1e30;
    // Reads of this size are a few milliseconds each, so they take more rounds than
    // the lookups, and the two sides take turns at going first.
    constexpr int kReadRounds = 3 * kRounds;
    for (int round = 0; round < kReadRounds; ++round) {
        const auto archive = [&] {
            archiveRead = std::min(archiveRead, Time([&] {
                                       for (int i = 0; i < kLargeCount; ++i) {
                                           // The block is released at the end of each pass of the
                                           // loop, inside the timing, just as the fresh buffer is
                                           // on the other side.
                                           auto memory = set->Read(("movie" + std::to_string(i)).c_str());
                                           checksum +=
                                               memory ? memory->GetData()[memory->GetSize() - 1] : -1000;
                                       }
                                   }));
        };
        const auto fresh = [&] {
            freshRead = std::min(freshRead, Time([&] {
                                     for (const auto& entry : table.entries) {
                                         // new without parentheses leaves the bytes unset, so no
                                         // zero fill is charged to the plain read.
                                         std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[entry.size]);
                                         plainRead(buffer.get(), entry);
                                     }
                                 }));
        };
        if (round % 2 == 0) {
            archive();
            fresh();
        } else {
            fresh();
            archive();
        }
        readyRead = std::min(readyRead, Time([&] {
                                 for (const auto& entry : table.entries) {
                                     plainRead(ready.data(), entry);
                                 }
                             }));
    }
    // Has to wait until the last round, because plainRead opens the file anew by name each time.
    std::filesystem::remove_all(folder);

    // The best round covers all entries: 0.005 s for 100000 of them is 50 ns each.
    const double perLookup = setSeconds / entryCount * 1e9;
    const double perFind = mapSeconds / entryCount * 1e9;
    const double megabytes = static_cast<double>(kLargeCount) * kLargeSize / (1 << 20);
    std::printf("entries                   %d (table read in %.1f ms)\n", entryCount, loadSeconds * 1e3);
    std::printf("archive lookup            %.1f ns\n", perLookup);
    std::printf("unordered_map lookup      %.1f ns\n", perFind);
    std::printf("lookup ratio              %.2f (target <= 3)\n", perLookup / perFind);
    std::printf("archive read              %.0f MiB/s\n", megabytes / archiveRead);
    std::printf("fread, new buffer         %.0f MiB/s\n", megabytes / freshRead);
    std::printf("fread, ready buffer       %.0f MiB/s\n", megabytes / readyRead);
    // Both sides move the same bytes, so the throughput ratio is the times turned over: 20 ms for
    // fread against 16 ms for the archive gives 1.25, and above 1 the archive is faster.
    std::printf("read ratio, new buffer    %.2f (target >= 0.9)\n", freshRead / archiveRead);
    std::printf("read ratio, ready buffer  %.2f\n", readyRead / archiveRead);
    bench::PrintFigure("qpa.lookup_vs_unordered_map", perLookup, perFind, "ns", perLookup / perFind, "<=3");
    bench::PrintFigure("qpa.large_read_vs_fread_new_buffer", megabytes / archiveRead, megabytes / freshRead,
                       "MiB/s", freshRead / archiveRead, ">=0.9");
    // Using the checksum in the exit code keeps the reads from being optimised away.
    return checksum == 0 ? 2 : 0;
}
