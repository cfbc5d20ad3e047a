// The collision world of a scene: one collision polygon list per instance
// whose model has collision meshes, merged into one collision map on every
// change. Lists are stored from the job thread and the main thread; queries
// come from the main thread. The instance map and the current map have a lock
// each, never held together; the map is built outside both.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/math3d.h"
#include "base/thread.h"
#include "engine3d/collision/collision_map.h"
#include "engine3d/collision/detect_polygon.h"

namespace lumboengine {

class CCamera;
struct SProjection;

// What the world needs of a scene instance.
class ICollisionInstance {
public:
    enum class ECollect { kNoModel, kFailed, kCollected };

    virtual ~ICollisionInstance() = default;
    // The triangles of the model's collision meshes as stored in the model;
    // kNoModel while no model is loaded, kFailed when a face names a vertex
    // that does not exist.
    virtual ECollect CollectCollisionTriangles(std::vector<SInputTriangle>& triangles) = 0;
    virtual math3d::SVector3 GetCollisionPosition() = 0;
};

class CCollisionWorld {
public:
    // The lists of every instance at one moment, numbered in the order rebuilds began.
    struct SSnapshot {
        uint64_t generation = 0;
        std::vector<DetectPolygonListPtr> lists;
    };

    // Stores the instance's list and rebuilds. True without a change when it has
    // no model; false when its triangles cannot be collected (its earlier list stays).
    bool SetInstance(ICollisionInstance& instance);
    // Does not rebuild: the caller queues a rebuild.
    void RemoveInstance(const ICollisionInstance& instance);
    void Rebuild();
    // The two halves of a rebuild, for a caller that builds elsewhere. A map
    // built from a snapshot older than the current map's is dropped, so a slow
    // rebuild never hides a newer change.
    SSnapshot TakeSnapshot();
    void Install(uint64_t generation, std::unique_ptr<CCollisionMap> map);
    // Drops the lists and the map.
    void Clear();

    // False without a map or with no triangle under (x, z).
    bool GetGroundHeight(float x, float z, float& height);
    // Without a map: out = from and false.
    bool MoveSphere(float radius, const math3d::SVector3& from, const math3d::SVector3& to,
                    math3d::SVector3& out);
    bool FindPath(const math3d::SVector3& from, const math3d::SVector3& to, const CCamera& camera,
                  const SProjection& projection);
    std::vector<math3d::SVector3> GetPathPoints();
    std::vector<math3d::SVector3> GetPathCorners();
    bool IntersectRay(const math3d::SVector3& a, const math3d::SVector3& b, const math3d::SMatrix44& matrix,
                      math3d::SVector3& out);
    // The triangle edges of the map; true, adding nothing, without one.
    bool DrawDebugLines(std::vector<SCollisionLine>& lines);

private:
    thread::CCriticalSection m_instanceLock;
    thread::CCriticalSection m_mapLock;
    std::map<const ICollisionInstance*, DetectPolygonListPtr> m_instances;
    // Taken under the instance lock.
    uint64_t m_nextGeneration = 0;
    std::unique_ptr<CCollisionMap> m_map;
    // Of the current map (or of the Clear that removed it); under the map lock.
    uint64_t m_mapGeneration = 0;
};

}  // namespace lumboengine
