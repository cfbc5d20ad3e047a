// What a running particle effect needs of the rest of the engine, kept behind
// small interfaces: pictures and models while its particles are made, and the
// 3-D instance that shows it (with the instance it is attached to) while it plays.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/math3d.h"
#include "engine3d/core/texture_manager.h"

namespace lumboengine {

class IDrawInstance;

// A particle's frames are 30 ms of its life: the motion formulas count seconds
// by it, and a model particle's swinging bones step by the time it has lived.
constexpr int32_t kParticleFrameMs = 30;

// What a model particle's draw instance takes each frame.
struct SParticleModelPose {
    // The particle's age in frames: its model's motion plays from the motion
    // entry's first frame plus the age, and it has lived age x 30 ms.
    float age = 0.0f;
    math3d::SMatrix44 world = math3d::SMatrix44::Identity();
    math3d::SVector4 multiplyColour{1.0f, 1.0f, 1.0f, 1.0f};
    math3d::SVector4 addColour;
    float alpha = 1.0f;
    bool receiveShadow = false;
    bool castShadow = false;
    bool edge = false;
};

// A model particle: its own skeleton and draw instance over shared polygon data.
class IParticleModel {
public:
    virtual ~IParticleModel() = default;
    // The polygon data's offset position and scale.
    virtual math3d::SVector3 GetOffset() const = 0;
    virtual math3d::SVector3 GetScale() const = 0;
    // Makes the draw instance's device objects; true once they exist.
    virtual bool CreateDeviceObjects(void* graphContext) = 0;
    // Poses the skeleton from the motion (when there is one), applies the colours and flags and updates
    // the draw instance with the world matrix; false when that update fails.
    virtual bool Update(const SParticleModelPose& pose) = 0;
    virtual IDrawInstance* GetDrawInstance() = 0;
};

// Pictures, models and error reports while an effect's particles are made.
class IParticleResources {
public:
    virtual ~IParticleResources() = default;
    // The picture stored under the path in the 3-D data; empty when no such file exists or it does
    // not load.
    virtual GameTexturePtr FindPicture(const std::string& path) = 0;
    // The model of the polygon path with the motion entry of that name (no motion when the name is empty
    // or names no entry); null when the model cannot be made.
    virtual std::unique_ptr<IParticleModel> MakeModel(const std::string& polygon,
                                                      const std::string& motion) = 0;
    virtual void ReportError(const std::string& text) = 0;
};

// Pictures through the engine's texture manager, models through the maker given (none: a model
// particle cannot be made), errors to the engine's error report.
class CTextureParticleResources : public IParticleResources {
public:
    using ModelMaker = std::function<std::unique_ptr<IParticleModel>(const std::string&, const std::string&)>;

    explicit CTextureParticleResources(CTextureManager& textures, ModelMaker models = {})
        : textures_(textures), models_(std::move(models))
    {
    }
    GameTexturePtr FindPicture(const std::string& path) override;
    std::unique_ptr<IParticleModel> MakeModel(const std::string& polygon, const std::string& motion) override;
    void ReportError(const std::string& text) override;

private:
    CTextureManager& textures_;
    ModelMaker models_;
};

// The instance an effect's instance is attached to, as far as emitters use its bones.
class IParticleBoneTarget {
public:
    virtual ~IParticleBoneTarget() = default;
    // The bone of the track of that name in the target's current motion; -1 without a usable motion or
    // such a track.
    virtual int FindBone(const std::string& name) = 0;
    // The bone's matrix times the target's world matrix; the identity for a bone it does not have.
    virtual math3d::SMatrix44 GetBoneWorldMatrix(int bone) = 0;
    // Sets the bone's offset and scale and recomputes the skeleton; nothing for a bone it does not have.
    virtual void DriveBone(int bone, const math3d::SVector3& offset, const math3d::SVector3& scale) = 0;
};

// The values of the 3-D instance that shows an effect, read once per call.
struct SParticleInstance {
    math3d::SVector3 position;
    // Degrees, in their stored order (the camera takes them as Y, X and Z angles).
    float angles[3] = {};
    math3d::SMatrix44 rotation = math3d::SMatrix44::Identity();
    math3d::SVector3 scale{1.0f, 1.0f, 1.0f};
    // The instance's second matrix, the identity when made.
    math3d::SMatrix44 orientation = math3d::SMatrix44::Identity();
    float frame = 0.0f;
    math3d::SVector4 multiplyColour{1.0f, 1.0f, 1.0f, 1.0f};
    math3d::SVector4 addColour;
    // The third draw switch: model particles draw their edges.
    bool edge = false;
    bool soundSwitch = false;
    // The instance it is attached to; null for none.
    IParticleBoneTarget* target = nullptr;
};

}  // namespace lumboengine
