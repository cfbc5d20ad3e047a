/*
 * Turns the triangle lists of all instances into one map and answers ground, movement, path and
 * ray queries from it. SetInstance stores a list, then Rebuild copies the list pointers under a
 * new number, builds a map with no lock held and hands it to Install, which refuses it if a higher
 * number is already in place. Queries see only the installed map, so a removed instance still
 * counts in them until the next rebuild.
 */
#include "engine3d/collision/collision_world.h"

namespace lumboengine {

bool CCollisionWorld::SetInstance(ICollisionInstance& instance)
{
    std::vector<SInputTriangle> triangles;
    switch (instance.CollectCollisionTriangles(triangles)) {
        case ICollisionInstance::ECollect::kNoModel:
            return true;
        case ICollisionInstance::ECollect::kFailed:
            return false;
        case ICollisionInstance::ECollect::kCollected:
            break;
    }
    // Built before the lock is taken, so moving and filtering the triangles holds up no other
    // thread.
    auto list = std::make_shared<const CDetectPolygonList>(triangles, instance.GetCollisionPosition());
    {
        thread::CCriticalLock lock(m_instanceLock);
        // The address is only a key and is never followed later; setting the same instance again
        // replaces its list.
        m_instances[&instance] = std::move(list);
    }
    Rebuild();
    return true;
}

void CCollisionWorld::RemoveInstance(const ICollisionInstance& instance)
{
    thread::CCriticalLock lock(m_instanceLock);
    m_instances.erase(&instance);
}

CCollisionWorld::SSnapshot CCollisionWorld::TakeSnapshot()
{
    SSnapshot snapshot;
    thread::CCriticalLock lock(m_instanceLock);
    // Numbered under the same lock as the copy, so a higher number never goes with older lists.
    snapshot.generation = ++m_nextGeneration;
    snapshot.lists.reserve(m_instances.size());
    for (const auto& entry : m_instances) {
        snapshot.lists.push_back(entry.second);
    }
    return snapshot;
}

void CCollisionWorld::Install(uint64_t generation, std::unique_ptr<CCollisionMap> map)
{
    thread::CCriticalLock lock(m_mapLock);
    // If snapshots 4 and 5 are built side by side and 5 is installed first, 4 < 5 drops the late
    // one.
    if (generation < m_mapGeneration) {
        return;
    }
    m_mapGeneration = generation;
    // The old map leaves in the parameter, which outlives the lock, so it is destroyed after the
    // lock is released.
    m_map.swap(map);
}

void CCollisionWorld::Rebuild()
{
    std::unique_ptr<CCollisionMap> map;
    uint64_t generation = 0;
    {
        SSnapshot snapshot = TakeSnapshot();
        generation = snapshot.generation;
        map = std::make_unique<CCollisionMap>(snapshot.lists);
    }
    Install(generation, std::move(map));
}

void CCollisionWorld::Clear()
{
    // Numbered like a rebuild of no lists, so a rebuild that copied the lists
    // before cannot bring them back.
    uint64_t generation = 0;
    {
        thread::CCriticalLock lock(m_instanceLock);
        generation = ++m_nextGeneration;
        m_instances.clear();
    }
    Install(generation, nullptr);
}

bool CCollisionWorld::GetGroundHeight(float x, float z, float& height)
{
    thread::CCriticalLock lock(m_mapLock);
    // The lock is held for the whole query, so Install cannot take the map away in the middle of
    // it.
    return m_map && m_map->GetGroundHeight(x, z, height);
}

bool CCollisionWorld::MoveSphere(float radius, const math3d::SVector3& from, const math3d::SVector3& to,
                                 math3d::SVector3& out)
{
    thread::CCriticalLock lock(m_mapLock);
    if (!m_map) {
        out = from;
        return false;
    }
    return m_map->MoveSphere(radius, from, to, out);
}

bool CCollisionWorld::FindPath(const math3d::SVector3& from, const math3d::SVector3& to,
                               const CCamera& camera, const SProjection& projection)
{
    thread::CCriticalLock lock(m_mapLock);
    return m_map && m_map->FindPathAStar(from, to, camera, projection);
}

std::vector<math3d::SVector3> CCollisionWorld::GetPathPoints()
{
    // The path lives in the map that searched for it: a map installed since FindPath does not hold
    // that path. The points are copied out under the lock.
    thread::CCriticalLock lock(m_mapLock);
    return m_map ? m_map->PathPoints() : std::vector<math3d::SVector3>{};
}

std::vector<math3d::SVector3> CCollisionWorld::GetPathCorners()
{
    thread::CCriticalLock lock(m_mapLock);
    return m_map ? m_map->PathCorners() : std::vector<math3d::SVector3>{};
}

bool CCollisionWorld::IntersectRay(const math3d::SVector3& a, const math3d::SVector3& b,
                                   const math3d::SMatrix44& matrix, math3d::SVector3& out)
{
    thread::CCriticalLock lock(m_mapLock);
    return m_map && m_map->IntersectRay(a, b, matrix, out);
}

bool CCollisionWorld::DrawDebugLines(std::vector<SCollisionLine>& lines)
{
    thread::CCriticalLock lock(m_mapLock);
    if (m_map) {
        m_map->AppendDebugLines(lines);
    }
    return true;
}

}  // namespace lumboengine
