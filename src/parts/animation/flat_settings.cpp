/*
 * Looks up the replacement pictures and sounds of a flat sprite by name, with one shared search
 * behind both tables.
 */
#include "parts/animation/flat_settings.h"

#include "parts/animation/flat_data.h"

namespace partsengine {

namespace {

const SFlatNamePair* Find(const SFlatSettings::PairTable& table, const std::string& name)
{
    if (table.empty()) {
        return nullptr;
    }
    // The name is normalised as the keys were when stored; a raw name with the other slash would
    // miss its entry.
    auto it = table.find(NormalizeFlatName(name));
    return it == table.end() ? nullptr : it->second.get();
}

}  // namespace

const SFlatNamePair* SFlatSettings::FindCGPair(const std::string& name) const
{
    return Find(cgPairs, name);
}

const SFlatNamePair* SFlatSettings::FindSoundPair(const std::string& name) const
{
    return Find(soundPairs, name);
}

ISurface* SFlatSettings::GetCGSurface(const std::string& name) const
{
    const SFlatNamePair* pair = FindCGPair(name);
    // The pointer is borrowed from the pair, so it should not be held across a change to cgPairs.
    return pair != nullptr ? pair->surface.Get() : nullptr;
}

bool SFlatSettings::GetCGSize(const std::string& name, int32_t& width, int32_t& height) const
{
    ISurface* surface = GetCGSurface(name);
    if (surface == nullptr) {
        return false;
    }
    width = surface->GetWidth();
    height = surface->GetHeight();
    return true;
}

}  // namespace partsengine
