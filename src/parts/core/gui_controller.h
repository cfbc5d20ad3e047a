// A layer's controller as the parts of its tree see it.
#pragma once

#include <cstdint>

namespace partsengine {

class CGUIComponent;

class CGUIController {
public:
    virtual ~CGUIController() = default;

    // The part leaves the layer's focus tracking: a focused subtree loses its
    // focus and the remembered focused part is forgotten.
    virtual void DropFocus(CGUIComponent& part) = 0;
    // The part is going away; nothing may point at it afterwards.
    virtual void ForgetPart(CGUIComponent& part) = 0;
};

// Told about every component a registry makes, so that a layer can adopt it.
class IMakeGUIComponent {
public:
    virtual ~IMakeGUIComponent() = default;
    virtual void AttachToActiveRoot(CGUIComponent& part) = 0;
};

}  // namespace partsengine
