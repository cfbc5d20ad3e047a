// Functions 218-223: the scene's collision queries and path search. Each
// query runs under the collision world's own lock; the job thread may rebuild
// the world between two calls.
#include <vector>

#include "base/geometry.h"
#include "engine3d/library/lumboengine_handlers.h"
#include "engine3d/scene/scene_collision_world.h"
#include "vm/page_interfaces.h"

namespace lumboengine::library::fn {

namespace {

// The query side of plug-in P's collision world; null when P names nothing or
// its scene keeps no collision triangles.
CCollisionWorld* CollisionOf(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    auto* world =
        scene != nullptr ? dynamic_cast<CSceneCollisionWorld*>(scene->GetCollisionWorld()) : nullptr;
    return world != nullptr ? &world->World() : nullptr;
}

// The list into arrays 1-3, one coordinate each: emptied for an empty list,
// otherwise sized to it; false at the first size or store that fails (the
// elements stored before it stay).
ScriptValue WritePathList(const ryn3vm::CCallFrame& call, const std::vector<math3d::SVector3>& list)
{
    IVMArray* const arrays[] = {call.Array(1), call.Array(2), call.Array(3)};
    for (IVMArray* array : arrays) {
        if (array == nullptr) {
            return Default(call);
        }
    }
    const int count = static_cast<int>(list.size());
    for (IVMArray* array : arrays) {
        if (!(count == 0 ? array->Free() : array->Alloc(count))) {
            return Default(call);
        }
    }
    for (int k = 0; k < count; ++k) {
        const math3d::SVector3& point = list[static_cast<size_t>(k)];
        if (!arrays[0]->SetFloat(k, point.x) || !arrays[1]->SetFloat(k, point.y) ||
            !arrays[2]->SetFloat(k, point.z)) {
            return Default(call);
        }
    }
    return Done();
}

}  // namespace

ScriptValue GetGroundHeight(const ryn3vm::CCallFrame& call)
{
    CCollisionWorld* world = CollisionOf(call);
    float height = 0.0f;
    if (world == nullptr || !world->GetGroundHeight(call.Float(1), call.Float(2), height)) {
        return Default(call);
    }
    call.SetFloat(3, height);
    return Done();
}

ScriptValue MoveSphere(const ryn3vm::CCallFrame& call)
{
    CCollisionWorld* world = CollisionOf(call);
    math3d::SVector3 reached;
    if (world == nullptr || !world->MoveSphere(call.Float(7), PointAt(call, 1), PointAt(call, 4), reached)) {
        return Default(call);
    }
    return WriteThree(call, 8, reached);
}

ScriptValue PickCollisionPoint(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    CCollisionWorld* world = CollisionOf(call);
    math3d::SVector3 nearPoint;
    math3d::SVector3 farPoint;
    math3d::SVector3 hit;
    if (world == nullptr ||
        !scene->ScreenToRay(common::CPoint(call.Int(1), call.Int(2)), nearPoint, farPoint) ||
        !world->IntersectRay(nearPoint, farPoint, scene->camera.GetViewMatrix(), hit)) {
        return Default(call);
    }
    return WriteThree(call, 3, hit);
}

ScriptValue FindPath(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    CCollisionWorld* world = CollisionOf(call);
    if (world == nullptr) {
        return Default(call);
    }
    return ScriptValue::MakeBool(
        world->FindPath(PointAt(call, 1), PointAt(call, 4), scene->camera, scene->projection));
}

// Before any search, and for a scene without collision triangles, the lists
// are empty: the arrays are emptied and the answer is true.
ScriptValue GetPathPoints(const ryn3vm::CCallFrame& call)
{
    if (SceneOf(call) == nullptr) {
        return Default(call);
    }
    CCollisionWorld* world = CollisionOf(call);
    return WritePathList(call, world != nullptr ? world->GetPathPoints() : std::vector<math3d::SVector3>{});
}

ScriptValue GetPathCorners(const ryn3vm::CCallFrame& call)
{
    if (SceneOf(call) == nullptr) {
        return Default(call);
    }
    CCollisionWorld* world = CollisionOf(call);
    return WritePathList(call, world != nullptr ? world->GetPathCorners() : std::vector<math3d::SVector3>{});
}

}  // namespace lumboengine::library::fn
