// The 3-D resource manager's two costs that grow with a game:
//   zlb_read_vs_zlib   = best time of LoadFile over 200 ZLB entries (64 KiB to 2 MiB unpacked: models
//                        written by the manager's own triangle-list writer, pictures by the JPEG
//                        encoder) from an archive packed by qpapack's --zlb mode
//                        / best time of zlib's uncompress of the same packed bytes in memory
//   trim_100000_vs_100 = best time of a Trim after 1,000 releases with 100,000 cached entries
//                        / the same with 100 cached entries
// Run from a release build: bench/bench_resources3d [rounds]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "../figure.h"
#include "base/file.h"
#include "data/qpa_file.h"
#include "engine3d/core/resource_cache.h"
#include "engine3d/core/resource_manager.h"
#include "graphics/software_surface.h"
#include "images/encode_cg.h"
#include "qpapack/pack_commands.h"

namespace {

// Even numbers become models and odd ones pictures, 100 of each. The size formula in ReadFigure
// divides by kEntries - 1, so this must stay above 1.
constexpr int kEntries = 200;

// <chrono> cannot be compiled with the Shift_JIS execution character set.
double Now()
{
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Keeps the POL image the manager writes for a triangle list.
class CCapture : public lumboengine::IResourceObjectFactory {
public:
    using EntryPtr = lumboengine::CResourceCacheBase::EntryPtr;
    // Keeps its own copy of the bytes, so they can be used after the call. The empty result means
    // no model object is made.
    EntryPtr MakePolyData(const lumboengine::SPolyDataLoad& load) override
    {
        image.assign(load.data, load.data + load.size);
        return {};
    }
    // This and the remaining overrides only satisfy the interface: the benchmark needs nothing but
    // the model bytes.
    EntryPtr MakeMotionData(const std::string&, lumboengine::CResourceCacheBase*, const uint8_t*, size_t,
                            IEXTreeReader*) override
    {
        return {};
    }
    EntryPtr MakeConstMeshList(const std::string&, lumboengine::CResourceCacheBase*,
                               lumboengine::CResourceCacheEntry&, bool, void*) override
    {
        return {};
    }
    bool ApplyModelDefinition(lumboengine::CResourceCacheEntry&, IEXTreeReader*) override { return false; }
    bool ApplyMotionDefinition(lumboengine::CResourceCacheEntry&, IEXTreeReader*) override { return false; }
    std::shared_ptr<lumboengine::CParticleEffect> MakeParticleEffect(const std::string&,
                                                                     IEXTreeReader*) override
    {
        return {};
    }
    void SetParticleEffectSound(lumboengine::CParticleEffect&, common::CInterfacePtr<IMemory>) override {}
    std::unique_ptr<lumboengine::IResourceDefinitions> MakeDefinitions(IQPAFile*, const std::string&) override
    {
        return {};
    }

    // Holds the latest model only; the next one overwrites it, so MakeModel returns a copy.
    std::vector<uint8_t> image;
};

// A terrain-like triangle list of about the given image size.
std::vector<uint8_t> MakeModel(lumboengine::CResourceManager& manager, CCapture& capture, size_t bytes,
                               int seed)
{
    // A triangle costs 3 × 14 vertex bytes, 3 × 4 colour bytes and 76 triangle bytes.
    const size_t triangles = std::max<size_t>(1, bytes / 130);
    // One position and one colour are stored per corner, three of each per triangle, so the two
    // lists stay equally long.
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<float, 4>> colours;
    // Cells per row of a roughly square grid, with two triangles counted to a cell. An image of
    // 65536 bytes gives 504 triangles, hence 252 cells, and the root 15.87 becomes 15 + 1 = 16.
    const int side =
        static_cast<int>(std::max<size_t>(2, static_cast<size_t>(std::sqrt(triangles / 2.0)) + 1));
    for (size_t t = 0; t < triangles; ++t) {
        // Two consecutive triangles use the same cell: with 16 cells to a row, t = 33 falls in
        // cell 16, at x = 0 and z = 1.
        const int cell = static_cast<int>(t / 2);
        const float x = static_cast<float>(cell % side);
        const float z = static_cast<float>(cell / side);
        // The height depends on position and seed alone, so corners of different triangles at the
        // same grid point agree, while each model gets its own shape.
        auto height = [seed](float px, float pz) {
            return std::sin(px * 0.31f + seed) * 2.0f + std::cos(pz * 0.17f) * 3.0f;
        };
        const float dx = (t % 2 == 0) ? 1.0f : 0.0f;
        vertices.push_back({x, height(x, z), z});
        vertices.push_back({x + 1, height(x + 1, z + dx), z + dx});
        vertices.push_back({x + dx, height(x + dx, z + 1), z + 1});
        for (int k = 0; k < 3; ++k) {
            colours.push_back({0.4f + 0.1f * static_cast<float>(seed % 5), 0.6f, 0.3f, 1.0f});
        }
    }
    // The image comes back through the factory, so `capture` must be the one set on this manager.
    manager.LoadPolyEntry(vertices, colours, false, nullptr);
    return capture.image;
}

// Makes a square picture of gradients, a checkerboard and a little noise, and returns it encoded.
// The same side and seed draw the same pixels.
std::vector<uint8_t> MakePicture(int side, int seed)
{
    common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
    surface->Create(side, side, surfacefactory::SurfaceKind::ColourAndAlpha);
    uint32_t noise = 777u + static_cast<uint32_t>(seed);
    for (int y = 0; y < side; ++y) {
        // The address is asked for on each row, so nothing here assumes that rows follow one
        // another without gaps.
        uint8_t* p = surface->GetPixelAddress(0, y);
        for (int x = 0; x < side; ++x, p += 4) {
            // Unsigned arithmetic wraps at 32 bits by definition, which this generator relies on.
            noise = noise * 1664525u + 1013904223u;
            // The top three bits give 0 to 7, so the grain runs from -4 to 3. The low bits of such
            // a generator repeat after very few steps and would draw a pattern.
            const int grain = static_cast<int>(noise >> 29) - 4;
            // The clamp matters at the edges: x = 0 with a grain of -4 would otherwise wrap round
            // to 252.
            p[0] = static_cast<uint8_t>(std::clamp(x * 255 / side + grain, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(y * 255 / side + grain, 0, 255));
            // Squares of 32 pixels that alternate between 60 and 180.
            p[2] = static_cast<uint8_t>(((x / 32 + y / 32) % 2) * 120 + 60);
            p[3] = 255;
        }
    }
    // JPEG, not QNT: the packer keeps QNT pictures as they are, outside any ZLB
    // container, whatever their name.
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeJPEG));
    common::CInterfacePtr<IMemory> bytes(encoder->Encode(surface.Get()));
    // Copied out because the encoder's block is let go when this function returns.
    return std::vector<uint8_t>(bytes->GetData(), bytes->GetData() + bytes->GetSize());
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // Each model lies in a folder of its own, so the parents have to be made for nearly every
    // file.
    std::filesystem::create_directories(path.parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(file);
}

// One archive entry as zlib alone sees it: the stream without its container header, and the size
// it inflates to. The name has backslashes and no .zlb ending, as LoadFile is given it.
struct SPacked {
    std::string name;
    std::vector<uint8_t> packed;
    uint32_t unpacked = 0;
};

// Writes the source files, packs them, collects the packed streams, and only then times the two
// sides over the same list. The folder src and the archive stay in the current folder; any other
// file lying in src would be packed and measured too.
double ReadFigure(int rounds)
{
    const std::filesystem::path folder = std::filesystem::current_path();
    std::string engineFolder = folder.string();
    std::replace(engineFolder.begin(), engineFolder.end(), '/', '\\');
    filesystem::SetBaseFolder(engineFolder);

    // Declared outside the block because the writing manager keeps a pointer to it and must be
    // gone first.
    CCapture capture;
    {
        lumboengine::CResourceManager writer({}, {}, {}, {}, false);
        writer.SetObjectFactory(&capture);
        std::vector<std::string> names;
        size_t total = 0;
        for (int i = 0; i < kEntries; ++i) {
            // 64 KiB to 2 MiB, spread evenly.
            const size_t size =
                64 * 1024 + static_cast<size_t>(i) * (2 * 1024 * 1024 - 64 * 1024) / (kEntries - 1);
            std::vector<uint8_t> bytes;
            std::string name;
            if (i % 2 == 0) {
                bytes = MakeModel(writer, capture, size, i);
                name = "models/m" + std::to_string(i) + "/m" + std::to_string(i) + ".pol";
            } else {
                // The side is chosen so that the raw pixels, four bytes each, fill the wanted
                // size; the JPEG written has a size of its own. For i = 1 the size is 75745, which
                // gives a side of 137.
                const int side = static_cast<int>(std::sqrt(static_cast<double>(size) / 4.0));
                bytes = MakePicture(side, i);
                name = "pictures/p" + std::to_string(i) + ".pic";
            }
            total += bytes.size();
            WriteFile(folder / "src" / name, bytes);
        }
        std::printf("%d entries, %.1f MiB unpacked\n", kEntries, static_cast<double>(total) / (1 << 20));
    }
    std::string error;
    if (!qpapack::PackFolderZlb(engineFolder + "\\src", engineFolder + "\\bench3D.qpa", 3, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    common::CInterfacePtr<qpafactory::CQPAFile> archive(new qpafactory::CQPAFile());
    if (!archive->Load("bench3D.qpa")) {
        std::fprintf(stderr, "cannot open the archive\n");
        std::exit(1);
    }
    // The manager shares the archive, which is also read directly below to get at the containers
    // as they are stored.
    lumboengine::CResourceManager manager(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), {}, {}, {},
                                          false);
    manager.Open(engineFolder + "\\3D");

    std::vector<SPacked> entries;
    // The order in which files are listed is unspecified, but both sides walk the resulting list,
    // so it does not affect the comparison.
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder / "src")) {
        if (!item.is_regular_file()) {
            continue;
        }
        std::string name = std::filesystem::relative(item.path(), folder / "src").string();
        std::replace(name.begin(), name.end(), '/', '\\');
        auto block = archive->Read((name + ".zlb").c_str());
        // An entry stored without a container would leave zlib nothing to inflate, so it ends the
        // run. The size is tested before the header is touched, which keeps the reads at offsets 8
        // and 16 inside the block.
        if (!block || block->GetSize() < 16 || std::memcmp(block->GetData(), "ZLB\0", 4) != 0) {
            std::fprintf(stderr, "%s is not in a ZLB container\n", name.c_str());
            std::exit(1);
        }
        SPacked entry;
        entry.name = name;
        std::memcpy(&entry.unpacked, block->GetData() + 8, 4);
        entry.packed.assign(block->GetData() + 16, block->GetData() + block->GetSize());
        entries.push_back(std::move(entry));
    }

    double oursBest = 1e9;
    double peerBest = 1e9;
    for (int round = 0; round < rounds; ++round) {
        double start = Now();
        size_t check = 0;
        for (const SPacked& entry : entries) {
            // Lives for one entry only, so that freeing the data is timed here as it is for zlib's
            // buffer.
            lumboengine::CFileData data;
            if (!manager.LoadFile(entry.name, data) || data.GetSize() != entry.unpacked) {
                std::fprintf(stderr, "LoadFile %s failed\n", entry.name.c_str());
                std::exit(1);
            }
            // The middle byte of each entry is added here and subtracted in the zlib pass. Equal
            // bytes bring the sum back to 0, even if the unsigned value wraps on the way.
            check += data.GetData()[data.GetSize() / 2];
        }
        oursBest = std::min(oursBest, Now() - start);

        start = Now();
        for (const SPacked& entry : entries) {
            std::unique_ptr<uint8_t[]> out(new uint8_t[entry.unpacked]);
            // uncompress takes the room available from this variable and writes the length
            // produced back into it, so it is set anew for each entry.
            uLongf size = entry.unpacked;
            if (uncompress(out.get(), &size, entry.packed.data(), static_cast<uLong>(entry.packed.size())) !=
                Z_OK) {
                std::fprintf(stderr, "uncompress failed\n");
                std::exit(1);
            }
            check -= out[entry.unpacked / 2];
        }
        peerBest = std::min(peerBest, Now() - start);
        if (check != 0) {
            std::fprintf(stderr, "the bytes differ\n");
            std::exit(1);
        }
    }
    bench::PrintTimeFigure("resources3d.zlb_read_vs_zlib", oursBest * 1000.0, peerBest * 1000.0, "<=1.15");
    return oursBest / peerBest;
}

// Carries no data of its own, so that the timing shows the work of the cache rather than the cost
// of destroying contents.
class CEntry : public lumboengine::CResourceCacheObject<CEntry> {
public:
    using CResourceCacheObject::CResourceCacheObject;
};

// Best time of one Trim that follows 1,000 releases (100 names released ten times each), with the
// cache holding `cached` entries; the entries not released stay held outside, as models in use.
double TrimTime(size_t cached, int rounds)
{
    using Cache = lumboengine::CResourceCache<CEntry>;
    // `cached` must be at least this large, since the release loop indexes that many keys.
    constexpr size_t kReleasedNames = 100;
    // Declared before every holder of entries, and so destroyed after them; each entry is given
    // the address of this cache.
    Cache cache;
    std::vector<std::string> keys;
    for (size_t i = 0; i < cached; ++i) {
        keys.push_back("model\\m" + std::to_string(i));
    }
    auto load = [&cache](const std::string& key) {
        return cache.Get(key, [&]() { return common::CInterfacePtr<CEntry>(new CEntry(key, &cache)); });
    };
    // Holds everything from name 100 on: nothing when 100 entries are cached, 99,900 when 100,000
    // are.
    std::vector<common::CInterfacePtr<CEntry>> inUse;
    for (size_t i = kReleasedNames; i < cached; ++i) {
        inUse.push_back(load(keys[i]));
    }
    double best = 1e9;
    // The default of 5 rounds makes 100 timed calls of Trim.
    for (int round = 0; round < rounds * 20; ++round) {
        for (int repeat = 0; repeat < 10; ++repeat) {
            // Leaving this scope releases the 100 names once; ten repeats make the 1,000 releases.
            std::vector<common::CInterfacePtr<CEntry>> held;
            for (size_t i = 0; i < kReleasedNames; ++i) {
                held.push_back(load(keys[i]));
            }
        }
        // Ten releases of one name must leave a single mark, so 100 are expected here, not 1,000.
        // The check also makes sure that Trim has the same work at both cache sizes.
        if (cache.GetCandidateCount() != kReleasedNames) {
            std::fprintf(stderr, "expected %zu marked names\n", kReleasedNames);
            std::exit(1);
        }
        // Only Trim is inside the timing; loading and releasing the names again stays outside.
        const double start = Now();
        cache.Trim();
        best = std::min(best, Now() - start);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    // An argument that is not a number counts as 0 and is raised to one round, so the best times
    // are always measured ones.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    ReadFigure(rounds);
    const double small = TrimTime(100, rounds);
    const double large = TrimTime(100000, rounds);
    // The larger cache has a thousand times the entries but the same 100 marks, so a Trim that
    // walked the whole cache would show up as a ratio far above the target.
    bench::PrintTimeFigure("resources3d.trim_100000_vs_100", large * 1000.0, small * 1000.0, "<=1.5");
    return 0;
}
