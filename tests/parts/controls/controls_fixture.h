// GUI controls in a parts engine of their own: real low-level parts,
// construction sprites built by the engine's worker, CGs from an archive the
// test fills and text from a font pack, with flats faked by name and size.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parts/construction/construction_fixture.h"
#include "parts/construction/construction_sprite.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/projection.h"
#include "parts/sprites/ll_parts.h"

namespace partsengine {

// Flats that exist by name; showing one records it.
class CFakeControlFlats : public IControlFlats {
public:
    bool Exists(const std::string& name) override { return sizes.count(name) != 0; }
    void GetPartsSize(const std::string& name, int32_t& width, int32_t& height) override
    {
        if (auto it = sizes.find(name); it != sizes.end()) {
            width = it->second.first;
            height = it->second.second;
        }
    }
    void Show(CGUIPartsView&, const std::string& name, int32_t slot) override
    {
        shown.push_back(name + "@" + std::to_string(slot));
    }

    std::map<std::string, std::pair<int32_t, int32_t>> sizes;
    std::vector<std::string> shown;
};

// Every event a part passes on, with its sender's part.
class CEventLog : public IEventObserver {
public:
    void OnEvent(IEventSender* sender, IEventArgs* args) override
    {
        codes.push_back(args->GetEventCode());
        senders.push_back(sender);
        variables.push_back(args->GetVariables());
    }
    int Count(int32_t code) const
    {
        int n = 0;
        for (int32_t c : codes) {
            n += c == code ? 1 : 0;
        }
        return n;
    }
    void Clear()
    {
        codes.clear();
        senders.clear();
        variables.clear();
    }

    std::vector<int32_t> codes;
    std::vector<IEventSender*> senders;
    std::vector<std::vector<CGUIMessageVariable>> variables;
};

class ControlsTest : public ConstructionTest {
protected:
    void SetUp() override
    {
        ConstructionTest::SetUp();
        SetPartsScreenSize(1280, 720);
        CreateDefaultProjection(1280, 720);
        oldLLParts_ = GetLLPartsFactory();
        InstallLLPartsFactory();
        InstallConstructionSprites(&worker);
        InstallControlViews();
        SetControlFlats(&flats);
        engine = std::make_unique<CGUIEngine>();
    }
    void TearDown() override
    {
        engine.reset();
        SetControlFlats(nullptr);
        SetControlViewFactory(nullptr);
        InstallConstructionSprites(nullptr);
        SetLLPartsFactory(oldLLParts_);
        SetPartsScreenSize(0, 0);
        ConstructionTest::TearDown();
    }

    CGUIComponent& Part(int32_t number) { return *engine->MainScene().GetComponent(number); }

    template <class View>
    View& MakeControl(int32_t number, int32_t type)
    {
        Part(number).SetType(type, 1);
        return *static_cast<View*>(Part(number).GetView());
    }

    // One frame of the part alone, shown, as the engine's walk gives it.
    void Frame(CGUIComponent& part, int32_t elapsed = 16)
    {
        SPartsDrawState state;
        part.Update(elapsed, elapsed, state, 0, 0);
    }

    // The construction sprite of a member's slot, or null.
    static CConstructionSprite* SlotConstruction(CGUIComponent& member, int32_t slot)
    {
        CGUIPartsView* view = member.GetPartsView();
        SpritePtr sprite = view != nullptr ? view->GetSprite(slot) : SpritePtr();
        return sprite && sprite->Kind() == kSpriteKindConstruction
                   ? static_cast<CConstructionSprite*>(sprite.Get())
                   : nullptr;
    }

    static std::shared_ptr<CGUIComponent> Member(CGUIControlView& view, size_t index)
    {
        std::vector<std::shared_ptr<CGUIComponent>> all;
        view.GetMemberSet()->ForEachMember(
            [&](const std::shared_ptr<CGUIComponent>& m) { all.push_back(m); });
        return index < all.size() ? all[index] : nullptr;
    }

    CConstructionWorker worker;
    CFakeControlFlats flats;
    std::unique_ptr<CGUIEngine> engine;

private:
    LLPartsFactory oldLLParts_ = nullptr;
};

}  // namespace partsengine
