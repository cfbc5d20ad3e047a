/*
 * Plays one layer of a timeline: Load picks the kind of child from the object's name, and Update
 * folds the keys of a frame into the draw state it is given and hands the result to that child.
 * The kind flags outlive the child, so a nested timeline or emitter dropped on a frame without a
 * key is made again at the next frame that has one. The shown state is kept here as well, for
 * children made later. Drawing, hit tests and renames go down to the children, while the transform
 * chain climbs through the owning players.
 */
#include "parts/animation/flat_layer_node.h"

#include "parts/animation/flat_data.h"
#include "parts/animation/flat_emitter_node.h"
#include "parts/animation/flat_image_set.h"
#include "parts/animation/flat_settings.h"
#include "parts/animation/flat_time_line_data.h"
#include "parts/animation/flat_time_line_player.h"
#include "parts/core/draw_state.h"

namespace partsengine {

CFlatLayerNode::CFlatLayerNode(CFlatTimeLinePlayer& owner, const SFlatSettings& settings)
    : m_settings(settings), m_owner(owner)
{
}

CFlatLayerNode::~CFlatLayerNode() = default;

// Leaves enabled and m_shown alone, so a layer shown before Load shows the children that Load
// makes.
void CFlatLayerNode::Clear()
{
    m_currentFrame = -1;
    m_isPicture = m_isTimeLine = m_isEmitter = false;
    m_emitter.reset();
    m_nested.reset();
    m_imageSet.reset();
    m_layer.reset();
    m_data.reset();
}

void CFlatLayerNode::Load(std::shared_ptr<CFlatData> data, std::shared_ptr<const CFlatLayerData> layer)
{
    // Returning ahead of Clear means a null argument keeps whatever was loaded before.
    if (!data || !layer) {
        return;
    }
    Clear();
    m_data = std::move(data);
    m_layer = std::move(layer);
    const std::string& name = m_layer->objectName;
    // The order of the tests settles a name that exists as several kinds: picture, stop motion,
    // timeline, then emitter. A name of no kind leaves all three flags false, and Update then has
    // nothing to drive.
    if (m_data->HasPicture(name)) {
        m_isPicture = true;
        m_imageSet = std::make_unique<CFlatImageSet>(m_settings);
        if (m_shown) {
            m_imageSet->Show();
        }
        m_imageSet->Setup(0, 3, m_data, name);
    } else if (m_data->HasStopMotion(name)) {
        // Set before the lookup, which may still give nothing; that is why Update tests m_imageSet
        // as well as the flag.
        m_isPicture = true;
        if (auto motion = m_data->GetStopMotion(name)) {
            m_imageSet = std::make_unique<CFlatImageSet>(m_settings);
            if (m_shown) {
                m_imageSet->Show();
            }
            m_imageSet->Setup(motion->framesPerPicture, motion->loopMode, m_data, motion->pictureName);
        }
    } else if (m_data->HasTimeLine(name)) {
        m_isTimeLine = true;
        MakeNestedTimeLine();
    } else if (m_data->HasEmitter(name)) {
        m_isEmitter = true;
        MakeEmitter();
    }
}

// Leaves m_nested null when the timeline is missing or refused, so callers test it afterwards. At
// the bound of 16, an owner at depth 15 may still nest, since 16 > 16 is false, and one at depth
// 16 may not.
void CFlatLayerNode::MakeNestedTimeLine()
{
    auto timeLine = m_data->GetTimeLine(m_layer->objectName);
    // A timeline showing itself, directly or through others, would nest
    // without end: it shows nothing, as does nesting beyond the bound.
    if (!timeLine || m_owner.IsOnChain(timeLine.get()) || m_owner.GetDepth() + 1 > kMaxFlatNesting) {
        return;
    }
    m_nested = std::make_unique<CFlatTimeLinePlayer>(m_owner.GetSoundMaker(), &m_settings, this);
    if (m_shown) {
        m_nested->Show();
    } else {
        m_nested->Hide();
    }
    m_nested->Load(m_data, std::move(timeLine));
}

void CFlatLayerNode::MakeEmitter()
{
    m_emitter = std::make_unique<CFlatEmitterNode>(*this, m_settings);
    if (m_shown) {
        m_emitter->Show();
    }
    m_emitter->SetData(m_data, m_data->GetEmitter(m_layer->objectName));
}

const std::vector<std::unique_ptr<CFlatKeyDataDraw>>* CFlatLayerNode::GetKeys(int32_t frame) const
{
    // Only layers of type 3 give draw keys; with any other type the node never has a key and
    // Update shows nothing. For a start frame of 10 and 5 stored frames, frame 10 is index 0,
    // frame 14 is index 4, and 9 and 15 give null. The subtraction is done in 64 bits so that
    // extreme frame numbers cannot overflow.
    if (!m_layer || m_layer->layerType != 3) {
        return nullptr;
    }
    const int64_t index = static_cast<int64_t>(frame) - m_layer->startFrame;
    if (index < 0 || index >= static_cast<int64_t>(m_layer->frames.size())) {
        return nullptr;
    }
    return &m_layer->frames[static_cast<size_t>(index)];
}

bool CFlatLayerNode::HasKeyAt(int32_t frame) const
{
    // The first entry decides: a frame whose first key is null counts as having none, whatever
    // follows it.
    const auto* keys = GetKeys(frame);
    return keys != nullptr && !keys->empty() && keys->front() != nullptr;
}

void CFlatLayerNode::Update(int32_t frame, bool play, bool step, const SPartsDrawState& state, bool apply)
{
    if (!m_data || !m_layer) {
        return;
    }
    // Stored ahead of the test below, so the transform chain and the snapshot follow the frame
    // even while the layer is disabled or has no key.
    m_currentFrame = frame;
    if (!enabled || !HasKeyAt(frame)) {
        // A picture is kept and merely hidden, whereas a nested timeline or emitter is destroyed,
        // so it begins afresh when the layer next has a key.
        if (m_isPicture && m_imageSet) {
            m_imageSet->SetVisible(false);
        } else if (m_isTimeLine) {
            m_nested.reset();
        } else if (m_isEmitter) {
            m_emitter.reset();
        }
        return;
    }
    SPartsDrawState local = state;
    // HasKeyAt has just shown that GetKeys is not null here. Keys combine from first to last, each
    // within the result of those before it, which is why AppendTransformChain lists them in
    // reverse.
    for (const auto& key : *GetKeys(frame)) {
        if (!key) {
            continue;
        }
        SPartsDrawParameters p;
        p.x = key->posX;
        p.y = key->posY;
        p.scaleX = key->scaleX;
        p.scaleY = key->scaleY;
        p.displayArea = {key->areaX, key->areaY, key->areaWidth, key->areaHeight};
        p.rotationX = key->angleX;
        p.rotationY = key->angleY;
        p.rotationZ = key->angleZ;
        p.originX = key->originX;
        p.originY = key->originY;
        p.originMode = key->originType;
        p.flipX = key->reverseLR ? 1 : 0;
        p.flipY = key->reverseTB ? 1 : 0;
        for (int i = 0; i < 3; ++i) {
            p.multiply[i] = key->mulColor[i];
            p.add[i] = key->addColor[i];
        }
        p.drawFilter = key->blendType;
        p.textureFiltering = key->textureFilter;
        p.alpha = key->alpha;
        local.Combine(p);
    }
    if (m_isPicture) {
        if (m_imageSet && apply) {
            // The image set counts from the start of the layer: with a start frame of 30, frame 42
            // is passed as 12. The emitter below gets the timeline's own frame instead.
            m_imageSet->Apply(static_cast<int32_t>(static_cast<int64_t>(frame) - m_layer->startFrame), local);
        }
    } else if (m_isTimeLine) {
        if (!m_nested) {
            MakeNestedTimeLine();
        }
        if (m_nested) {
            // Without step the nested player receives just the new draw state; neither play nor
            // apply reaches it.
            if (step) {
                m_nested->StepOnce(play, local, apply);
            } else {
                m_nested->RefreshOnce(local);
            }
        }
    } else if (m_isEmitter) {
        // MakeEmitter always creates the node, so unlike the nested timeline it needs no second
        // test before use.
        if (!m_emitter) {
            MakeEmitter();
        }
        m_emitter->Update(frame, local, apply);
    }
}

void CFlatLayerNode::Show()
{
    m_shown = true;
    if (m_imageSet) {
        m_imageSet->Show();
    }
    if (m_nested) {
        m_nested->Show();
    }
    if (m_emitter) {
        m_emitter->Show();
    }
}

void CFlatLayerNode::Hide()
{
    m_shown = false;
    if (m_imageSet) {
        m_imageSet->Hide();
    }
    if (m_nested) {
        m_nested->Hide();
    }
    if (m_emitter) {
        m_emitter->Hide();
    }
}

void CFlatLayerNode::AppendToDrawList()
{
    if (m_imageSet) {
        m_imageSet->AppendToDrawList();
    }
    if (m_nested) {
        m_nested->AppendToDrawList();
    }
    if (m_emitter) {
        m_emitter->AppendToDrawList();
    }
}

void CFlatLayerNode::CollectSprites(EngineSpriteList& out) const
{
    if (m_imageSet) {
        m_imageSet->CollectSprites(out);
    }
    if (m_nested) {
        m_nested->CollectSprites(out);
    }
    if (m_emitter) {
        m_emitter->CollectSprites(out);
    }
}

bool CFlatLayerNode::HasSprite() const
{
    return (m_imageSet && m_imageSet->GetSurfaceCount() > 0) || (m_nested && m_nested->HasSprite()) ||
           (m_emitter && m_emitter->HasSprite());
}

bool CFlatLayerNode::HitTest(int32_t x, int32_t y, bool pixelTest) const
{
    return (m_imageSet && m_imageSet->HitTest(x, y, pixelTest)) ||
           (m_nested && m_nested->HitTest(x, y, pixelTest)) ||
           (m_emitter && m_emitter->HitTest(x, y, pixelTest));
}

void CFlatLayerNode::ApplyCGNamePair(const std::string& name)
{
    if (m_imageSet) {
        m_imageSet->ApplyCGNamePair(name);
    }
    if (m_nested) {
        m_nested->ApplyCGNamePair(name);
    }
    if (m_emitter) {
        m_emitter->ApplyCGNamePair(name);
    }
}

void CFlatLayerNode::ApplySoundNamePair(const std::string& name)
{
    // Sound names go to the nested timeline alone; the image set and the emitter are not told.
    if (m_nested) {
        m_nested->ApplySoundNamePair(name);
    }
}

void CFlatLayerNode::AppendTransformChain(std::vector<SDrawTransformRecord>& out) const
{
    // Null keys are skipped as in Update. For keys A and B here, inside a parent layer with key P,
    // the list reads B, A, P and then the parts' own records.
    if (const auto* keys = GetKeys(m_currentFrame)) {
        for (auto it = keys->rbegin(); it != keys->rend(); ++it) {
            if (const CFlatKeyDataDraw* key = it->get()) {
                SDrawTransformRecord& e = out.emplace_back();
                e.flipX = key->reverseLR;
                e.flipY = key->reverseTB;
                e.originX = key->originX;
                e.originY = key->originY;
                e.x = key->posX;
                e.y = key->posY;
                e.scaleX = key->scaleX;
                e.scaleY = key->scaleY;
                e.rotationX = key->angleX;
                e.rotationY = key->angleY;
                e.rotationZ = key->angleZ;
            }
        }
    }
    // The parent appends its own ancestors in turn, so the parts' chain is added once, by the
    // outermost node.
    if (const CFlatLayerNode* parent = m_owner.GetParentNode()) {
        parent->AppendTransformChain(out);
    } else if (m_owner.partsChain != nullptr) {
        out.insert(out.end(), m_owner.partsChain->begin(), m_owner.partsChain->end());
    }
}

void CFlatLayerNode::Snapshot(std::vector<uintptr_t>& out) const
{
    // Going through uint32_t makes the initial -1 the value 0xFFFFFFFF whatever the width of
    // uintptr_t, with no sign extension.
    out.push_back(static_cast<uint32_t>(m_currentFrame));
    // Marks whether the values of a nested timeline follow, so a layer with one and a layer
    // without differ even if the rest agrees.
    out.push_back(m_nested ? 1 : 0);
    if (m_nested) {
        m_nested->Snapshot(out);
    }
    if (m_emitter) {
        m_emitter->Snapshot(out);
    }
}

}  // namespace partsengine
