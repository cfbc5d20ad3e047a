// The controls' flats from the flat manager: a state picture is a flat when
// the manager has a flat of its name.
#pragma once

namespace partsengine {

class CFlatManager;

// Null takes the manager back: no flat exists for the controls then.
void InstallControlFlats(CFlatManager* manager);

}  // namespace partsengine
