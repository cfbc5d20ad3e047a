#include "support/recording_parts_sprites.h"

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "parts/core/draw_state.h"
#include "parts/core/gui_component.h"

namespace partstest {

namespace {

// Call(7, 2, "queue shown") gives "7:2:queue shown", the form tests compare against.
std::string Call(int32_t number, int32_t slot, const std::string& what)
{
    return std::to_string(number) + ":" + std::to_string(slot) + ":" + what;
}

partsengine::LLPartsPtr MakeRecordingLLParts(partsengine::CGUIComponent& component)
{
    return partsengine::LLPartsPtr(new CRecordingLLParts(component.GetNumber()));
}

}  // namespace

std::vector<std::string>& PartsCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

void CRecordingSprite::QueueSprites()
{
    PartsCalls().push_back(Call(number_, slot_, drawnVisible ? "queue shown" : "queue"));
}

void CRecordingSprite::Place(const partsengine::SPartsDrawState& state)
{
    drawn = true;
    drawnVisible = state.visible;
    drawnAlpha = state.alpha;
}

bool CRecordingSprite::Save(fileimage::CFileImageMaker& maker) const
{
    // Load reads these three values back in the same order, so a change here needs the same change
    // there.
    maker.WriteInt(width);
    maker.WriteInt(height);
    maker.WriteBool(hasSprite);
    return true;
}

bool CRecordingSprite::Load(int32_t, fileimage::CFileImageAnalyser& analyser, bool textureSuspended)
{
    // Stored before anything is read, so it holds even when a read then fails.
    suspended = textureSuspended;
    return analyser.ReadInt(width) && analyser.ReadInt(height) && analyser.ReadBool(hasSprite);
}

bool CRecordingSprite::Dump(const std::string& prefix, std::string& out) const
{
    out += prefix + "size = " + std::to_string(width) + " x " + std::to_string(height) + "\r\n";
    return true;
}

bool CRecordingSprite::GetDrawnCorners(float (&out)[8]) const
{
    // Before the first Place, out is left untouched. Place does not compute corners, so afterwards
    // the copy is whatever the corners field holds.
    if (!drawn) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        out[i] = corners[i];
    }
    return true;
}

CRecordingLLParts::CRecordingLLParts(int32_t number) : number_(number)
{
    // Filling every slot here, 0 included, lets the other methods use slots_ without null checks.
    for (int32_t slot = 0; slot < partsengine::kStateSlotCount; ++slot) {
        slots_[slot].Reset(new CRecordingSprite(partsengine::kSpriteKindCG, number_, slot));
    }
}

void CRecordingLLParts::EnsureSprite(int32_t kind, int32_t slot)
{
    // A matching kind keeps the sprite along with its recorded values; another kind swaps in a
    // fresh one with default fields.
    if (slots_[slot]->Kind() == kind) {
        return;
    }
    // An unknown kind becomes CG. This runs after the comparison, so a slot that already holds CG
    // still gets a new sprite.
    if (kind < partsengine::kSpriteKindCG || kind > partsengine::kSpriteKindMovie) {
        kind = partsengine::kSpriteKindCG;
    }
    slots_[slot].Reset(new CRecordingSprite(kind, number_, slot));
}

partsengine::SpritePtr CRecordingLLParts::GetSprite(int32_t slot) const
{
    return slots_[slot];
}

partsengine::SpritePtr CRecordingLLParts::GetStateSprite(int32_t kind, int32_t slot)
{
    EnsureSprite(kind, slot);
    return slots_[slot];
}

// With fallback on, an empty state 3 gives way to 2 if that has a sprite, otherwise to 1; an empty
// state 2 goes straight to 1. State 1 is returned even when it is empty too.
int32_t CRecordingLLParts::GetShownState(int32_t state) const
{
    if (!fallback_ || slots_[state]->HasSprite()) {
        return state;
    }
    if (state == 3 && slots_[2]->HasSprite()) {
        return 2;
    }
    return 1;
}

int32_t CRecordingLLParts::GetStateSpriteWidth(int32_t slot) const
{
    return slots_[slot]->HasSprite() ? slots_[slot]->Width() : 0;
}

int32_t CRecordingLLParts::GetStateSpriteHeight(int32_t slot) const
{
    return slots_[slot]->HasSprite() ? slots_[slot]->Height() : 0;
}

void CRecordingLLParts::SetSoundName(const std::string& name, int32_t slot)
{
    // Setting the same name again does not count, so soundChanges counts real changes only.
    if (sounds_[slot] != name) {
        sounds_[slot] = name;
        ++soundChanges;
    }
}

void CRecordingLLParts::PlaySound()
{
    PartsCalls().push_back(Call(number_, 3, "sound " + sounds_[3]));
}

void CRecordingLLParts::PlayOnCursorSound()
{
    PartsCalls().push_back(Call(number_, 2, "sound " + sounds_[2]));
}

void CRecordingLLParts::PlaceStates(const partsengine::CGUIModel&, const partsengine::SPartsDrawState& state,
                                    int32_t growWidth, int32_t growHeight)
{
    // Resolved once, before the loop, so at most one slot is placed visible. The others are still
    // placed, as hidden, which clears a visibility left from an earlier draw.
    const int32_t shown = GetShownState(current_);
    for (int32_t slot = 1; slot < partsengine::kStateSlotCount; ++slot) {
        partsengine::SPartsDrawState copy = state;
        copy.visible = state.visible && slot == shown;
        slots_[slot]->Place(copy);
    }
    // Growth belongs to no single state, so it is logged under slot 0: for component 7, a growth
    // of 4 by 0 gives "7:0:grow 4 0". No growth logs nothing.
    if (growWidth != 0 || growHeight != 0) {
        PartsCalls().push_back(
            Call(number_, 0, "grow " + std::to_string(growWidth) + " " + std::to_string(growHeight)));
    }
}

void CRecordingLLParts::QueueStateSprites()
{
    for (int32_t slot = 1; slot < partsengine::kStateSlotCount; ++slot) {
        slots_[slot]->QueueSprites();
    }
}

void CRecordingLLParts::SuspendTextures()
{
    for (int32_t slot = 1; slot < partsengine::kStateSlotCount; ++slot) {
        slots_[slot]->SuspendTexture();
    }
}

void CRecordingLLParts::ResumeTextures()
{
    for (int32_t slot = 1; slot < partsengine::kStateSlotCount; ++slot) {
        slots_[slot]->ResumeTexture();
    }
}

bool CRecordingLLParts::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteBool(fallback_);
    // The count goes out through WriteChar, the layout Load expects from version 39 on, so saved
    // data must be loaded with such a version.
    maker.WriteChar(partsengine::kStateSlotCount);
    for (const auto& slot : slots_) {
        maker.WriteInt(slot->Kind());
        if (!slot->Save(maker)) {
            return false;
        }
    }
    return true;
}

bool CRecordingLLParts::Load(int32_t version, fileimage::CFileImageAnalyser& analyser)
{
    if (!analyser.ReadBool(fallback_)) {
        return false;
    }
    int32_t count = 0;
    if (version >= 39) {
        uint8_t byte = 0;
        if (!analyser.ReadChar(byte)) {
            return false;
        }
        count = byte;
    } else if (!analyser.ReadInt(count)) {
        return false;
    } else {
        // Before version 39 the count is a whole int of which only the low byte is used: 0x104
        // counts as 4.
        count &= 0xFF;
    }
    // Keeps the loop below inside slots_. A smaller count is accepted and leaves the remaining
    // slots as they were.
    if (count > partsengine::kStateSlotCount) {
        return false;
    }
    for (int32_t slot = 0; slot < count; ++slot) {
        int32_t kind = 0;
        if (!analyser.ReadInt(kind)) {
            return false;
        }
        // The kind comes first because the sprite of that kind reads the rest. A failure further
        // on leaves the slots already loaded changed.
        EnsureSprite(kind, slot);
        if (!slots_[slot]->Load(version, analyser, false)) {
            return false;
        }
    }
    return true;
}

bool CRecordingLLParts::Dump(const std::string& prefix, std::string& out) const
{
    out += prefix + "クリップ許可 = "_sj + (fallback_ ? "1" : "0") + "\r\n";
    return slots_[1]->Dump(prefix, out);
}

CRecordingSprite* CRecordingLLParts::Sprite(int32_t slot) const
{
    // The downcast holds because slots_ is only ever filled with CRecordingSprite objects.
    return static_cast<CRecordingSprite*>(slots_[slot].Get());
}

CRecordingPartsScope::CRecordingPartsScope() : previous_(partsengine::GetLLPartsFactory())
{
    // The previous factory was saved in the initializer, before this replaces it. The list is
    // emptied so that a scope starts with no earlier calls.
    partsengine::SetLLPartsFactory(&MakeRecordingLLParts);
    PartsCalls().clear();
}

CRecordingPartsScope::~CRecordingPartsScope()
{
    // Scopes must end in reverse order of creation for the right factory to return. Ending an
    // inner one also empties the calls logged so far by the outer one.
    partsengine::SetLLPartsFactory(previous_);
    PartsCalls().clear();
}

}  // namespace partstest
