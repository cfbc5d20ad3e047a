/*
 * Holds the pictures of one animated image, a single one or a numbered sequence, and shows the one
 * that fits the frame. Setup loads them into three parallel lists of surfaces, names and atlas
 * rectangles; Apply then picks by frame, places the surfaces and remembers the frame for HitTest.
 * A replacement from the settings takes precedence over the flat's own picture wherever a texture
 * is looked up.
 */
#include "parts/animation/flat_image_set.h"

#include "graphics/sprite.h"
#include "parts/animation/flat_data.h"
#include "parts/animation/flat_picture_sequence.h"
#include "parts/animation/flat_settings.h"
#include "parts/core/draw_state.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

namespace {

// A stop motion's numbered pictures must each exist in the flat, so a sequence
// is bounded by the flat's own library; this only stops a runaway name loop.
constexpr int32_t kMaxSequencePictures = 100000;

}  // namespace

CFlatImageSet::CFlatImageSet(const SFlatSettings& settings) : m_settings(settings) {}

CFlatImageSet::~CFlatImageSet() = default;

// The three lists share one index and must be emptied together. The data and the shown state are
// left alone.
void CFlatImageSet::Clear()
{
    m_surfaces.clear();
    m_names.clear();
    m_atlasRects.clear();
    m_loopMode = kFlatLoopSingle;
    m_framesPerPicture = 1;
    m_lastFrame = 0;
}

// Without data the previous pictures stay; a sequence with no positive frame count leaves the set
// empty.
void CFlatImageSet::Setup(int32_t framesPerPicture, int32_t loopMode, std::shared_ptr<CFlatData> data,
                          const std::string& name)
{
    if (!data) {
        return;
    }
    Clear();
    m_data = std::move(data);
    if (loopMode == kFlatLoopSingle) {
        // Added without testing the texture, so the name is on record and ApplyCGNamePair can
        // still give it a picture later.
        AddPicture(name, GetTexture(name));
        return;
    }
    if (framesPerPicture <= 0) {
        return;
    }
    m_loopMode = loopMode;
    m_framesPerPicture = framesPerPicture;
    // The unnumbered picture is optional in a sequence, but the numbered ones end at the first
    // gap: with 1, 2 and 4 present, 4 is not loaded.
    if (auto texture = GetTexture(name)) {
        AddPicture(name, texture);
    }
    for (int32_t n = 1; n < kMaxSequencePictures; ++n) {
        const std::string numbered = SequencePictureName(name, n);
        auto texture = GetTexture(numbered);
        if (!texture) {
            break;
        }
        AddPicture(numbered, texture);
    }
}

void CFlatImageSet::AddPicture(const std::string& name, const common::CInterfacePtr<ISurface>& texture)
{
    m_surfaces.push_back(std::make_unique<CSpriteSurface>());
    m_names.push_back(name);
    m_atlasRects.emplace_back();
    // The name and the rectangle slot must exist by now, because SetTexture reads one and writes
    // the other at this index.
    SetTexture(m_surfaces.size() - 1, texture);
    m_surfaces.back()->SetShown(false);
}

void CFlatImageSet::SetTexture(size_t index, const common::CInterfacePtr<ISurface>& texture)
{
    CSpriteSurface& surface = *m_surfaces[index];
    surface.SetSurface(texture);
    surface.SetMipmap(m_data && m_data->IsMipmapped(texture.Get()));
    if (!m_shown) {
        // A hidden set keeps its textures released until it is shown.
        surface.SetTextureSuspended(true);
    }
    common::CRect rect;
    // Looked up again on each texture change, since a replaced picture loses its rectangle and a
    // restored one regains it.
    if (GetAtlasRect(m_names[index], rect)) {
        m_atlasRects[index] = rect;
    } else {
        m_atlasRects[index].reset();
    }
}

CSpriteSurface* CFlatImageSet::SelectPicture(int32_t frame) const
{
    if (!m_data || m_surfaces.empty()) {
        return nullptr;
    }
    if (m_loopMode == kFlatLoopSingle || m_surfaces.size() == 1) {
        return m_surfaces.front().get();
    }
    const int32_t index =
        SelectSequencePicture(frame, m_framesPerPicture, m_loopMode, static_cast<int32_t>(m_surfaces.size()));
    return index < 0 ? nullptr : m_surfaces[static_cast<size_t>(index)].get();
}

void CFlatImageSet::Apply(int32_t frame, const SPartsDrawState& state)
{
    if (!m_data || m_surfaces.empty()) {
        return;
    }
    const CSpriteSurface* chosen = SelectPicture(frame);
    // An area of all zeros means none was given, and an atlas picture then shows its whole
    // rectangle.
    const bool hasArea = state.displayArea.x != 0 || state.displayArea.y != 0 ||
                         state.displayArea.width != 0 || state.displayArea.height != 0;
    for (size_t i = 0; i < m_surfaces.size(); ++i) {
        CSpriteSurface& surface = *m_surfaces[i];
        surface.SetShown(&surface == chosen);
        if (!m_atlasRects[i]) {
            surface.Place(state);
            continue;
        }
        const common::CRect& r = *m_atlasRects[i];
        // Each picture has its own rectangle, so the shared state is copied before it is changed.
        // A rectangle at (64, 32) with an area of (2, 3, 8, 8) gives (66, 35, 8, 8).
        SPartsDrawState own = state;
        own.displayArea = hasArea ? SIntRect{r.pos.x + state.displayArea.x, r.pos.y + state.displayArea.y,
                                             state.displayArea.width, state.displayArea.height}
                                  : SIntRect{r.pos.x, r.pos.y, r.size.cx, r.size.cy};
        surface.Place(own);
    }
    m_lastFrame = frame;
}

// Sets every picture alike, overriding the choice made by Apply until Apply runs again.
void CFlatImageSet::SetVisible(bool visible)
{
    for (auto& surface : m_surfaces) {
        surface->SetShown(visible);
    }
}

void CFlatImageSet::Show()
{
    // Remembered because SetTexture reads it for textures set later. Showing and hiding the set
    // only resumes or suspends textures; which picture is visible stays with Apply and SetVisible.
    m_shown = true;
    for (auto& surface : m_surfaces) {
        surface->SetTextureSuspended(false);
    }
}

void CFlatImageSet::Hide()
{
    m_shown = false;
    for (auto& surface : m_surfaces) {
        surface->SetTextureSuspended(true);
    }
}

void CFlatImageSet::AppendToDrawList()
{
    for (auto& surface : m_surfaces) {
        surface->QueueSprites();
    }
}

void CFlatImageSet::CollectSprites(EngineSpriteList& out) const
{
    for (const auto& surface : m_surfaces) {
        if (surface->HasEngineSprite()) {
            out.push_back(surface->GetEngineSprite());
        }
    }
}

bool CFlatImageSet::HitTest(int32_t x, int32_t y, bool pixelTest) const
{
    // Picks again by the frame last applied, so the test is made on the picture chosen for that
    // frame.
    const CSpriteSurface* picture = SelectPicture(m_lastFrame);
    return picture != nullptr && picture->HitTest(x, y, pixelTest);
}

void CFlatImageSet::ApplyCGNamePair(const std::string& name)
{
    for (size_t i = 0; i < m_surfaces.size(); ++i) {
        if (m_names[i] == name) {
            // GetTexture asks the settings first, so this puts in a replacement or, when there is
            // none, brings back the flat's own picture.
            SetTexture(i, GetTexture(name));
        }
    }
}

common::CInterfacePtr<ISurface> CFlatImageSet::GetTexture(const std::string& name) const
{
    if (ISurface* replacement = m_settings.GetCGSurface(name)) {
        return common::CInterfacePtr<ISurface>::Share(replacement);
    }
    return m_data ? m_data->GetPicture(name) : common::CInterfacePtr<ISurface>();
}

bool CFlatImageSet::GetAtlasRect(const std::string& name, common::CRect& rect) const
{
    // The rectangle describes a place in the flat's own texture and would cut the wrong part out
    // of a replacement.
    if (m_settings.HasCGNamePair(name)) {
        return false;
    }
    return m_data && m_data->GetAtlasRect(name, rect);
}

}  // namespace partsengine
