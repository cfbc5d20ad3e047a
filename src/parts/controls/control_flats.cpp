/*
 * Gives the controls access to flats through an adapter around the flat manager. Installing
 * creates the adapter and registers its address. The manager is held by reference, so null has to
 * be installed before the manager is destroyed.
 */
#include "parts/controls/control_flats.h"

#include "parts/animation/flat_manager.h"
#include "parts/animation/flat_sprite.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/gui_parts_view.h"

namespace partsengine {

namespace {

class CControlFlats : public IControlFlats {
public:
    explicit CControlFlats(CFlatManager& manager) : manager_(manager) {}
    bool Exists(const std::string& name) override { return manager_.Exists(name); }
    void GetPartsSize(const std::string& name, int32_t& width, int32_t& height) override
    {
        manager_.GetFlatPartsSize(name, width, height);
    }
    void Show(CGUIPartsView& view, const std::string& name, int32_t slot) override
    {
        SpritePtr sprite = view.GetStateSprite(kSpriteKindFlat, slot);
        // The kind is checked before the downcast; a slot without a flat sprite is left as it is.
        if (sprite && sprite->Kind() == kSpriteKindFlat) {
            static_cast<CFlatSprite*>(sprite.Get())->SetFlatName(name);
        }
    }

private:
    CFlatManager& manager_;
};

std::unique_ptr<CControlFlats> g_flats;

}  // namespace

void InstallControlFlats(CFlatManager* manager)
{
    // Unregistered before the reset, so the controls never hold the address of a destroyed
    // adapter.
    SetControlFlats(nullptr);
    g_flats.reset();
    if (manager != nullptr) {
        g_flats = std::make_unique<CControlFlats>(*manager);
        SetControlFlats(g_flats.get());
    }
}

}  // namespace partsengine
