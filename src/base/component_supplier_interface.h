// The one object handed to plug-in libraries and engine components: the main
// system and service objects made by interface ID. The main system implements
// it (mainsystem/component_supplier.h); components below it only ask.
#pragma once

#include "base/interface.h"

class IMainSystem;

class IComponentSupplier : public IInterface {
public:
    // The interface provider's current value, no reference added.
    virtual IMainSystem* GetMainSystem() = 0;
    // Null for an ID it does not know; see each answer for who owns it.
    virtual void* CreateObject(const common::InterfaceId& id) = 0;

protected:
    ~IComponentSupplier() = default;
};

namespace mainsystem {

// Asked by plug-ins for the parts engine (which answers with its 3-D layers'
// plug-in manager) and the model engine; the owners of those interfaces may
// name them too, so these stay in this namespace.
inline constexpr common::InterfaceId IID_IPartsEngine = {
    0xE8E1172B, 0x49C5, 0x4DF7, {0x85, 0x27, 0xD0, 0xF1, 0x40, 0xE3, 0x44, 0xEE}};
inline constexpr common::InterfaceId IID_IPellamModelEngine = {
    0x2B63D887, 0xEBF3, 0x41F7, {0xBC, 0xF9, 0x70, 0xB8, 0x8E, 0x66, 0x51, 0xCD}};

}  // namespace mainsystem
