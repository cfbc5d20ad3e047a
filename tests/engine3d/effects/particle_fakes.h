// Stand-ins for what a particle effect takes from the engine while it is built and
// played: pictures by path, model particles, a bone target and the error report.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine3d/core/resource_manager.h"
#include "engine3d/effects/particle_services.h"
#include "engine3d/rendering/draw_instance.h"
#include "engine3d/rendering/sphere_volume.h"
#include "graphics/surface_factory.h"

namespace effecttest {

using lumboengine::GameTexturePtr;

// A picture of a 4 x 4 surface of one colour (0xAARRGGBB; bytes R, G, B, A in memory), with or
// without an alpha channel.
inline GameTexturePtr MakePicture(uint32_t colour, bool alpha, const std::string& name = "picture")
{
    static common::CInterfacePtr<ISurfaceFactory> surfaces(new surfacefactory::CSurfaceFactory());
    static lumboengine::CResourceManager manager({}, {}, {}, {}, false);
    common::CInterfacePtr<ISurface> surface(alpha ? surfaces->CreateSurface(4, 4, 32)
                                                  : surfaces->CreatePixelSurface(4, 4, 32));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint8_t* pixel = surface->GetPixelAddress(x, y);
            pixel[0] = (colour >> 16) & 0xff;
            pixel[1] = (colour >> 8) & 0xff;
            pixel[2] = colour & 0xff;
            pixel[3] = colour >> 24;
            if (alpha && surface->GetAlphaAddress(x, y) != nullptr) {
                *surface->GetAlphaAddress(x, y) = colour >> 24;
            }
        }
    }
    auto picture = std::make_shared<lumboengine::CGameTexture>();
    picture->SetSurface(manager, surface.Get(), name);
    return picture;
}

// Pictures are the paths listed in `files` (those in `alphaFiles` with an alpha channel); each found
// path gives one picture (the same one on every request). Model particles are made unless
// `failModels` is set.
class CFakeParticleResources : public lumboengine::IParticleResources {
public:
    GameTexturePtr FindPicture(const std::string& path) override
    {
        requested.push_back(path);
        if (files.count(path) == 0) {
            return nullptr;
        }
        GameTexturePtr& picture = pictures[path];
        if (!picture) {
            picture = MakePicture(colour, alphaFiles.count(path) != 0, path);
        }
        return picture;
    }
    std::unique_ptr<lumboengine::IParticleModel> MakeModel(const std::string& polygon,
                                                           const std::string& motion) override;
    void ReportError(const std::string& text) override { errors.push_back(text); }

    std::set<std::string> files;
    std::set<std::string> alphaFiles;
    uint32_t colour = 0xffffffffu;
    std::map<std::string, GameTexturePtr> pictures;
    std::vector<std::string> requested;
    std::vector<std::string> errors;
    std::vector<std::string> models;
    bool failModels = false;
    bool castShadows = false;
};

class CFakeModelInstance : public lumboengine::IDrawInstance {
public:
    bool Draw(int pass, lumboengine::CRenderParam&, IGraphEngine*) override
    {
        passes.push_back(pass);
        return true;
    }
    bool DrawShadow(lumboengine::CShadowMapBuffer&, IGraphEngine*) override { return true; }
    bool IsTranslucent() override { return false; }
    float GetDepth() override { return depth; }
    uintptr_t GetBatchKey(int) override { return 0; }
    bool CastsShadow() override { return casts; }
    const lumboengine::CSphereVolume& GetBoundingSphere() override { return sphere; }

    float depth = 0.0f;
    bool casts = false;
    lumboengine::CSphereVolume sphere;
    // The passes it was drawn in.
    std::vector<int> passes;
};

// Records every pose it is given.
class CFakeParticleModel : public lumboengine::IParticleModel {
public:
    math3d::SVector3 GetOffset() const override { return offset; }
    math3d::SVector3 GetScale() const override { return scale; }
    bool CreateDeviceObjects(void*) override { return true; }
    bool Update(const lumboengine::SParticleModelPose& pose) override
    {
        poses.push_back(pose);
        return !failUpdate;
    }
    lumboengine::IDrawInstance* GetDrawInstance() override { return &instance; }

    math3d::SVector3 offset;
    math3d::SVector3 scale{1.0f, 1.0f, 1.0f};
    std::vector<lumboengine::SParticleModelPose> poses;
    bool failUpdate = false;
    CFakeModelInstance instance;
};

inline std::unique_ptr<lumboengine::IParticleModel> CFakeParticleResources::MakeModel(
    const std::string& polygon, const std::string& motion)
{
    models.push_back(polygon + "|" + motion);
    if (failModels) {
        return nullptr;
    }
    auto model = std::make_unique<CFakeParticleModel>();
    model->instance.casts = castShadows;
    return model;
}

// A target whose bones are named in `bones`; bone i's world matrix is a translation by (i, 0, 0) + 1.
class CFakeBoneTarget : public lumboengine::IParticleBoneTarget {
public:
    int FindBone(const std::string& name) override
    {
        for (size_t i = 0; i < bones.size(); ++i) {
            if (bones[i] == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    math3d::SMatrix44 GetBoneWorldMatrix(int bone) override
    {
        if (bone < 0 || bone >= static_cast<int>(bones.size())) {
            return math3d::SMatrix44::Identity();
        }
        return math3d::SMatrix44::Translation(static_cast<float>(bone) + 1.0f, 0.0f, 0.0f);
    }
    void DriveBone(int bone, const math3d::SVector3& offset, const math3d::SVector3& scale) override
    {
        driven.push_back({bone, offset, scale});
    }

    struct SDrive {
        int bone;
        math3d::SVector3 offset;
        math3d::SVector3 scale;
    };
    std::vector<std::string> bones;
    std::vector<SDrive> driven;
};

}  // namespace effecttest
