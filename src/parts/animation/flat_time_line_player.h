// Flat playback: a timeline player steps its frame, follows the jump and stop
// keys of its script layers, plays the cues of its sound layers and hands each
// frame to its graphic layer nodes; the flat player turns elapsed time into
// timeline frames and draws the flat through its own camera.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/memory.h"
#include "parts/animation/flat_data.h"
#include "parts/animation/flat_settings.h"
#include "parts/core/draw_state.h"
#include "parts/core/draw_transform_list.h"
#include "parts/core/parts_sprite.h"
#include "parts/core/projection.h"

namespace partsengine {

class CFlatLayerNode;
class CGUIComponent;

// Seen by tests and tools after the graphic nodes of a frame: play, whether
// the frame was stepped to (not refreshed), and whether pictures are applied.
using FlatGraphicUpdate = std::function<void(int32_t frame, bool play, bool step, bool apply)>;

class CFlatScriptLayerNode {
public:
    // The key at the frame fires once on arrival: a jump (frame set) or a stop.
    void Update(int32_t frame, bool& jump, int32_t& jumpFrame, bool& stop);

    std::shared_ptr<const CFlatLayerData> layer;
    std::shared_ptr<CFlatKeyDataScript> currentKey;
    bool enabled = true;
};

class CFlatSoundLayerNode {
public:
    void Update(int32_t frame, bool visible);

    std::shared_ptr<const CFlatLayerData> layer;
    std::shared_ptr<IFlatSoundCue> cue;
    std::shared_ptr<CFlatKeyDataSound> currentKey;
    bool enabled = true;
};

class CFlatTimeLinePlayer {
public:
    // A nested timeline names the layer node that shows it; settings may be
    // null for a flat without replacements.
    explicit CFlatTimeLinePlayer(FlatSoundCueMaker soundMaker = {}, const SFlatSettings* settings = nullptr,
                                 CFlatLayerNode* parent = nullptr);
    ~CFlatTimeLinePlayer();
    CFlatTimeLinePlayer(const CFlatTimeLinePlayer&) = delete;
    CFlatTimeLinePlayer& operator=(const CFlatTimeLinePlayer&) = delete;

    // False, changing nothing, when either is empty; else frame 0 with every node rebuilt.
    bool Load(std::shared_ptr<CFlatData> data, std::shared_ptr<CFlatTimeLineData> timeLine);
    void Clear();
    void Restart();

    // One step forward (or to a jump target), running keys unless skipped;
    // frames met twice within one step end it.
    void Step(bool play, std::vector<int32_t>& visited, bool skipKeys, const SPartsDrawState& state,
              bool apply);
    void StepOnce(bool play, const SPartsDrawState& state, bool apply);
    // The current frame evaluated again, following jumps its keys make.
    void Refresh(std::vector<int32_t>& visited, const SPartsDrawState& state);
    void RefreshOnce(const SPartsDrawState& state);
    // Lands on the frame, clamped to the flat's end frame; its keys run on the next step.
    void Seek(int32_t frame);

    void Show();
    void Hide();
    bool IsShown() const { return m_shown; }

    void SetLayerFlagByName(const std::string& name, bool flag);
    bool GetLayerFlagByName(const std::string& name) const;

    // Back to front: the last layer first.
    void AppendToDrawList();
    void CollectSprites(EngineSpriteList& out) const;
    bool HasSprite() const;
    bool HitTest(int32_t x, int32_t y, bool pixelTest) const;
    void ApplyCGNamePair(const std::string& name);
    void ApplySoundNamePair(const std::string& name);

    // The timeline is shown by this one or a timeline above it.
    bool IsOnChain(const CFlatTimeLineData* timeLine) const;
    // 0 for a main timeline, one more for each timeline it is nested in.
    int32_t GetDepth() const;
    CFlatLayerNode* GetParentNode() const { return m_parent; }
    const FlatSoundCueMaker& GetSoundMaker() const { return m_soundMaker; }
    const SFlatSettings& GetSettings() const { return *m_settings; }
    const std::vector<std::unique_ptr<CFlatLayerNode>>& GetGraphicNodes() const { return m_graphics; }
    // Appends everything a later step depends on, so two equal snapshots play on alike.
    void Snapshot(std::vector<uintptr_t>& out) const;

    FlatGraphicUpdate graphicUpdate;
    // A main timeline's parts, innermost first; null for a nested one.
    const std::vector<SDrawTransformRecord>* partsChain = nullptr;
    int32_t currentFrame = 0;
    bool fresh = true;
    bool stopped = false;
    int32_t jumpTarget = -1;

    const std::shared_ptr<CFlatTimeLineData>& GetTimeLine() const { return m_timeLine; }
    const std::shared_ptr<CFlatData>& GetData() const { return m_data; }

private:
    void RunScripts(int32_t frame);
    void PlaySounds(int32_t frame, bool visible);
    void UpdateNodes(int32_t frame, bool play, bool step, const SPartsDrawState& state, bool apply);

    FlatSoundCueMaker m_soundMaker;
    const SFlatSettings* m_settings;
    CFlatLayerNode* m_parent;
    std::shared_ptr<CFlatData> m_data;
    std::shared_ptr<CFlatTimeLineData> m_timeLine;
    std::vector<std::unique_ptr<CFlatLayerNode>> m_graphics;
    std::vector<CFlatScriptLayerNode> m_scripts;
    std::vector<CFlatSoundLayerNode> m_sounds;
    // Kept between steps, so a step allocates nothing once it has grown.
    std::vector<int32_t> m_visited;
    bool m_shown = true;
};

// Time, frame bookkeeping and camera of one flat sprite's main timeline.
class CFlatPlayer {
public:
    explicit CFlatPlayer(FlatSoundCueMaker soundMaker = {}, const SFlatSettings* settings = nullptr);

    void Reset();
    bool SetData(std::shared_ptr<CFlatData> data);
    // Adds trunc (elapsed x speed) milliseconds, except before the first Advance of a start.
    void Tick(int32_t elapsed, float speed);
    // The frames the time calls for, drawn with the draw state last handed in.
    void Advance();
    // Backward seeks land at once; forward seeks step there on the next Advance
    // without running keys on the way, never past the end frame.
    bool SeekFrame(int32_t frame);
    void FastForward();

    void Show();
    void Hide();
    bool IsShown() const { return m_shown; }

    // The parts' draw state; when the flat's camera differs from the parts',
    // the owner's chain of parts is placed again under the flat's camera.
    void UpdateProjection(const SPartsDrawState& state, const CGUIComponent* owner);
    SPartsDrawState& DrawState() { return m_drawState; }
    const CProjection& GetProjection() const { return m_projection; }

    bool HitTest(int32_t x, int32_t y, bool pixelTest);
    void AppendToDrawList();
    void CollectSprites(EngineSpriteList& out) const;
    bool HasSprite() const;
    std::string GetInfoText();

    CFlatTimeLinePlayer* GetMainTimeLine() { return m_main.get(); }
    const CFlatTimeLinePlayer* GetMainTimeLine() const { return m_main.get(); }
    const std::shared_ptr<CFlatData>& GetData() const { return m_data; }
    int64_t GetTime() const { return m_time; }
    int32_t GetLastFrame() const { return m_lastFrame; }
    int32_t GetPendingCount() const { return m_pendingCount; }
    bool IsRestarting() const { return m_restart; }
    void SetRestart() { m_restart = true; }
    bool hold = false;

private:
    int32_t TargetFrame() const;
    // count steps with pictures left alone; a long run steps whole loops at once.
    void StepWithoutApplying(int64_t count);

    FlatSoundCueMaker m_soundMaker;
    SFlatSettings m_ownSettings;
    const SFlatSettings* m_settings;
    std::shared_ptr<CFlatData> m_data;
    std::unique_ptr<CFlatTimeLinePlayer> m_main;
    CProjection m_projection;
    SPartsDrawState m_drawState;
    std::vector<SDrawTransformRecord> m_partsChain;
    // Milliseconds in 64 bits: 32 would wrap after 24.8 days of play.
    int64_t m_time = 0;
    int32_t m_lastFrame = 0;
    bool m_restart = true;
    bool m_pendingAdvance = false;
    int32_t m_pendingCount = 0;
    bool m_shown = true;
    std::vector<int32_t> m_visited;
    std::vector<uintptr_t> m_tortoise;
    std::vector<uintptr_t> m_hare;
};

}  // namespace partsengine
