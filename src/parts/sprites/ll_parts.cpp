/*
 * Keeps one sprite per state slot of a part and carries the slots through making, drawing, saving
 * and loading. Loaders reach a slot through EnsureSprite, which swaps in a sprite from MakeSprite
 * when the kind differs; GetSprite fills an empty slot, while the frame's methods pass an empty
 * one by. PlaceStates picks the slot to show and hides the others, and QueueStateSprites then
 * hands them on. A maker given to SetSpriteKindMaker has to be in the table before its kind is
 * asked for, or a CG sprite takes the place. InstallLLPartsFactory hooks these objects and the
 * clip lookup into the parts engine.
 */
#include "parts/sprites/ll_parts.h"

#include <array>
#include <optional>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/core/draw_state.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine_component.h"
#include "parts/core/gui_model.h"
#include "parts/core/gui_parts_view.h"
#include "parts/sprites/cg_detection_sprite.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/d3d_plugin_manager.h"
#include "parts/sprites/gauge_sprite.h"
#include "parts/sprites/layer3d_sprite.h"
#include "parts/sprites/loop_cg_sprite.h"
#include "parts/sprites/movie_sprite.h"
#include "parts/sprites/numeral_sprite.h"
#include "parts/sprites/rectangle_detection_sprite.h"
#include "parts/sprites/sprite_support.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine {

namespace {

constexpr auto& kFallbackKey = "クリップ許可"_sj;
constexpr auto& kFallbackLine = "クリップ許可 = %d"_sj;
constexpr auto& kKindLine = "*\tパーツタイプ = \"%s\""_sj;
constexpr auto& kKindKey = ".パーツタイプ"_sj;
// Indexed by slot. Slot 0 has no name because Dump and LoadEX start at slot 1. LoadEX joins a name
// with kKindKey, so slot 1's kind is read under "通常状態.パーツタイプ".
constexpr const char* kStateNames[kStateSlotCount] = {"", "通常状態"_sj, "オンカーソル状態"_sj,
                                                      "キーダウン状態"_sj};
constexpr auto& kNestedPrefix = "*\t";
// Definition data named the kinds by number before this version, by display name from it on.
constexpr int32_t kNamedKindsVersion = 4;

// A null entry means that nobody has registered the kind. The table is made on the first call, so
// a registration that runs during static initialisation finds it ready.
std::array<SpriteKindMaker, 64>& KindMakers()
{
    static std::array<SpriteKindMaker, 64> makers{};
    return makers;
}

template <class T>
SpritePtr Make()
{
    return SpritePtr(new T);
}

LLPartsPtr MakeForComponent(CGUIComponent& component)
{
    return CLLParts::Create(component);
}

// A sprite that goes may be asked for through its own slot (a 3-D layer's
// plug-in is unbound by the 3-D engine through the parts engine, which looks
// at the slot): the slot is emptied first and the sprite released after,
// outside the slot's lock.
void ReleaseOutsideSlot(SpritePtr& slot)
{
    SpritePtr going(std::move(slot));
}

// A part named as another's alpha clipper clips with the engine sprite of the
// state it shows.
std::shared_ptr<vosket::CSprite> ClipSourceOf(CGUIComponent& clipper)
{
    // The view type is checked first because the cast below is unchecked: another kind of view has
    // no low-level parts object to ask.
    CGUIView* view = clipper.GetView();
    if (view == nullptr || view->GetViewType() != kPartsViewType) {
        return nullptr;
    }
    LLPartsPtr ll = static_cast<CGUIPartsView*>(view)->GetLLParts();
    // The state goes through GetShownState, so a clipper that falls back to another state clips
    // with the picture it really shows.
    SpritePtr sprite = ll ? ll->GetSprite(ll->GetShownState(ll->GetCurrentState())) : SpritePtr();
    if (!sprite) {
        return nullptr;
    }
    EngineSpriteList sprites;
    sprite->CollectSprites(sprites);
    for (auto& engineSprite : sprites) {
        // A sprite may list null entries: a 3-D layer adds its engine sprite even while it has
        // none. The first real one is taken.
        if (engineSprite) {
            return engineSprite;
        }
    }
    return nullptr;
}

// A part's draw state with its visibility off, made when first asked for. It is
// assigned into one state kept for the thread, so that the shared holders it
// carries (the projection every part shares) are not counted up and down for
// every part of every frame; a placement inside another's gets a copy of its own.
class CHiddenState {
public:
    // Only a reference is kept, so the state given must outlive this object.
    explicit CHiddenState(const SPartsDrawState& state) : state_(state) {}
    CHiddenState(const CHiddenState&) = delete;
    CHiddenState& operator=(const CHiddenState&) = delete;
    ~CHiddenState()
    {
        // Only the object that took the thread's state gives it back. One that was never asked, or
        // that holds its own copy, must leave it alone, since an outer placement may still be
        // reading it.
        if (made_ == &Scratch().state) {
            // The parts it names must not be kept alive past the placement.
            Scratch().state.alphaClipper.reset();
            Scratch().state.alphaClipSource.reset();
            Scratch().inUse = false;
        }
    }

    const SPartsDrawState& Get()
    {
        if (made_ == nullptr) {
            SScratch& scratch = Scratch();
            // Taken already means that a placement further out on this thread is using the shared
            // state; overwriting it would change what that placement still has to hand to its
            // other slots.
            if (scratch.inUse) {
                made_ = &own_.emplace(state_);
            } else {
                scratch.inUse = true;
                scratch.state = state_;
                made_ = &scratch.state;
            }
            made_->visible = false;
        }
        return *made_;
    }

private:
    struct SScratch {
        SPartsDrawState state;
        bool inUse = false;
    };
    static SScratch& Scratch()
    {
        static thread_local SScratch scratch;
        return scratch;
    }

    const SPartsDrawState& state_;
    // Null until Get is first called, then either the thread's shared state or own_.
    SPartsDrawState* made_ = nullptr;
    std::optional<SPartsDrawState> own_;
};

}  // namespace

// A later maker for the same kind replaces the earlier one, and null takes it away. A kind outside
// the table is ignored.
void SetSpriteKindMaker(int32_t kind, SpriteKindMaker maker)
{
    if (kind >= 0 && kind < static_cast<int32_t>(KindMakers().size())) {
        KindMakers()[static_cast<size_t>(kind)] = maker;
    }
}

// Never returns null. The kinds in the switch are settled before the table is looked at, so a
// maker registered for one of them is not consulted. A registered maker may decline by returning
// null, which also ends in a CG sprite.
SpritePtr MakeSprite(int32_t kind, CLLParts& owner)
{
    switch (kind) {
        case kSpriteKindCG:
            return Make<CCGSprite>();
        case kSpriteKindLoopCG:
            return Make<CLoopCGSprite>();
        case kSpriteKindText:
            return Make<CTextSprite>();
        case kSpriteKindHGauge:
            return Make<CHGaugeSprite>();
        case kSpriteKindVGauge:
            return Make<CVGaugeSprite>();
        case kSpriteKindNumeral:
            return Make<CNumeralSprite>();
        case kSpriteKindRectangleDetection:
            return Make<CRectangleDetectionSprite>();
        case kSpriteKindCGDetection:
            return Make<CCGDetectionSprite>();
        case kSpriteKind3DLayer:
            // The 3-D layer binds its plug-in under the part's number, so it cannot be made
            // without its owner.
            return SpritePtr(new C3DLayerSprite(owner.GetPartsNumber()));
        case kSpriteKindMovie:
            return Make<CMovieSprite>();
        default:
            break;
    }
    if (kind >= 0 && kind < static_cast<int32_t>(KindMakers().size())) {
        if (SpriteKindMaker maker = KindMakers()[static_cast<size_t>(kind)]) {
            if (SpritePtr made = maker(owner)) {
                return made;
            }
        }
    }
    return Make<CCGSprite>();
}

CLLParts::CLLParts(int32_t partsNumber, CGUIComponent* component)
    : partsNumber_(partsNumber), component_(component)
{
}

SpritePtr CLLParts::MakeEmptySlot(int32_t slot) const
{
    SpritePtr made = Make<CCGSprite>();
    // Slot 0 is left out because SuspendTextures and ResumeTextures pass it by as well.
    if (slot != 0 && emptySlotsSuspended_) {
        made->SuspendTexture();
    }
    return made;
}

// Const because filling an empty slot does not change what the part shows; slots_ is mutable for
// this. The index is not checked here, so callers test it first.
CStateSprite& CLLParts::MadeSlot(int32_t slot) const
{
    SpritePtr& held = slots_[slot];
    if (!held) {
        held = MakeEmptySlot(slot);
    }
    return *held.Get();
}

const CStateSprite& CLLParts::SlotOrStandIn(int32_t slot, SpritePtr& standIn) const
{
    if (const CStateSprite* held = slots_[slot].Get()) {
        return *held;
    }
    standIn = MakeEmptySlot(slot);
    return *standIn.Get();
}

// Each slot is emptied before its sprite ends, so a 3-D layer giving its plug-in back does not
// find itself in the slot while it is being destroyed.
CLLParts::~CLLParts()
{
    onCursorCue_.Reset();
    keyDownCue_.Reset();
    for (int32_t slot = 1; slot < kStateSlotCount; ++slot) {
        ReleaseOutsideSlot(slots_[slot]);
    }
    ReleaseOutsideSlot(slots_[0]);
}

LLPartsPtr CLLParts::Create(CGUIComponent& component)
{
    return LLPartsPtr(new CLLParts(component.GetNumber(), &component));
}

// A sprite of the right kind stays, with all it has loaded; one of another kind is dropped with
// its content. For a kind nobody makes the slot gets a CG sprite, whose kind differs from the one
// asked for, so asking again replaces it again.
void CLLParts::EnsureSprite(int32_t kind, int32_t slot)
{
    if (!IsStateSlot(slot)) {
        return;
    }
    // An empty slot already shows a CG sprite.
    if (!slots_[slot] && kind == kSpriteKindCG) {
        MadeSlot(slot);
        return;
    }
    // The counted pointer ends with this statement. Held any longer, it would keep the old sprite
    // alive past the release below.
    if (SpritePtr current = slots_[slot]; current && current->Kind() == kind) {
        return;
    }
    ReleaseOutsideSlot(slots_[slot]);
    slots_[slot] = MakeSprite(kind, *this);
}

SpritePtr CLLParts::GetSprite(int32_t slot) const
{
    if (!IsStateSlot(slot)) {
        return SpritePtr();
    }
    MadeSlot(slot);
    return slots_[slot];
}

// Null for a number that is no slot: EnsureSprite then does nothing and GetSprite gives an empty
// pointer.
SpritePtr CLLParts::GetStateSprite(int32_t kind, int32_t slot)
{
    EnsureSprite(kind, slot);
    return GetSprite(slot);
}

// Without fallback the state is returned as it is, even if its slot has no picture. With it,
// key-down tries on-cursor and then normal, and on-cursor tries normal. With pictures in slots 1
// and 2 only, state 3 gives 2; with one in slot 1 only, it gives 1. Slot 1 is the last resort and
// is returned even when it is empty.
int32_t CLLParts::GetShownState(int32_t state) const
{
    if (!fallback_) {
        return state;
    }
    // Borrowed reads: the parts engine changes the slots on this thread only.
    auto shows = [this](int32_t slot) {
        CStateSprite* sprite = IsStateSlot(slot) ? slots_[slot].Get() : nullptr;
        return sprite != nullptr && sprite->HasSprite();
    };
    if (shows(state)) {
        return state;
    }
    if (state == 3 && shows(2)) {
        return 2;
    }
    return 1;
}

// Peeks, so measuring a part does not fill its slots.
int32_t CLLParts::GetStateSpriteWidth(int32_t slot) const
{
    const CStateSprite* sprite = PeekSprite(slot);
    return sprite != nullptr && sprite->HasSprite() ? sprite->Width() : 0;
}

int32_t CLLParts::GetStateSpriteHeight(int32_t slot) const
{
    const CStateSprite* sprite = PeekSprite(slot);
    return sprite != nullptr && sprite->HasSprite() ? sprite->Height() : 0;
}

void CLLParts::SetSoundName(const std::string& name, int32_t slot)
{
    // The same name again keeps the cue already made instead of making a new one.
    if (!IsStateSlot(slot) || name == soundNames_[slot]) {
        return;
    }
    soundNames_[slot] = name;
    // Only on-cursor and key-down have a cue. For the other slots the name is merely kept, for
    // GetSoundName to return.
    SoundPtr* cue = slot == 2 ? &onCursorCue_ : slot == 3 ? &keyDownCue_ : nullptr;
    if (cue == nullptr) {
        return;
    }
    cue->Reset();
    if (!name.empty()) {
        *cue = MakeSystemSoundByName(name);
    }
}

std::string CLLParts::GetSoundName(int32_t slot) const
{
    return IsStateSlot(slot) ? soundNames_[slot] : std::string();
}

void CLLParts::PlaySound()
{
    if (!soundNames_[3].empty() && keyDownCue_) {
        keyDownCue_->Play();
    }
}

void CLLParts::PlayOnCursorSound()
{
    if (!soundNames_[2].empty() && onCursorCue_) {
        onCursorCue_->Play();
    }
}

void CLLParts::PlaceStates(const CGUIModel& model, const SPartsDrawState& state, int32_t growWidth,
                           int32_t growHeight)
{
    const int32_t shown = GetShownState(current_);
    // The shown slot, and every slot of a hidden part, is placed with the part's state as it is; the
    // other slots with the same state hidden.
    CHiddenState hidden(state);
    for (int32_t slot = 1; slot < kStateSlotCount; ++slot) {
        // Read straight from the slot: GetSprite would make a sprite in every empty slot.
        CStateSprite* sprite = slots_[slot].Get();
        if (sprite == nullptr) {
            continue;
        }
        if (sprite->Kind() == kSpriteKindRectangleDetection) {
            auto* area = dynamic_cast<CRectangleDetectionSprite*>(sprite);
            // Only a rectangle follows the part; four free corners are the program's.
            if (area != nullptr && area->IsRectangleMode() && area->IsAutoSize()) {
                // Added in 64 bits, as a width near the top of the int range plus the growth would
                // overflow.
                const float w = static_cast<float>(static_cast<int64_t>(area->Width()) + growWidth);
                const float h = static_cast<float>(static_cast<int64_t>(area->Height()) + growHeight);
                // The corners run row by row, not round the edge: the fourth is the one opposite
                // the first.
                const SPoint2 corners[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
                area->SetCorners(corners);
            }
        }
        sprite->SetMipmap(model.mipmap);
        // The hidden state is asked for only in this branch, so a part whose shown slot is its
        // only filled one never copies the state.
        sprite->Place(slot == shown || !state.visible ? state : hidden.Get());
        // Cleared for hidden slots too. For a 3-D layer this is the call that builds its plug-in,
        // so it has to run every frame, whether the sprite is dirty or not.
        sprite->ClearDirty();
    }
}

// Hidden slots are queued as well; what keeps them from showing is the state PlaceStates gave
// them.
void CLLParts::QueueStateSprites()
{
    for (int32_t slot = 1; slot < kStateSlotCount; ++slot) {
        if (CStateSprite* sprite = slots_[slot].Get()) {
            sprite->QueueSprites();
        }
    }
}

void CLLParts::SuspendTextures()
{
    // Remembered for the slots that are still empty: MakeEmptySlot suspends a sprite made later,
    // which this loop cannot reach.
    emptySlotsSuspended_ = true;
    for (int32_t slot = 1; slot < kStateSlotCount; ++slot) {
        if (SpritePtr sprite = slots_[slot]) {
            sprite->SuspendTexture();
        }
    }
}

void CLLParts::ResumeTextures()
{
    emptySlotsSuspended_ = false;
    for (int32_t slot = 1; slot < kStateSlotCount; ++slot) {
        if (SpritePtr sprite = slots_[slot]) {
            sprite->ResumeTexture();
        }
    }
}

// True if the part or an ancestor has the flag set in its model. A part without a component gives
// false.
bool CLLParts::IsTextureSuspended() const
{
    // Bounded: a save being loaded can name parents in a loop before anything
    // has checked its links.
    const CGUIComponent* part = component_;
    for (int32_t depth = 0; part != nullptr && depth <= kMaxPartsDepth; ++depth) {
        if (part->Model().textureSuspend) {
            return true;
        }
        std::shared_ptr<CGUIComponent> parent = part->GetParent();
        part = parent.get();
    }
    return false;
}

// Writes the fallback flag, the slot count, then for each slot its kind and the sprite's own
// block. Load needs the kind first, to have the right sprite in place before it reads the block.
// The current state and the sound names are not part of it.
bool CLLParts::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteBool(fallback_);
    maker.WriteChar(static_cast<int8_t>(kStateSlotCount));
    for (int32_t slot = 0; slot < kStateSlotCount; ++slot) {
        SpritePtr standIn;
        const CStateSprite& sprite = SlotOrStandIn(slot, standIn);
        maker.WriteInt(sprite.Kind());
        if (!sprite.Save(maker)) {
            return false;
        }
    }
    return true;
}

// A block with fewer slots than four leaves the remaining ones as they are. A failure part way
// returns at once, and the slots read by then keep their new content.
bool CLLParts::Load(int32_t version, fileimage::CFileImageAnalyser& analyser)
{
    uint8_t fallback = 0;
    uint8_t count = 0;
    if (!analyser.ReadChar(fallback) || !ReadSmallField(version, analyser, count)) {
        return false;
    }
    fallback_ = fallback == 1;
    // The block names at most the four slots there are.
    if (count > kStateSlotCount) {
        return false;
    }
    const bool suspended = IsTextureSuspended();
    for (int32_t slot = 0; slot < count; ++slot) {
        int32_t kind = 0;
        if (!analyser.ReadInt(kind)) {
            return false;
        }
        // Afterwards the slot is surely filled, as the count was checked above and MakeSprite
        // never gives null; the lines below rely on it.
        EnsureSprite(kind, slot);
        // A kind of sprite this engine does not make has a block no other kind can read.
        const bool spriteKind = kind >= kSpriteKindCG && kind <= kSpriteKindMovie;
        if (spriteKind && slots_[slot]->Kind() != kind) {
            return false;
        }
        if (!slots_[slot]->Load(version, analyser, suspended)) {
            return false;
        }
    }
    return true;
}

// Writes the fallback line, then for slots 1 to 3 the state's name, its kind and the sprite's own
// lines, these one level deeper through kNestedPrefix.
bool CLLParts::Dump(const std::string& prefix, std::string& out) const
{
    AddDumpLine(out, prefix, common::Format(kFallbackLine, fallback_ ? 1 : 0));
    for (int32_t slot = 1; slot < kStateSlotCount; ++slot) {
        SpritePtr standIn;
        const CStateSprite& sprite = SlotOrStandIn(slot, standIn);
        AddDumpLine(out, prefix, kStateNames[slot]);
        AddDumpLine(out, prefix, common::Format(kKindLine, GetPartsTypeName(sprite.Kind())));
        if (!sprite.Dump(prefix + kNestedPrefix, out)) {
            return false;
        }
    }
    return true;
}

bool CLLParts::LoadEX(int32_t partsVersion, int32_t exVersion, const common::CEXTreeReader& reader)
{
    fallback_ = reader.GetInt(kFallbackKey, 0) == 1;
    const bool suspended = IsTextureSuspended();
    for (int32_t slot = 1; slot < kStateSlotCount; ++slot) {
        const std::string kindKey = std::string(kStateNames[slot]) + kKindKey;
        // Version 3 gives a number that ConvertOldPartsType turns into a kind; version 4 gives a
        // display name to look up.
        const int32_t kind = exVersion >= kNamedKindsVersion
                                 ? GetPartsTypeByName(reader.GetString(kindKey.c_str(), ""))
                                 : ConvertOldPartsType(reader.GetInt(kindKey.c_str(), 0));
        EnsureSprite(kind, slot);
        const common::CEXTreeReader state(reader.FindEntry(kStateNames[slot]));
        if (!slots_[slot] || !slots_[slot]->LoadEX(partsVersion, state, suspended)) {
            return false;
        }
    }
    return true;
}

// Until this has run, clip lookups and parts views do not reach the functions here, so it belongs
// before the first part is made.
void InstallLLPartsFactory()
{
    SetLLPartsFactory(&MakeForComponent);
    SetGUIEngineInterface(&GetDrawD3DPluginManager());
    SetClipSourceQuery(&ClipSourceOf);
}

}  // namespace partsengine
