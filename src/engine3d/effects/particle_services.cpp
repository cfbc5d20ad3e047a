#include "engine3d/effects/particle_services.h"

#include "engine3d/core/engine_error.h"

namespace lumboengine {

GameTexturePtr CTextureParticleResources::FindPicture(const std::string& path)
{
    // A picture that is not there does not load, and the texture manager caches and reports nothing for it.
    return textures_.GetTexture(path, "");
}

std::unique_ptr<IParticleModel> CTextureParticleResources::MakeModel(const std::string& polygon,
                                                                     const std::string& motion)
{
    return models_ ? models_(polygon, motion) : nullptr;
}

void CTextureParticleResources::ReportError(const std::string& text)
{
    ReportEngineError(text);
}

}  // namespace lumboengine
