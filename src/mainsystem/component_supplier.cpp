#include "mainsystem/component_supplier.h"

#include <atomic>

#include "base/debug_output.h"
#include "base/zlib_compressor.h"
#include "data/ex_reader_list.h"
#include "engine3d/core/engine3d_components.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"
#include "mainsystem/joystick.h"
#include "mainsystem/main_system.h"
#include "mainsystem/window_interfaces.h"
#include "parts/core/gui_engine_component.h"
#include "vm/main_system_interfaces.h"

namespace mainsystem {

namespace {

std::atomic<IMainSystem*> g_provider{nullptr};

template <class I>
void* NewReference(const common::CInterfacePtr<I>& global)
{
    I* object = global.Get();
    if (object != nullptr) {
        object->AddRef();
    }
    return object;
}

// A new object with the count of 1 that the caller takes over.
template <class I>
void* Handover(common::CInterfacePtr<I> object)
{
    return object.Detach();
}

// The base library's lookup lends what it answers. The main system's answers
// for these IDs carry a reference for the caller (the graph engine is made on
// first request); their holders keep the objects for the run, so that
// reference goes again at once.
void* Borrowed(const common::InterfaceId& id, void* answer)
{
    if (answer == nullptr) {
        return nullptr;
    }
    if (id == IID_IGraphEngine) {
        static_cast<IGraphEngine*>(answer)->Release();
    } else if (id == IID_IJoystick) {
        static_cast<IJoystick*>(answer)->Release();
    } else if (id == IID_IMainEXReaderList) {
        static_cast<IEXReaderList*>(answer)->Release();
    }
    return answer;
}

}  // namespace

IMainSystem* GetInterfaceProvider()
{
    return g_provider.load();
}

void SetInterfaceProvider(IMainSystem* mainSystem)
{
    g_provider.store(mainSystem);
    if (mainSystem == nullptr) {
        common::SetInterfaceProvider({});
        return;
    }
    common::SetInterfaceProvider(
        [mainSystem](const common::InterfaceId& id) { return Borrowed(id, mainSystem->GetInterface(id)); });
}

IMainSystem* CComponentSupplier::GetMainSystem()
{
    return GetInterfaceProvider();
}

void* CComponentSupplier::CreateObject(const common::InterfaceId& id)
{
    if (id == IID_IDecodeCG || id == IID_IDecodeCG2) {
        // The holder keeps IDecodeCG2; the same object answers both IDs.
        return NewReference(decodecg::GetDecodeCG());
    }
    if (id == IID_IGraph) {
        return NewReference(graph::GetGraph());
    }
    if (id == IID_ISurfaceFactory) {
        return NewReference(surfacefactory::GetSurfaceFactory());
    }
    if (id == IID_IPartsEngine) {
        return partsengine::GetGUIEngineInterface();
    }
    if (id == IID_IPellamModelEngine) {
        return pellam::GetPellamModelEngine();
    }
    if (id == IID_IDecompressor) {
        return Handover(grendo::CreateZlibDecompressor());
    }
    if (id == IID_ICompressor) {
        return Handover(grendo::CreateZlibCompressor(static_cast<int32_t>(grendo::ECompressorKind::Default)));
    }
    if (id == IID_ICompressorFastest) {
        return Handover(grendo::CreateZlibCompressor(static_cast<int32_t>(grendo::ECompressorKind::Fastest)));
    }
    if (id == IID_ICompressorSmallest) {
        return Handover(
            grendo::CreateZlibCompressor(static_cast<int32_t>(grendo::ECompressorKind::Smallest)));
    }
    if (id == IID_ICompressorStored) {
        return Handover(grendo::CreateZlibCompressor(static_cast<int32_t>(grendo::ECompressorKind::Stored)));
    }
    return nullptr;
}

}  // namespace mainsystem
