#include "parts/animation/flat_time_line_player.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "parts/animation/flat_format.h"

namespace partsengine {

namespace {

bool Contains(const std::vector<int32_t>& visited, int32_t frame)
{
    return std::find(visited.begin(), visited.end(), frame) != visited.end();
}

int32_t SaturateToInt(double value)
{
    if (!(value == value)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp<double>(std::trunc(value), std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

int32_t EndFrame(const std::shared_ptr<CFlatData>& data)
{
    return data && data->mainTimeLine ? data->mainTimeLine->endFrame : -1;
}

}  // namespace

void CFlatScriptLayerNode::Update(int32_t frame, bool& jump, int32_t& jumpFrame, bool& stop)
{
    jump = stop = false;
    if (!layer || !enabled) {
        return;
    }
    auto key = layer->GetScriptKey(frame);
    if (!key) {
        currentKey.reset();
        return;
    }
    if (key == currentKey) {
        return;
    }
    currentKey = key;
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
    if (key == currentKey) {
        return;
    }
    // A key met while the sprite is hidden is used up all the same.
    currentKey = key;
    if (key && cue && visible) {
        cue->Play();
    }
}

bool CFlatTimeLinePlayer::Load(std::shared_ptr<CFlatData> data, std::shared_ptr<CFlatTimeLineData> timeLine)
{
    if (!data || !timeLine) {
        return false;
    }
    Clear();
    m_data = std::move(data);
    m_timeLine = std::move(timeLine);
    for (const auto& layer : m_timeLine->layers) {
        if (layer->layerType == kFlatLayerScript) {
            m_scripts.push_back({layer, nullptr, true});
        } else if (layer->layerType == kFlatLayerSound) {
            CFlatSoundLayerNode node;
            node.layer = layer;
            if (auto bytes = m_data->GetSound(layer->objectName); bytes && m_soundMaker) {
                node.cue = m_soundMaker(layer->objectName, bytes);
            }
            m_sounds.push_back(std::move(node));
        }
    }
    return true;
}

void CFlatTimeLinePlayer::Clear()
{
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
    auto data = m_data;
    auto timeLine = m_timeLine;
    Load(std::move(data), std::move(timeLine));
}

void CFlatTimeLinePlayer::RunScripts(int32_t frame)
{
    if (stopped) {
        return;
    }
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
    if (stopped) {
        return;
    }
    for (CFlatSoundLayerNode& node : m_sounds) {
        node.Update(frame, visible);
    }
}

void CFlatTimeLinePlayer::Step(bool play, std::vector<int32_t>& visited, bool skipKeys, bool visible,
                               bool apply)
{
    while (m_data && m_timeLine) {
        int32_t next = currentFrame;
        if (!stopped && !fresh && next < std::numeric_limits<int32_t>::max()) {
            ++next;
        }
        if (jumpTarget != -1) {
            next = jumpTarget;
            jumpTarget = -1;
        }
        if (Contains(visited, next)) {
            return;
        }
        visited.push_back(next);
        fresh = false;
        currentFrame = std::max(std::min(next, m_timeLine->endFrame), 0);
        if (!skipKeys) {
            RunScripts(currentFrame);
        }
        if (jumpTarget == -1) {
            if (play && !skipKeys) {
                PlaySounds(currentFrame, visible);
            }
            if (graphicUpdate) {
                graphicUpdate(currentFrame, play, true, apply);
            }
            return;
        }
    }
}

void CFlatTimeLinePlayer::StepOnce(bool play, bool visible, bool apply)
{
    std::vector<int32_t> visited;
    Step(play, visited, false, visible, apply);
}

void CFlatTimeLinePlayer::Refresh(std::vector<int32_t>& visited, bool visible)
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
    PlaySounds(frame, visible);
    if (graphicUpdate) {
        graphicUpdate(frame, true, false, true);
    }
}

void CFlatTimeLinePlayer::RefreshOnce(bool visible)
{
    std::vector<int32_t> visited;
    Refresh(visited, visible);
}

void CFlatTimeLinePlayer::Seek(int32_t frame)
{
    if (!m_data) {
        return;
    }
    fresh = true;
    stopped = false;
    currentFrame = std::max(std::min(frame, EndFrame(m_data)), 0);
}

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
}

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
    return false;
}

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
    if (data && data == m_data) {
        return true;
    }
    Reset();
    m_data = data;
    m_main = std::make_unique<CFlatTimeLinePlayer>(m_soundMaker);
    return data && m_main->Load(data, data->mainTimeLine);
}

void CFlatPlayer::Tick(int32_t elapsed, float speed)
{
    if (m_restart) {
        return;
    }
    const int64_t step = SaturateToInt(static_cast<float>(elapsed) * speed);
    m_time = std::clamp<int64_t>(m_time + step, std::numeric_limits<int64_t>::min() / 2,
                                 std::numeric_limits<int64_t>::max() / 2);
}

int32_t CFlatPlayer::TargetFrame() const
{
    const float perFrame = 1000.0f / static_cast<float>(m_data->fps);
    return SaturateToInt(static_cast<float>(m_time) / perFrame);
}

void CFlatPlayer::Advance(bool visible)
{
    if (!m_main || !m_data || !m_main->GetTimeLine()) {
        return;
    }
    const int32_t target = TargetFrame();
    if (m_pendingAdvance && m_pendingCount >= 1) {
        for (int32_t i = 0; i < m_pendingCount - 1; ++i) {
            m_visited.clear();
            m_main->Step(true, m_visited, true, visible, false);
        }
        m_main->StepOnce(true, visible, true);
        m_restart = false;
    } else if (m_pendingAdvance) {
        m_main->RefreshOnce(visible);
        m_restart = false;
    } else if (m_restart) {
        m_restart = false;
        m_main->StepOnce(true, visible, true);
    } else if (hold || target == m_lastFrame) {
        m_main->RefreshOnce(visible);
    } else {
        for (int64_t i = m_lastFrame; i < static_cast<int64_t>(target) - 1; ++i) {
            m_main->StepOnce(true, visible, false);
        }
        m_main->StepOnce(true, visible, true);
    }
    m_pendingAdvance = false;
    m_pendingCount = 0;
    m_lastFrame = target;
}

bool CFlatPlayer::SeekFrame(int32_t frame)
{
    if (!m_main || !m_main->GetTimeLine()) {
        return false;
    }
    m_main->stopped = false;
    if (frame < m_main->currentFrame) {
        m_main->Seek(frame);
        m_restart = true;
    } else {
        // A seek past the end would step every frame up to it at the next
        // Advance only to stay on the end frame: it stops there instead.
        const int32_t end = std::max(EndFrame(m_data), m_main->currentFrame);
        m_pendingAdvance = true;
        m_pendingCount = std::min(frame, end) - m_main->currentFrame;
    }
    return true;
}

void CFlatPlayer::FastForward(bool visible)
{
    if (!m_main || !m_main->GetTimeLine()) {
        return;
    }
    const int32_t end = EndFrame(m_data);
    for (int64_t i = m_lastFrame; i < static_cast<int64_t>(end) - 1; ++i) {
        const bool wasFresh = m_main->fresh;
        const int32_t frame = m_main->currentFrame;
        m_visited.clear();
        m_main->Step(false, m_visited, false, visible, false);
        if (!wasFresh && (m_main->stopped || m_main->currentFrame != frame + 1)) {
            break;
        }
    }
    m_visited.clear();
    m_main->Step(false, m_visited, false, visible, true);
}

}  // namespace partsengine
