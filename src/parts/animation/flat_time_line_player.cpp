/*
 * Plays a flat's timelines on two levels. The upper player turns elapsed milliseconds into a
 * target frame, then has the main timeline step or refresh until its frame bookkeeping matches. A
 * timeline step picks the next frame, runs script keys, follows their jumps, and only on the frame
 * where it settles fires sound keys and updates the graphic nodes. The upper player works with a
 * stored draw state, so UpdateProjection has to come before the Advance or HitTest that should use
 * it, and SetData before both. Nested timelines reach their parents through the layer node that
 * shows them.
 */
#include "parts/animation/flat_time_line_player.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "parts/animation/flat_format.h"
#include "parts/animation/flat_layer_node.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"

namespace partsengine {

namespace {

// Meeting a frame again within one step means the jump keys form a loop, so callers give up when
// this returns true.
bool Contains(const std::vector<int32_t>& visited, int32_t frame)
{
    return std::find(visited.begin(), visited.end(), frame) != visited.end();
}

// The camera of a player before it holds a flat.
constexpr int32_t kFlatDefaultViewWidth = 1024;
constexpr int32_t kFlatDefaultViewHeight = 768;
constexpr float kFlatDefaultViewAngle = 30.0f;
// Parts trees are shallow; a chain longer than this is a cycle nobody should build.
constexpr size_t kMaxOwnerChain = 4096;

// Static lifetime matters here: players keep the address of this object, not a copy.
const SFlatSettings& NoSettings()
{
    static const SFlatSettings settings;
    return settings;
}

// Gives -1 when there is no flat or no main timeline, so callers clamp the result to 0 or compare
// against it.
int32_t EndFrame(const std::shared_ptr<CFlatData>& data)
{
    return data && data->mainTimeLine ? data->mainTimeLine->endFrame : -1;
}

}  // namespace

// The results come back through the references, and jumpFrame is written only when jump is set.
// currentKey remembers the key last met, so staying on a frame does not fire it again. A disabled
// layer leaves currentKey as it was.
void CFlatScriptLayerNode::Update(int32_t frame, bool& jump, int32_t& jumpFrame, bool& stop)
{
    jump = stop = false;
    if (!layer || !enabled) {
        return;
    }
    auto key = layer->GetScriptKey(frame);
    if (!key) {
        // Forgetting the key on a keyless frame lets it fire on the next visit: frames 10, 11, 10
        // fire a key at 10 twice, while 10, 10 fire it once.
        currentKey.reset();
        return;
    }
    if (key == currentKey) {
        return;
    }
    currentKey = key;
    // A key with a jump frame only jumps; its stop flag is then ignored.
    if (key->jumpFrame == -1) {
        stop = key->stop;
    } else {
        jump = true;
        jumpFrame = key->jumpFrame;
    }
}

void CFlatSoundLayerNode::Update(int32_t frame, bool visible)
{
    if (!layer || !enabled) {
        return;
    }
    auto key = layer->GetSoundKey(frame);
    // Also covers two keyless frames in a row, where both pointers are null. Leaving a key for a
    // keyless frame stores null, so the sound plays again when the frame returns.
    if (key == currentKey) {
        return;
    }
    // A key met while the sprite is hidden is used up all the same.
    currentKey = key;
    if (key && cue && visible) {
        cue->Play();
    }
}

// Settings are held by address, so the caller's object must outlive this player.
CFlatTimeLinePlayer::CFlatTimeLinePlayer(FlatSoundCueMaker soundMaker, const SFlatSettings* settings,
                                         CFlatLayerNode* parent)
    : m_soundMaker(std::move(soundMaker)),
      m_settings(settings != nullptr ? settings : &NoSettings()),
      m_parent(parent)
{
    // A nested player starts with the visibility of the timeline around it, so the nodes Load
    // builds begin in the right state.
    if (parent != nullptr) {
        m_shown = parent->GetOwner().IsShown();
    }
}

CFlatTimeLinePlayer::~CFlatTimeLinePlayer() = default;

bool CFlatTimeLinePlayer::Load(std::shared_ptr<CFlatData> data, std::shared_ptr<CFlatTimeLineData> timeLine)
{
    if (!data || !timeLine) {
        return false;
    }
    // The arguments are this call's own references, so clearing the members cannot release the
    // flat about to be loaded.
    Clear();
    m_data = std::move(data);
    m_timeLine = std::move(timeLine);
    // Each kind of layer keeps its file order in its own list. Drawing order and the winner among
    // several jumps both depend on that order; layers of other types get no node.
    for (const auto& layer : m_timeLine->layers) {
        if (layer->layerType == kFlatLayerDraw) {
            auto node = std::make_unique<CFlatLayerNode>(*this, *m_settings);
            if (m_shown) {
                node->Show();
            }
            m_graphics.push_back(std::move(node));
            m_graphics.back()->Load(m_data, layer);
        } else if (layer->layerType == kFlatLayerScript) {
            m_scripts.push_back({layer, nullptr, true});
        } else if (layer->layerType == kFlatLayerSound) {
            CFlatSoundLayerNode node;
            node.layer = layer;
            // Only a sound present in the flat gets a cue here, and a replacement cue from the
            // settings goes before the maker. A node without a cue still tracks its keys but stays
            // silent.
            if (auto bytes = m_data->GetSound(layer->objectName)) {
                const SFlatNamePair* pair = m_settings->FindSoundPair(layer->objectName);
                if (pair != nullptr && pair->cue) {
                    node.cue = pair->cue;
                } else if (m_soundMaker) {
                    node.cue = m_soundMaker(layer->objectName, bytes);
                }
            }
            m_sounds.push_back(std::move(node));
        }
    }
    return true;
}

// Layer flags go away with the nodes, so a reload enables every layer again. Visibility,
// partsChain and graphicUpdate are kept. With frame 0 and fresh set, the next step plays frame 0,
// not 1.
void CFlatTimeLinePlayer::Clear()
{
    m_graphics.clear();
    m_scripts.clear();
    m_sounds.clear();
    m_data.reset();
    m_timeLine.reset();
    currentFrame = 0;
    fresh = true;
    stopped = false;
    jumpTarget = -1;
}

void CFlatTimeLinePlayer::Restart()
{
    // Load clears the members, so copies are handed over. On an empty player they are null and
    // Load returns before changing anything.
    auto data = m_data;
    auto timeLine = m_timeLine;
    Load(std::move(data), std::move(timeLine));
}

void CFlatTimeLinePlayer::RunScripts(int32_t frame)
{
    if (stopped) {
        return;
    }
    // Every layer runs even after one has jumped or stopped. With jumps to 5 and then 9 from two
    // layers, the later layer wins and 9 is the target.
    for (CFlatScriptLayerNode& node : m_scripts) {
        bool jump = false;
        bool stop = false;
        int32_t target = -1;
        node.Update(frame, jump, target, stop);
        if (jump) {
            jumpTarget = target;
        }
        if (stop) {
            stopped = true;
        }
    }
}

void CFlatTimeLinePlayer::PlaySounds(int32_t frame, bool visible)
{
    // Scripts run before sounds, so a stop key also keeps the sound keys of its own frame from
    // firing.
    if (stopped) {
        return;
    }
    for (CFlatSoundLayerNode& node : m_sounds) {
        node.Update(frame, visible);
    }
}

void CFlatTimeLinePlayer::UpdateNodes(int32_t frame, bool play, bool step, const SPartsDrawState& state,
                                      bool apply)
{
    for (auto it = m_graphics.rbegin(); it != m_graphics.rend(); ++it) {
        (*it)->Update(frame, play, step, state, apply);
    }
    if (graphicUpdate) {
        graphicUpdate(frame, play, step, apply);
    }
}

// Usually one pass; further passes happen only while keys jump. From frame 4, a key at 5 jumping
// to 2 makes the pass over 5 invisible and settles on 2. If 2 jumps back to 5, the step ends there
// with currentFrame 2 and neither sounds nor graphic nodes updated.
void CFlatTimeLinePlayer::Step(bool play, std::vector<int32_t>& visited, bool skipKeys,
                               const SPartsDrawState& state, bool apply)
{
    while (m_data && m_timeLine) {
        int32_t next = currentFrame;
        // A fresh timeline evaluates its current frame before moving on, and a stopped one stays
        // put. The upper bound keeps the increment from overflowing.
        if (!stopped && !fresh && next < std::numeric_limits<int32_t>::max()) {
            ++next;
        }
        // A pending jump replaces the normal next frame even when stopped, so a stop and a jump
        // from two layers on one frame still land on the target.
        if (jumpTarget != -1) {
            next = jumpTarget;
            jumpTarget = -1;
        }
        if (Contains(visited, next)) {
            return;
        }
        visited.push_back(next);
        fresh = false;
        // There is no wrap at the end: with end frame 99, a step to 100 stays on 99, and looping
        // takes a jump key. An end frame of -1 gives frame 0.
        currentFrame = std::max(std::min(next, m_timeLine->endFrame), 0);
        if (!skipKeys) {
            RunScripts(currentFrame);
        }
        // Sounds and pictures wait until no jump is pending, so frames merely passed through leave
        // no trace of either.
        if (jumpTarget == -1) {
            if (play && !skipKeys) {
                PlaySounds(currentFrame, state.visible);
            }
            UpdateNodes(currentFrame, play, true, state, apply);
            return;
        }
    }
}

void CFlatTimeLinePlayer::StepOnce(bool play, const SPartsDrawState& state, bool apply)
{
    m_visited.clear();
    Step(play, m_visited, false, state, apply);
}

// Evaluates without moving: currentFrame and fresh stay as they are even when a jump leads to
// another frame. Keys that already fired on arrival stay quiet because the nodes remember them. A
// jump loop ends it before sounds and graphics.
void CFlatTimeLinePlayer::Refresh(std::vector<int32_t>& visited, const SPartsDrawState& state)
{
    int32_t frame = currentFrame;
    do {
        if (jumpTarget != -1) {
            frame = jumpTarget;
            jumpTarget = -1;
        }
        if (Contains(visited, frame)) {
            return;
        }
        visited.push_back(frame);
        RunScripts(frame);
    } while (jumpTarget != -1);
    PlaySounds(frame, state.visible);
    UpdateNodes(frame, true, false, state, true);
}

void CFlatTimeLinePlayer::RefreshOnce(const SPartsDrawState& state)
{
    m_visited.clear();
    Refresh(m_visited, state);
}

void CFlatTimeLinePlayer::Seek(int32_t frame)
{
    if (!m_data) {
        return;
    }
    // Makes the next step play this very frame: Seek(10) followed by a step gives 10, not 11.
    fresh = true;
    stopped = false;
    currentFrame = std::max(std::min(frame, EndFrame(m_data)), 0);
}

void CFlatTimeLinePlayer::Show()
{
    m_shown = true;
    for (auto& node : m_graphics) {
        node->Show();
    }
}

void CFlatTimeLinePlayer::Hide()
{
    m_shown = false;
    for (auto& node : m_graphics) {
        node->Hide();
    }
}

// Names need not be unique; the flag goes to every layer of that name, whatever its kind.
void CFlatTimeLinePlayer::SetLayerFlagByName(const std::string& name, bool flag)
{
    for (CFlatSoundLayerNode& node : m_sounds) {
        if (node.layer->layerName == name) {
            node.enabled = flag;
        }
    }
    for (CFlatScriptLayerNode& node : m_scripts) {
        if (node.layer->layerName == name) {
            node.enabled = flag;
        }
    }
    for (auto& node : m_graphics) {
        if (node->GetLayer() && node->GetLayer()->layerName == name) {
            node->enabled = flag;
        }
    }
}

// One enabled layer of that name is enough for true; an unknown name gives false.
bool CFlatTimeLinePlayer::GetLayerFlagByName(const std::string& name) const
{
    for (const CFlatSoundLayerNode& node : m_sounds) {
        if (node.layer->layerName == name && node.enabled) {
            return true;
        }
    }
    for (const CFlatScriptLayerNode& node : m_scripts) {
        if (node.layer->layerName == name && node.enabled) {
            return true;
        }
    }
    for (const auto& node : m_graphics) {
        if (node->GetLayer() && node->GetLayer()->layerName == name && node->enabled) {
            return true;
        }
    }
    return false;
}

void CFlatTimeLinePlayer::AppendToDrawList()
{
    for (auto it = m_graphics.rbegin(); it != m_graphics.rend(); ++it) {
        (*it)->AppendToDrawList();
    }
}

void CFlatTimeLinePlayer::CollectSprites(EngineSpriteList& out) const
{
    for (const auto& node : m_graphics) {
        node->CollectSprites(out);
    }
}

bool CFlatTimeLinePlayer::HasSprite() const
{
    for (const auto& node : m_graphics) {
        if (node->HasSprite()) {
            return true;
        }
    }
    return false;
}

bool CFlatTimeLinePlayer::HitTest(int32_t x, int32_t y, bool pixelTest) const
{
    for (const auto& node : m_graphics) {
        if (node->HitTest(x, y, pixelTest)) {
            return true;
        }
    }
    return false;
}

void CFlatTimeLinePlayer::ApplyCGNamePair(const std::string& name)
{
    for (auto& node : m_graphics) {
        node->ApplyCGNamePair(name);
    }
}

void CFlatTimeLinePlayer::ApplySoundNamePair(const std::string& name)
{
    for (auto& node : m_graphics) {
        node->ApplySoundNamePair(name);
    }
    // Without a replacement cue the existing cues stay. A new one is heard from the next key that
    // fires, since currentKey is not touched.
    const SFlatNamePair* pair = m_settings->FindSoundPair(name);
    if (pair == nullptr || !pair->cue) {
        return;
    }
    for (CFlatSoundLayerNode& node : m_sounds) {
        if (node.layer->objectName == name) {
            node.cue = pair->cue;
        }
    }
}

// Climbs from this player through the layer node showing it to that node's owner, until a player
// has no parent.
bool CFlatTimeLinePlayer::IsOnChain(const CFlatTimeLineData* timeLine) const
{
    for (const CFlatTimeLinePlayer* player = this; player != nullptr;) {
        if (player->m_timeLine.get() == timeLine) {
            return true;
        }
        player = player->m_parent != nullptr ? &player->m_parent->GetOwner() : nullptr;
    }
    return false;
}

int32_t CFlatTimeLinePlayer::GetDepth() const
{
    int32_t depth = 0;
    for (const CFlatLayerNode* node = m_parent; node != nullptr; node = node->GetOwner().m_parent) {
        ++depth;
    }
    return depth;
}

// The order of the values is fixed, so snapshots compare element by element, but only between
// steps of the same loaded timeline: keys are identified by their addresses.
void CFlatTimeLinePlayer::Snapshot(std::vector<uintptr_t>& out) const
{
    out.push_back(static_cast<uint32_t>(currentFrame));
    out.push_back((fresh ? 1u : 0u) | (stopped ? 2u : 0u));
    out.push_back(static_cast<uint32_t>(jumpTarget));
    for (const CFlatScriptLayerNode& node : m_scripts) {
        out.push_back(reinterpret_cast<uintptr_t>(node.currentKey.get()));
    }
    for (const CFlatSoundLayerNode& node : m_sounds) {
        out.push_back(reinterpret_cast<uintptr_t>(node.currentKey.get()));
    }
    for (const auto& node : m_graphics) {
        node->Snapshot(out);
    }
}

CFlatPlayer::CFlatPlayer(FlatSoundCueMaker soundMaker, const SFlatSettings* settings)
    : m_soundMaker(std::move(soundMaker)), m_settings(settings != nullptr ? settings : &m_ownSettings)
{
    m_projection.Setup(kFlatDefaultViewWidth, kFlatDefaultViewHeight, kFlatDefaultViewAngle);
}

// The camera, draw state and visibility survive. Time stands still until the next Advance because
// m_restart is set again.
void CFlatPlayer::Reset()
{
    m_main.reset();
    m_data.reset();
    m_time = 0;
    m_lastFrame = 0;
    m_restart = true;
    hold = false;
    m_pendingAdvance = false;
    m_pendingCount = 0;
}

bool CFlatPlayer::SetData(std::shared_ptr<CFlatData> data)
{
    // Setting the same flat again keeps playback where it is; a null flat always resets and ends
    // in false with an empty timeline player.
    if (data && data == m_data) {
        return true;
    }
    Reset();
    m_data = data;
    if (data) {
        // The angle across the view width in degrees, twice the angle of half the width. A width
        // of 2 at distance 1 gives 2 x atan(1) = 90.
        const float angle =
            data->viewWidthMetres == 0.0f
                ? 0.0f
                : 2.0f * std::atan2(data->viewWidthMetres * 0.5f, data->cameraDistance) * 57.295776f;
        m_projection.Setup(data->viewWidth, data->viewHeight, angle);
    }
    m_main = std::make_unique<CFlatTimeLinePlayer>(m_soundMaker, m_settings);
    m_main->partsChain = &m_partsChain;
    // Has to precede Load, which shows new nodes according to this flag.
    if (!m_shown) {
        m_main->Hide();
    }
    return data && m_main->Load(data, data->mainTimeLine);
}

void CFlatPlayer::Tick(int32_t elapsed, float speed)
{
    if (m_restart) {
        return;
    }
    const int64_t step = SaturateToInt(static_cast<float>(elapsed) * speed);
    // Half the 64-bit range leaves room to add any 32-bit step without overflow.
    m_time = std::clamp<int64_t>(m_time + step, std::numeric_limits<int64_t>::min() / 2,
                                 std::numeric_limits<int64_t>::max() / 2);
}

// Needs a loaded flat, which Advance checks first. At 20 fps a frame lasts 50 ms, so 120 ms gives
// 2.4 and frame 2.
int32_t CFlatPlayer::TargetFrame() const
{
    const float perFrame = 1000.0f / static_cast<float>(m_data->fps);
    return SaturateToInt(static_cast<float>(m_time) / perFrame);
}

void CFlatPlayer::StepWithoutApplying(int64_t count)
{
    // Beyond a few passes over the timeline the state must repeat: find the
    // loop (Brent's method over snapshots of everything a step depends on) and
    // leave out its whole turns, which end where they began.
    const int64_t frames = std::max<int64_t>(EndFrame(m_data), 0) + 1;
    // An end frame of 99 counts as 100 frames, so up to 464 steps are simply run one by one.
    if (count <= 4 * frames + 64) {
        for (int64_t i = 0; i < count; ++i) {
            m_main->StepOnce(true, m_drawState, false);
        }
        return;
    }
    m_tortoise.clear();
    m_main->Snapshot(m_tortoise);
    int64_t power = 1;
    int64_t length = 0;
    int64_t done = 0;
    while (done < count) {
        m_main->StepOnce(true, m_drawState, false);
        ++done;
        ++length;
        m_hare.clear();
        m_main->Snapshot(m_hare);
        if (m_hare == m_tortoise) {
            // length is now one turn of the loop. With 37 steps remaining and a loop of 10, 30 are
            // skipped and the last 7 are run.
            const int64_t remaining = count - done;
            done += remaining - remaining % length;
            for (; done < count; ++done) {
                m_main->StepOnce(true, m_drawState, false);
            }
            return;
        }
        // Moving the reference snapshot forward at doubling distances gets it past any lead-in and
        // makes the search window long enough for the loop. The swap reuses both buffers.
        if (length == power) {
            m_tortoise.swap(m_hare);
            power *= 2;
            length = 0;
        }
    }
}

// A pending forward seek goes first, then a restart, then a refresh when held or still on the same
// frame, and last the catch-up to the target.
void CFlatPlayer::Advance()
{
    if (!m_main || !m_data || !m_main->GetTimeLine()) {
        return;
    }
    const int32_t target = TargetFrame();
    if (m_pendingAdvance && m_pendingCount >= 1) {
        // All but the last step skip keys. A seek from 10 to 14 on a started timeline has count 4:
        // 11, 12 and 13 pass silently and 14 runs its keys and applies pictures.
        for (int32_t i = 0; i < m_pendingCount - 1; ++i) {
            m_visited.clear();
            m_main->Step(true, m_visited, true, m_drawState, false);
        }
        m_main->StepOnce(true, m_drawState, true);
        m_restart = false;
    } else if (m_pendingAdvance) {
        m_main->RefreshOnce(m_drawState);
        m_restart = false;
    } else if (m_restart) {
        m_restart = false;
        m_main->StepOnce(true, m_drawState, true);
    } else if (hold || target == m_lastFrame) {
        m_main->RefreshOnce(m_drawState);
    } else {
        // From last frame 10 to target 14, three steps leave pictures alone and the one below
        // applies them. Widening to 64 bits keeps the subtraction from overflowing.
        StepWithoutApplying(std::max<int64_t>(static_cast<int64_t>(target) - 1 - m_lastFrame, 0));
        m_main->StepOnce(true, m_drawState, true);
    }
    m_pendingAdvance = false;
    m_pendingCount = 0;
    // Recorded even while held, so time that passed during a hold is not caught up afterwards.
    m_lastFrame = target;
}

bool CFlatPlayer::SeekFrame(int32_t frame)
{
    if (!m_main || !m_main->GetTimeLine()) {
        return false;
    }
    // A timeline stopped by a key would not move on the steps that a forward seek asks for.
    m_main->stopped = false;
    if (frame < m_main->currentFrame) {
        m_main->Seek(frame);
        // The next Advance then plays the frame landed on, and Tick adds no time before it.
        m_restart = true;
    } else {
        // A seek past the end would step every frame up to it at the next
        // Advance only to stay on the end frame: it stops there instead.
        const int32_t end = std::max(EndFrame(m_data), m_main->currentFrame);
        m_pendingAdvance = true;
        // Cannot be negative, as both frame and end are at least currentFrame here; 0 leads to a
        // plain refresh.
        m_pendingCount = std::min(frame, end) - m_main->currentFrame;
    }
    return true;
}

// Runs script keys but no sounds, since play is false. With last frame 0 and end 10, nine steps go
// unapplied and the tenth applies pictures on frame 10. A stop or jump ends the run early, yet the
// final applied step still follows.
void CFlatPlayer::FastForward()
{
    if (!m_main || !m_main->GetTimeLine()) {
        return;
    }
    const int32_t end = EndFrame(m_data);
    for (int64_t i = m_lastFrame; i < static_cast<int64_t>(end) - 1; ++i) {
        const bool wasFresh = m_main->fresh;
        const int32_t frame = m_main->currentFrame;
        m_visited.clear();
        m_main->Step(false, m_visited, false, m_drawState, false);
        // A fresh step stays on its frame, so only later steps can tell a jump, or being held at
        // the end, from normal progress.
        if (!wasFresh && (m_main->stopped || m_main->currentFrame != frame + 1)) {
            break;
        }
    }
    m_visited.clear();
    m_main->Step(false, m_visited, false, m_drawState, true);
}

void CFlatPlayer::Show()
{
    // Remembered here too, so a flat set later starts with the same visibility.
    m_shown = true;
    if (m_main) {
        m_main->Show();
    }
}

void CFlatPlayer::Hide()
{
    m_shown = false;
    if (m_main) {
        m_main->Hide();
    }
}

void CFlatPlayer::UpdateProjection(const SPartsDrawState& state, const CGUIComponent* owner)
{
    m_drawState = state;
    // Refilled in place: the main timeline holds a pointer to this vector and sees the new chain
    // without being told.
    m_partsChain.clear();
    for (const CGUIComponent* part = owner; part != nullptr && m_partsChain.size() < kMaxOwnerChain;) {
        const CGUIModel& model = part->Model();
        SDrawTransformRecord& e = m_partsChain.emplace_back();
        e.flipX = model.flipHorizontal;
        e.flipY = model.flipVertical;
        e.originX = model.originX;
        e.originY = model.originY;
        e.x = part->GetPosX();
        e.y = part->GetPosY();
        e.scaleX = model.scaleX;
        e.scaleY = model.scaleY;
        e.rotationX = model.rotation[0];
        e.rotationY = model.rotation[1];
        e.rotationZ = model.rotation[2];
        std::shared_ptr<CGUIComponent> parent = part->GetParent();
        part = parent.get();
    }
    // With equal cameras the transform handed in already fits and is used unchanged.
    if (state.GetProjection().SameAs(m_projection)) {
        return;
    }
    // The parts' placement again, outermost first, under the flat's camera.
    SDrawTransform transform;
    transform.InitScreen();
    for (auto it = m_partsChain.rbegin(); it != m_partsChain.rend(); ++it) {
        transform.Combine(m_projection, it->x, it->y, it->scaleX, it->scaleY, it->rotationX, it->rotationY,
                          it->rotationZ, it->originX, it->originY, it->flipX, it->flipY);
    }
    // Camera and transform are replaced together, because the rebuilt transform is valid only
    // under the flat's camera.
    m_drawState.SetProjection(m_projection);
    m_drawState.transform = transform;
}

bool CFlatPlayer::HitTest(int32_t x, int32_t y, bool pixelTest)
{
    if (!m_main || !m_main->GetTimeLine()) {
        return false;
    }
    // Brings the nodes in line with the latest draw state before testing. Being a full refresh, it
    // can also fire script and sound keys that have not fired yet.
    m_main->RefreshOnce(m_drawState);
    return m_main->HitTest(x, y, pixelTest);
}

void CFlatPlayer::AppendToDrawList()
{
    if (m_main) {
        m_main->AppendToDrawList();
    }
}

void CFlatPlayer::CollectSprites(EngineSpriteList& out) const
{
    if (m_main) {
        m_main->CollectSprites(out);
    }
}

bool CFlatPlayer::HasSprite() const
{
    return m_main && m_main->HasSprite();
}

std::string CFlatPlayer::GetInfoText()
{
    return m_data ? m_data->GetInfoText() : std::string();
}

}  // namespace partsengine
