// The parts engine as the component list, the engines' start-up and the
// component supplier see it.
#pragma once

#include "base/interface.h"

namespace partsengine {

// The parts engine and its default projection.
bool CreateGUIEngine();
void ReleaseGUIEngine();
// False after its own message.
bool InitGUIEngine();
// A new reference for the caller; null while there is no parts engine.
IInterface* GetGUIEngineInterface();
// What GetGUIEngineInterface hands out while the engine exists: the 3-D
// layers' plug-in manager, which the sprites install (not owned).
void SetGUIEngineInterface(IInterface* manager);
// The installed one, without a reference.
IInterface* GetInstalledGUIEngineInterface();

}  // namespace partsengine
