/*
 * Starts the engine services a 3-D benchmark needs and answers lookups mostly from members of the
 * host. Once InitServices has run, interface requests reach GetInterface through the provider,
 * while components are asked for through CreateObject; an unknown id gives null in both.
 * ReleaseServices takes the services down in reverse order and clears the provider last.
 */
#include "engine3d_host.h"

#include "base/debug_output.h"
#include "data/qpa_factory.h"
#include "engine3d/core/engine3d_components.h"
#include "engine3d/core/pellam_model_engine.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"

namespace bench {

void CEngine3DHost::InitServices()
{
    surfacefactory::CreateSurfaceFactory();
    graph::CreateGraph();
    decodecg::CreateDecodeCG();
    qpafactory::CreateFactory();
    pellam::CreatePellamModelEngine();
    // The provider holds this, so the host has to live until ReleaseServices replaces it.
    common::SetInterfaceProvider([this](const common::InterfaceId& id) { return GetInterface(id); });
}

void CEngine3DHost::ReleaseServices()
{
    pellam::ReleasePellamModelEngine();
    qpafactory::ReleaseFactory();
    decodecg::ReleaseDecodeCG();
    graph::ReleaseGraph();
    surfacefactory::ReleaseSurfaceFactory();
    common::SetInterfaceProvider({});
}

void* CEngine3DHost::GetInterface(const common::InterfaceId& id)
{
    if (id == IID_IGraphEngine) {
        // The pointer leaves as void*, so it must already point at the interface part the caller
        // will cast it to.
        return static_cast<IGraphEngine*>(graphEngine);
    }
    if (id == IID_ITimer) {
        return &clock;
    }
    if (id == IID_IDebugMode) {
        return &debugMode_;
    }
    if (id == IID_IRyn0Ini || id == IID_IRyn0Ini2) {
        return &settings_;
    }
    return nullptr;
}

void* CEngine3DHost::CreateObject(const common::InterfaceId& id)
{
    if (id == IID_IDecodeCG) {
        common::CInterfacePtr<IDecodeCG2> decoder = decodecg::GetDecodeCG();
        return decoder.Detach();
    }
    if (id == mainsystem::IID_IPellamModelEngine) {
        return pellam::GetPellamModelEngine();
    }
    if (id == IID_IDrawD3DPluginManager) {
        return static_cast<IInterface*>(&pluginManager_);
    }
    return nullptr;
}

}  // namespace bench
