/*
 * Keeps one collision model per scene instance in step with the collision library's world. The map
 * is keyed by the instance's address and owns the models together with the model data they were
 * made from. Placing, moving and removing go through the map first and then to the world, under
 * one mutex.
 */
#include "engine3d/scene/scene_collision_world.h"

#include "engine3d/models/poly_data.h"
#include "engine3d/scene/instance.h"

namespace lumboengine {

bool CSceneCollisionWorld::SetInstance(CInstance& instance)
{
    CResourceCacheBase::EntryPtr polyData = instance.GetPolyData();
    const auto* poly = dynamic_cast<const CPolyData*>(polyData.Get());
    std::lock_guard lock(mutex_);
    SPlaced& placed = placed_[&instance];
    // Other model data needs a new placed model, a mere move only a new position. The old model
    // leaves the world before it is destroyed, and its data is let go after it.
    if (!placed.model || placed.polyData.Get() != polyData.Get()) {
        if (placed.model) {
            world_.RemoveInstance(*placed.model);
        }
        placed.model = std::make_unique<CModelCollisionInstance>(poly, instance.GetPosition());
        placed.polyData = std::move(polyData);
    } else {
        placed.model->SetPosition(instance.GetPosition());
    }
    return world_.SetInstance(*placed.model);
}

void CSceneCollisionWorld::RemoveInstance(CInstance& instance)
{
    std::lock_guard lock(mutex_);
    const auto found = placed_.find(&instance);
    if (found == placed_.end()) {
        return;
    }
    world_.RemoveInstance(*found->second.model);
    placed_.erase(found);
}

void CSceneCollisionWorld::GetDebugLines(std::vector<SDebugLine>& lines)
{
    std::vector<SCollisionLine> edges;
    world_.DrawDebugLines(edges);
    lines.reserve(lines.size() + edges.size());
    for (const SCollisionLine& edge : edges) {
        lines.push_back({edge.from, edge.colour, edge.to, edge.colour});
    }
}

}  // namespace lumboengine
