// Textures without pictures, for loading a model where only its shape is
// wanted (the export, collision fixtures): every named texture is an empty
// texture object, so no picture is looked for and no page is combined.
#pragma once

#include <memory>
#include <string>

#include "engine3d/models/poly_material.h"

namespace modelpack {

class CShapeOnlyTextures final : public lumboengine::IPolyTextureSource {
public:
    bool LoadFrames(lumboengine::TextureSet& frames, const std::string& name,
                    const std::string& second) override
    {
        frames.clear();
        if (!name.empty()) {
            frames.push_back(GetTexture(name, second));
        }
        return true;
    }
    lumboengine::GameTexturePtr GetTexture(const std::string&, const std::string&) override
    {
        return std::make_shared<lumboengine::CGameTexture>();
    }
    lumboengine::GameTexturePtr GetNormalTexture(const std::string& name, const std::string& second) override
    {
        return GetTexture(name, second);
    }
    lumboengine::GameTexturePtr MakeTexture(ISurface*, const std::string&) override { return {}; }
    ISurfaceFactory* GetSurfaceFactory() override { return nullptr; }
    IGraph* GetGraph() override { return nullptr; }
};

}  // namespace modelpack
