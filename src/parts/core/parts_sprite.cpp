/*
 * Keeps the one installed factory, through which MakeLLParts builds a component's low-level parts
 * object; a later install replaces it, and null removes it.
 */
#include "parts/core/parts_sprite.h"

namespace partsengine {

namespace {
LLPartsFactory g_llPartsFactory = nullptr;
}

void SetLLPartsFactory(LLPartsFactory factory)
{
    g_llPartsFactory = factory;
}

LLPartsFactory GetLLPartsFactory()
{
    return g_llPartsFactory;
}

LLPartsPtr MakeLLParts(CGUIComponent& component)
{
    if (g_llPartsFactory == nullptr) {
        return {};
    }
    return g_llPartsFactory(component);
}

}  // namespace partsengine
