// The main system's answer to the one object handed to plug-in libraries
// (base/component_supplier_interface.h).
#pragma once

#include "base/component_supplier_interface.h"

namespace mainsystem {

class CComponentSupplier : public common::SuicideRefCounter<IComponentSupplier> {
public:
    IMainSystem* GetMainSystem() override;
    void* CreateObject(const common::InterfaceId& id) override;
};

// The interface provider: the main system while components exist, else null.
IMainSystem* GetInterfaceProvider();
void SetInterfaceProvider(IMainSystem* mainSystem);

}  // namespace mainsystem
