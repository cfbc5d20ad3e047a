/*
 * Plays a run of numbered CGs as a looping animation. SetSequence loads every frame into a surface
 * of its own up front, so that Tick only has to move current_ round the list by the time passed.
 * Place hands all frames the same state and area but marks just the current one as shown. Load and
 * LoadEX set the suspension flag before they call SetSequence, because new frames take it over as
 * they are made.
 */
#include "parts/sprites/loop_cg_sprite.h"

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/core/draw_state.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

// LoadEX reads by the bare keys and Dump writes the same words inside its formats, so a change to
// one spelling has to be made in both.
constexpr auto& kLoopNameKey = "ＣＧ名"_sj;
constexpr auto& kStartKey = "開始番号"_sj;
constexpr auto& kCountKey = "枚数"_sj;
constexpr auto& kLoopTimeKey = "表示ミリ秒"_sj;
constexpr auto& kLoopStartLine = "開始番号 = %d"_sj;
constexpr auto& kLoopCountLine = "枚数 = %d"_sj;
constexpr auto& kLoopTimeLine = "表示ミリ秒 = %d"_sj;

}  // namespace

// Null when current_ lies outside the list, as it does with no frames, where current_ is 0 and the
// size is 0. Callers have to test for it.
const CSpriteSurface* CLoopCGSprite::CurrentFrame() const
{
    if (current_ < 0 || current_ >= static_cast<int32_t>(frames_.size())) {
        return nullptr;
    }
    return frames_[static_cast<size_t>(current_)].get();
}

void CLoopCGSprite::QueueSprites()
{
    for (auto& frame : frames_) {
        frame->QueueSprites();
    }
}

void CLoopCGSprite::Place(const SPartsDrawState& state)
{
    // Copied because the display area is this sprite's own; the caller goes on using its state for
    // other slots.
    SPartsDrawState own = state;
    own.displayArea = {area_.pos.x, area_.pos.y, area_.size.cx, area_.size.cy};
    for (size_t i = 0; i < frames_.size(); ++i) {
        CSpriteSurface& frame = *frames_[i];
        if (!frame.HasEngineSprite()) {
            break;
        }
        frame.SetShown(static_cast<int32_t>(i) == current_);
        frame.Place(own);
    }
}

void CLoopCGSprite::SetMipmap(bool on)
{
    for (auto& frame : frames_) {
        frame->SetMipmap(on);
    }
}

// One loaded frame is enough, whether or not it is the current one.
bool CLoopCGSprite::HasSprite() const
{
    for (const auto& frame : frames_) {
        if (frame->HasEngineSprite()) {
            return true;
        }
    }
    return false;
}

bool CLoopCGSprite::HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest)
{
    if (CurrentFrame() == nullptr) {
        return false;
    }
    // Placed first, so the test runs against the state passed in and not the one last drawn. The
    // frames stay placed that way afterwards.
    Place(state);
    return CurrentFrame()->HitTest(x, y, pixelTest);
}

int32_t CLoopCGSprite::Width() const
{
    const CSpriteSurface* frame = CurrentFrame();
    return frame != nullptr ? GetEffectiveSurfaceArea(frame->Width(), frame->Height(), area_).size.cx : 0;
}

int32_t CLoopCGSprite::Height() const
{
    const CSpriteSurface* frame = CurrentFrame();
    return frame != nullptr ? GetEffectiveSurfaceArea(frame->Width(), frame->Height(), area_).size.cy : 0;
}

void CLoopCGSprite::SuspendTexture()
{
    // Kept as well as passed on, for the frames a later SetSequence makes.
    textureSuspended_ = true;
    for (auto& frame : frames_) {
        frame->SetTextureSuspended(true);
    }
}

void CLoopCGSprite::ResumeTexture()
{
    textureSuspended_ = false;
    for (auto& frame : frames_) {
        frame->SetTextureSuspended(false);
    }
}

void CLoopCGSprite::Tick(int32_t elapsed)
{
    // Also guards the divisions below, by the frame time and by the number of frames.
    if (frameTime_ < 1 || frames_.empty()) {
        return;
    }
    // The first tick after a restart or a new sequence covers time from before it began, so it is
    // not counted.
    if (skipNextTick_) {
        skipNextTick_ = false;
        return;
    }
    // 64 bits: an elapsed time near the int range plus the remainder.
    const int64_t t = static_cast<int64_t>(elapsed) + remainder_;
    // Time short of a whole frame is carried over. With 100 ms a frame, a remainder of 30 and 250
    // elapsed, t is 280: two frames on, 80 left. From frame 4 of 5 that gives 6 % 5, frame 1.
    remainder_ = static_cast<int32_t>(t % frameTime_);
    const int64_t frames = static_cast<int64_t>(frames_.size());
    current_ = static_cast<int32_t>((t / frameTime_ + current_) % frames);
    // The remainder keeps the sign of a negative time: one frame back from frame 0 of 5 gives -1,
    // which becomes 4.
    if (current_ < 0) {
        current_ += static_cast<int32_t>(frames);
    }
    dirty_ = true;
}

// The current frame stays; only its time begins anew.
void CLoopCGSprite::Restart()
{
    skipNextTick_ = true;
    remainder_ = 0;
    dirty_ = true;
}

// The same arguments again keep the loaded frames and just rewind to the first. A count of 0 or
// less gives an empty sequence and succeeds.
bool CLoopCGSprite::SetSequence(const std::string& name, int32_t start, int32_t count, int32_t frameTime)
{
    if (name != name_ || start != start_ || count != count_ || frameTime != frameTime_) {
        // Tested before the old frames are cleared, so a refused count leaves the running sequence
        // untouched.
        if (count > kMaxLoopCGFrames) {
            return false;
        }
        frames_.clear();
        // Start 3 with count 4 loads numbers 3 to 6. The counter has 64 bits because start plus
        // count can pass the int range.
        for (int64_t n = start; n < static_cast<int64_t>(start) + count; ++n) {
            auto frame = std::make_unique<CSpriteSurface>();
            frame->SetTextureSuspended(textureSuspended_);
            std::string frameName;
            if (!NumberedCGName(name, static_cast<int32_t>(n), frameName) ||
                !frame->LoadCG(frameName, true)) {
                return false;
            }
            frames_.push_back(std::move(frame));
        }
        // Stored only once every frame has loaded, so asking again for a sequence that failed
        // tries the load anew.
        name_ = name;
        count_ = count;
        start_ = start;
        frameTime_ = frameTime;
    }
    current_ = 0;
    dirty_ = true;
    remainder_ = 0;
    skipNextTick_ = true;
    return true;
}

void CLoopCGSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const common::CRect area(x, y, width, height);
    if (area == area_) {
        return;
    }
    area_ = area;
    dirty_ = true;
}

// The current frame is not saved; a loaded sequence starts at its first.
bool CLoopCGSprite::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteString(name_);
    maker.WriteInt(start_);
    maker.WriteInt(count_);
    maker.WriteInt(frameTime_);
    WriteArea(maker, area_);
    return true;
}

bool CLoopCGSprite::Load(int32_t, fileimage::CFileImageAnalyser& analyser, bool textureSuspended)
{
    textureSuspended_ = textureSuspended;
    std::string name;
    int32_t start = 0, count = 0, frameTime = 0;
    common::CRect area;
    // The whole block is read into locals first, so a short one leaves the area and the sequence
    // as they were.
    if (!analyser.ReadString(name) || !analyser.ReadInt(start) || !analyser.ReadInt(count) ||
        !analyser.ReadInt(frameTime) || !ReadArea(analyser, area)) {
        return false;
    }
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    return SetSequence(name, start, count, frameTime);
}

bool CLoopCGSprite::Dump(const std::string& prefix, std::string& out) const
{
    AddDumpLine(out, prefix, DumpStringLine(kLoopNameKey, name_));
    AddDumpLine(out, prefix, common::Format(kLoopStartLine, start_));
    AddDumpLine(out, prefix, common::Format(kLoopCountLine, count_));
    AddDumpLine(out, prefix, common::Format(kLoopTimeLine, frameTime_));
    AddDumpLine(out, prefix, DumpAreaLine(area_));
    return true;
}

bool CLoopCGSprite::LoadEX(int32_t, const common::CEXTreeReader& reader, bool textureSuspended)
{
    textureSuspended_ = textureSuspended;
    const common::CRect area = ReadEXArea(reader);
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    const std::string name = reader.GetString(kLoopNameKey, "");
    const int32_t frameTime = reader.GetInt(kLoopTimeKey, 0);
    const int32_t count = reader.GetInt(kCountKey, 0);
    const int32_t start = reader.GetInt(kStartKey, 0);
    // The result is not passed on: a false here would make the part's LoadEX stop before its
    // remaining states. Missing keys read as an empty name and zeros, which is an empty sequence.
    SetSequence(name, start, count, frameTime);
    return true;
}

// Gives one entry per frame, shown or not.
void CLoopCGSprite::CollectSprites(EngineSpriteList& out) const
{
    for (const auto& frame : frames_) {
        out.push_back(frame->GetEngineSprite());
    }
}

bool CLoopCGSprite::GetDrawnCorners(float (&corners)[8]) const
{
    const CSpriteSurface* frame = CurrentFrame();
    return frame != nullptr && DrawnCornersOf(*frame, corners);
}

}  // namespace partsengine
