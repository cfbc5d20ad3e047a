// One graphic layer of a playing timeline: it composes the draw keys of the
// frame into a draw state and applies it to what the layer's object is, a
// picture or stop motion, a nested timeline or an emitter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "parts/core/draw_transform_list.h"
#include "parts/core/parts_sprite.h"

namespace partsengine {

class CFlatData;
class CFlatEmitterNode;
class CFlatImageSet;
class CFlatKeyDataDraw;
class CFlatLayerData;
class CFlatTimeLinePlayer;
struct SFlatSettings;
struct SPartsDrawState;

// A timeline may show another inside one of its layers; deeper than this shows nothing.
inline constexpr int32_t kMaxFlatNesting = 16;

class CFlatLayerNode final : public IDrawTransformChain {
public:
    CFlatLayerNode(CFlatTimeLinePlayer& owner, const SFlatSettings& settings);
    ~CFlatLayerNode();
    CFlatLayerNode(const CFlatLayerNode&) = delete;
    CFlatLayerNode& operator=(const CFlatLayerNode&) = delete;

    void Load(std::shared_ptr<CFlatData> data, std::shared_ptr<const CFlatLayerData> layer);
    void Clear();
    void Update(int32_t frame, bool play, bool step, const SPartsDrawState& state, bool apply);

    void Show();
    void Hide();
    void AppendToDrawList();
    void CollectSprites(EngineSpriteList& out) const;
    bool HasSprite() const;
    bool HitTest(int32_t x, int32_t y, bool pixelTest) const;
    void ApplyCGNamePair(const std::string& name);
    void ApplySoundNamePair(const std::string& name);
    // The placements this layer sits in at its current frame, innermost first:
    // its keys (last first), the layers of the timelines above, then the parts.
    void AppendTransformChain(std::vector<SDrawTransformRecord>& out) const override;

    // The draw keys of a frame; null outside the layer.
    const std::vector<std::unique_ptr<CFlatKeyDataDraw>>* GetKeys(int32_t frame) const;
    bool HasKeyAt(int32_t frame) const;

    const std::shared_ptr<const CFlatLayerData>& GetLayer() const { return m_layer; }
    CFlatImageSet* GetImageSet() const { return m_imageSet.get(); }
    CFlatTimeLinePlayer* GetNestedTimeLine() const { return m_nested.get(); }
    CFlatEmitterNode* GetEmitter() const { return m_emitter.get(); }
    CFlatTimeLinePlayer& GetOwner() const { return m_owner; }
    int32_t GetCurrentFrame() const { return m_currentFrame; }
    // Appends this node's state to a snapshot of the playback state.
    void Snapshot(std::vector<uintptr_t>& out) const;

    bool enabled = true;

private:
    void MakeNestedTimeLine();
    void MakeEmitter();

    std::shared_ptr<CFlatData> m_data;
    std::shared_ptr<const CFlatLayerData> m_layer;
    const SFlatSettings& m_settings;
    CFlatTimeLinePlayer& m_owner;
    std::unique_ptr<CFlatImageSet> m_imageSet;
    std::unique_ptr<CFlatTimeLinePlayer> m_nested;
    std::unique_ptr<CFlatEmitterNode> m_emitter;
    bool m_isPicture = false;
    bool m_isTimeLine = false;
    bool m_isEmitter = false;
    int32_t m_currentFrame = -1;
    bool m_shown = false;
};

}  // namespace partsengine
