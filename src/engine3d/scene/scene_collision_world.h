// The collision world a scene of the engine keeps: the collision library's
// world, with one placed model per scene instance whose model has collision
// meshes.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine3d/collision/collision_world.h"
#include "engine3d/collision/model_collision.h"
#include "engine3d/core/resource_cache.h"
#include "engine3d/rendering/debug_line.h"
#include "engine3d/scene/instance_services.h"

namespace lumboengine {

class CSceneCollisionWorld final : public ICollisionWorld {
public:
    // Takes the instance's model and position; false when the model's
    // collision triangles cannot be gathered (the earlier ones stay).
    bool SetInstance(CInstance& instance) override;
    void RemoveInstance(CInstance& instance) override;
    void Rebuild() override { world_.Rebuild(); }

    // The map's triangle edges as the renderer's debug lines.
    void GetDebugLines(std::vector<SDebugLine>& lines);
    CCollisionWorld& World() { return world_; }

private:
    struct SPlaced {
        // Kept alive while the world may read it.
        CResourceCacheBase::EntryPtr polyData;
        std::unique_ptr<CModelCollisionInstance> model;
    };

    std::mutex mutex_;
    std::unordered_map<const CInstance*, SPlaced> placed_;
    CCollisionWorld world_;
};

}  // namespace lumboengine
