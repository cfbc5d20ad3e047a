// Flat playback: a timeline player steps its frame, follows the jump and stop
// keys of its script layers and plays the cues of its sound layers; the flat
// player turns elapsed time into timeline frames. Graphic layers are reached
// through a hook, so playback is the same whatever draws the frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/memory.h"
#include "parts/animation/flat_data.h"

namespace partsengine {

// A sound a sound layer plays: the flat's bytes or a replacement the sprite chose.
class IFlatSoundCue {
public:
    virtual ~IFlatSoundCue() = default;
    virtual void Play() = 0;
};

// Makes the cue of a sound layer from the name it shows and the flat's bytes of
// that name; an empty result leaves the layer silent.
using FlatSoundCueMaker = std::function<std::shared_ptr<IFlatSoundCue>(
    const std::string& name, const common::CInterfacePtr<IMemory>& bytes)>;

// The graphic layers' update for a frame: play, whether the frame was stepped
// to (not refreshed), and whether pictures are applied.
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
    explicit CFlatTimeLinePlayer(FlatSoundCueMaker soundMaker = {}) : m_soundMaker(std::move(soundMaker)) {}

    // False, changing nothing, when either is empty; else frame 0 with every node rebuilt.
    bool Load(std::shared_ptr<CFlatData> data, std::shared_ptr<CFlatTimeLineData> timeLine);
    void Clear();
    void Restart();

    // One step forward (or to a jump target), running keys unless skipped;
    // frames met twice within one step end it.
    void Step(bool play, std::vector<int32_t>& visited, bool skipKeys, bool visible, bool apply);
    void StepOnce(bool play, bool visible, bool apply);
    // The current frame evaluated again, following jumps its keys make.
    void Refresh(std::vector<int32_t>& visited, bool visible);
    void RefreshOnce(bool visible);
    // Lands on the frame, clamped to the flat's end frame; its keys run on the next step.
    void Seek(int32_t frame);

    void SetLayerFlagByName(const std::string& name, bool flag);
    bool GetLayerFlagByName(const std::string& name) const;

    FlatGraphicUpdate graphicUpdate;
    int32_t currentFrame = 0;
    bool fresh = true;
    bool stopped = false;
    int32_t jumpTarget = -1;

    const std::shared_ptr<CFlatTimeLineData>& GetTimeLine() const { return m_timeLine; }

private:
    void RunScripts(int32_t frame);
    void PlaySounds(int32_t frame, bool visible);

    FlatSoundCueMaker m_soundMaker;
    std::shared_ptr<CFlatData> m_data;
    std::shared_ptr<CFlatTimeLineData> m_timeLine;
    std::vector<CFlatScriptLayerNode> m_scripts;
    std::vector<CFlatSoundLayerNode> m_sounds;
};

// Time and frame bookkeeping of one flat sprite's main timeline.
class CFlatPlayer {
public:
    explicit CFlatPlayer(FlatSoundCueMaker soundMaker = {}) : m_soundMaker(std::move(soundMaker)) {}

    void Reset();
    bool SetData(std::shared_ptr<CFlatData> data);
    // Adds trunc (elapsed x speed) milliseconds, except before the first Advance of a start.
    void Tick(int32_t elapsed, float speed);
    void Advance(bool visible);
    // Backward seeks land at once; forward seeks step there on the next Advance
    // without running keys on the way, never past the end frame.
    bool SeekFrame(int32_t frame);
    void FastForward(bool visible);

    CFlatTimeLinePlayer* GetMainTimeLine() { return m_main.get(); }
    int64_t GetTime() const { return m_time; }
    int32_t GetLastFrame() const { return m_lastFrame; }
    int32_t GetPendingCount() const { return m_pendingCount; }
    bool hold = false;

private:
    int32_t TargetFrame() const;

    FlatSoundCueMaker m_soundMaker;
    std::shared_ptr<CFlatData> m_data;
    std::unique_ptr<CFlatTimeLinePlayer> m_main;
    // Milliseconds in 64 bits: 32 would wrap after 24.8 days of play.
    int64_t m_time = 0;
    int32_t m_lastFrame = 0;
    bool m_restart = true;
    bool m_pendingAdvance = false;
    int32_t m_pendingCount = 0;
    std::vector<int32_t> m_visited;
};

}  // namespace partsengine
