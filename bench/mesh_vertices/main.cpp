// Our mesh vertex indexer and gatherer against meshoptimizer's vertex remap over
// the same 200,000 corners. bench/mesh_vertices/run builds and runs it.
#include <meshoptimizer.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "../figure.h"
#include "engine3d/core/mesh_vertex.h"

namespace {

using lumboengine::SMeshCorner;
using lumboengine::SVertexKey;

constexpr std::size_t kCorners = 200000;
// Each distinct vertex is shared by about four corners, as in a closed mesh.
constexpr std::size_t kDistinct = 50000;
constexpr int kRuns = 7;

// std::clock counts processor time of the whole process, so time spent waiting or given to other
// programs stays out of both sides of the comparison.
double NowMilliseconds()
{
    return static_cast<double>(std::clock()) * 1e3 / CLOCKS_PER_SEC;
}

// Runs the callable kRuns times and keeps the shortest time, as interruptions can lengthen a run
// but not shorten it. The results of the last run stay in whatever the callable captured, so it
// must rebuild them from scratch each time.
template <typename F>
double Best(F&& run)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const double start = NowMilliseconds();
        run();
        best = std::min(best, NowMilliseconds() - start);
    }
    return best;
}

// Each corner holds the address of an element of keys, so keys must not grow or be replaced once
// corners are made. Moving the struct keeps those addresses good; a copy's corners would still
// point into the first mesh.
struct SMesh {
    lumboengine::SMeshSource source;
    std::vector<SVertexKey> keys;
    std::vector<std::vector<int32_t>> bones;
    std::vector<SMeshCorner> corners;
};

SMesh MakeMesh()
{
    std::mt19937 random(20261215);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    SMesh mesh;
    // Sized before the loop so that the elements have their final addresses when the corners take
    // them.
    mesh.keys.resize(kDistinct);
    mesh.bones.resize(kDistinct);
    for (std::size_t i = 0; i < kDistinct; ++i) {
        const float w = unit(random);
        // The x coordinate rises by 0.01 with each vertex, so no two positions are equal and
        // vertices can't merge by chance, whatever the random fields give.
        mesh.source.positions.push_back({{static_cast<float>(i) * 0.01f, unit(random), unit(random)},
                                         {w * 0.5f, w * 0.25f, w * 0.125f, 1 - w}});
        mesh.source.normals.push_back({unit(random), unit(random), unit(random)});
        mesh.source.tangents.push_back({unit(random), 0.0f, unit(random)});
        SVertexKey& key = mesh.keys[i];
        key.positionIndex = static_cast<int32_t>(i);
        key.normalIndex = static_cast<int32_t>(i);
        key.colour = static_cast<uint32_t>(random());
        key.alpha = static_cast<uint8_t>(random());
        key.pair1[0] = unit(random);
        key.pair1[1] = unit(random);
        key.pair2[0] = unit(random);
        key.pair3[1] = unit(random);
        for (int b = 0; b < 4; ++b) {
            mesh.bones[i].push_back(static_cast<int32_t>(random() % 64));
        }
    }
    // Every distinct vertex once, then shared ones in random order.
    std::vector<std::size_t> order(kCorners);
    for (std::size_t i = 0; i < kCorners; ++i) {
        // The first 50,000 entries name each vertex once, which guarantees that none is left out;
        // the other 150,000 are random repeats.
        order[i] = i < kDistinct ? i : random() % kDistinct;
    }
    std::shuffle(order.begin(), order.end(), random);
    for (std::size_t k : order) {
        mesh.corners.push_back({&mesh.keys[k], mesh.bones[k]});
    }
    return mesh;
}

}  // namespace

int main()
{
    const SMesh mesh = MakeMesh();
    const lumboengine::SMeshVertexFlags flags{true, true, true, true};

    // The peer's records: every corner as the vertex it becomes.
    std::vector<uint8_t> records(kCorners * lumboengine::kMeshVertexSize);
    // Done once, outside the timing: the peer compares finished bytes, while our indexer compares
    // keys and gathers afterwards.
    lumboengine::GatherVertices(mesh.corners, mesh.source, flags, records.data());

    std::vector<int> ours(kCorners);
    std::vector<uint8_t> oursVertices;
    const double oursMs = Best([&] {
        // A new indexer for each run, since one already filled would find every corner and skip
        // the insertions.
        lumboengine::CVertexIndexer indexer;
        for (std::size_t i = 0; i < kCorners; ++i) {
            ours[i] = indexer.GetIndex(mesh.corners[i]);
        }
        // Corners() supplies the distinct corners, so the buffer holds one record for each index
        // handed out, not one for each input corner.
        oursVertices.resize(indexer.Corners().size() * lumboengine::kMeshVertexSize);
        lumboengine::GatherVertices(indexer.Corners(), mesh.source, flags, oursVertices.data());
    });

    std::vector<unsigned int> remap(kCorners);
    std::vector<uint8_t> peerVertices;
    std::size_t peerCount = 0;
    const double peerMs = Best([&] {
        // A null index pointer tells meshoptimizer that the input is unindexed: record i belongs
        // to corner i.
        peerCount = meshopt_generateVertexRemap(remap.data(), nullptr, kCorners, records.data(), kCorners,
                                                lumboengine::kMeshVertexSize);
        peerVertices.resize(peerCount * lumboengine::kMeshVertexSize);
        meshopt_remapVertexBuffer(peerVertices.data(), records.data(), kCorners, lumboengine::kMeshVertexSize,
                                  remap.data());
    });

    // Equal bytes also demand equal order, so both sides must number vertices as they are first
    // seen. The size test covers the peer's count.
    bool same =
        peerCount * lumboengine::kMeshVertexSize == oursVertices.size() && peerVertices == oursVertices;
    for (std::size_t i = 0; same && i < kCorners; ++i) {
        same = static_cast<unsigned int>(ours[i]) == remap[i];
    }
    std::printf("corners %zu, distinct ours %zu peer %zu, first-seen indices and vertices %s\n", kCorners,
                oursVertices.size() / lumboengine::kMeshVertexSize, peerCount, same ? "equal" : "DIFFER");
    // Times are reported only for equal results; a difference ends with exit code 1 and no figure.
    if (!same) {
        return 1;
    }
    bench::PrintTimeFigure("mesh_vertices.index_vs_meshoptimizer", oursMs, peerMs, "<=1.5");
    return 0;
}
