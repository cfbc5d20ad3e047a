#include "engine3d/effects/particle_services.h"

#include "engine3d/core/engine_error.h"
#include "engine3d/core/resource_manager.h"

namespace lumboengine {

GameTexturePtr CTextureParticleResources::FindPicture(const std::string& path)
{
    if (!textures_.GetResourceManager().Exists(path)) {
        return nullptr;
    }
    return textures_.GetTexture(path, "");
}

std::unique_ptr<IParticleModel> CTextureParticleResources::MakeModel(const std::string&, const std::string&)
{
    return nullptr;
}

void CTextureParticleResources::ReportError(const std::string& text)
{
    ReportEngineError(text);
}

}  // namespace lumboengine
