/*
 * Turns a list of drawing steps into one surface and shows it through an engine sprite. The Add
 * methods edit the list without drawing; Build runs the list on the worker at once, BuildAsync
 * takes a proxy instead, and both hand their surface to Show. Load and LoadEX replace the list,
 * build at once and then set the surface area, which goes into Place, Width and Height. Building a
 * non-empty list or setting an area raises dirty_, while drawn_ says that the present sprite has
 * been placed. The maker passes on the worker installed at that moment, so installing comes first.
 */
#include "parts/construction/construction_sprite.h"

#include <algorithm>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "images/cg_manager.h"
#include "parts/construction/construction_worker.h"
#include "parts/core/draw_state.h"
#include "parts/core/gui_engine.h"
#include "parts/sprites/ll_parts.h"

namespace partsengine {

namespace {

// Set and read on the main thread only, like the sprites it makes.
CConstructionWorker* g_worker = nullptr;

// The sprite keeps the pointer it gets here; a worker installed later reaches new sprites, not
// this one.
SpritePtr MakeConstructionSprite(CLLParts&)
{
    return SpritePtr(new CConstructionSprite(g_worker));
}

// Without a CG manager every name counts as missing, so the steps that need a CG are refused.
bool CGExists(const std::string& name)
{
    cgmanager::CCGManager* manager = cgmanager::GetCGManager();
    return manager != nullptr && manager->ExistCG(name);
}

// The whole surface only when neither side is set; otherwise the area cut to the surface.
int64_t EffectiveSide(int64_t whole, int32_t start, int32_t side, bool unset)
{
    // The caller decides this for both sides together. An area of 0, 0, 0, 50 on a 100 by 100
    // surface is not unset, so it gives width 0 and height 50.
    if (unset) {
        return whole;
    }
    // 64 bits, so that adding two large 32-bit values below cannot overflow.
    const int64_t from = std::max(start, 0);
    // With a whole of 100, a start of 80 and a side of 50, the end would be 130, so the result is
    // 100 - 80 = 20. With a side of 15 the end is 95 and the 15 stands.
    return from + side > whole ? whole - from : side;
}

}  // namespace

void CConstructionSprite::QueueSprites()
{
    surface_.QueueSprites();
}

void CConstructionSprite::Place(const SPartsDrawState& state)
{
    if (!surface_.HasEngineSprite()) {
        return;
    }
    // The state belongs to the caller and is const, so the sprite's own area goes into a copy,
    // replacing whatever display area the caller had there.
    SPartsDrawState own = state;
    own.displayArea = {area_[0], area_[1], area_[2], area_[3]};
    surface_.Place(own);
    drawn_ = true;
}

void CConstructionSprite::SetMipmap(bool on)
{
    surface_.SetMipmap(on);
}

bool CConstructionSprite::HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest)
{
    // Places the sprite first so that the test sees the position in this state, not the one of the
    // last draw. With a sprite present this also sets drawn_, so GetDrawnCorners answers from then
    // on.
    Place(state);
    return surface_.HitTest(x, y, pixelTest);
}

int32_t CConstructionSprite::Width() const
{
    const bool unset = area_[2] < 1 && area_[3] < 1;
    return static_cast<int32_t>(EffectiveSide(surface_.Width(), area_[0], area_[2], unset));
}

int32_t CConstructionSprite::Height() const
{
    const bool unset = area_[2] < 1 && area_[3] < 1;
    return static_cast<int32_t>(EffectiveSide(surface_.Height(), area_[1], area_[3], unset));
}

void CConstructionSprite::SuspendTexture()
{
    surface_.SetTextureSuspended(true);
}

void CConstructionSprite::ResumeTexture()
{
    surface_.SetTextureSuspended(false);
}

bool CConstructionSprite::Save(fileimage::CFileImageMaker& maker) const
{
    // Steps first, then the four area values: Load reads them back in this order with no marker
    // between them.
    steps_.Save(maker);
    for (int32_t value : area_) {
        maker.WriteInt(value);
    }
    return true;
}

bool CConstructionSprite::Load(int32_t version, fileimage::CFileImageAnalyser& analyser,
                               bool textureSuspended)
{
    // Set before Build, so that the surface is already in the wanted texture state when the
    // picture is put on it.
    surface_.SetTextureSuspended(textureSuspended);
    if (!steps_.Load(version, analyser)) {
        return false;
    }
    // Read into a local first: data that ends after two of the four values leaves area_ as it was.
    int32_t area[4] = {0, 0, 0, 0};
    for (int32_t& value : area) {
        if (!analyser.ReadInt(value)) {
            return false;
        }
    }
    // The answer is ignored on purpose of the return value: true here means the data was read
    // whole, even when a step could not be drawn.
    Build();
    SetSurfaceArea(area[0], area[1], area[2], area[3]);
    return true;
}

bool CConstructionSprite::Dump(const std::string& prefix, std::string& out) const
{
    out += prefix + "手順リスト"_sj + "\r\n";
    int32_t number = 1;
    for (const CConstructionProcess& step : steps_) {
        // Numbers start at 1 in the text, while GetStep counts from 0. The step's own fields go
        // one level deeper through the longer prefix.
        out += prefix + common::Format("*\t手順%d"_sj, number++) + "\r\n";
        step.Dump(prefix + "*\t*\t", out);
    }
    out +=
        prefix +
        common::Format("サーフェイスエリア = [%d, %d, %d, %d]"_sj, area_[0], area_[1], area_[2], area_[3]) +
        "\r\n";
    return true;
}

bool CConstructionSprite::LoadEX(int32_t partsVersion, const common::CEXTreeReader& reader,
                                 bool textureSuspended)
{
    surface_.SetTextureSuspended(textureSuspended);
    // Cleared before the lookup, so data without a step list leaves an empty list rather than the
    // former steps.
    steps_.Clear();
    if (IEXTreeReader* list = reader.FindEntry("手順リスト"_sj)) {
        const common::CEXTreeReader entries(list);
        const int32_t count = list->GetEmptyEntryCount();
        for (int32_t i = 0; i < count; ++i) {
            // Entries are listed by index but opened by name; the string must stay alive while its
            // c_str() is in use for the lookup below.
            const std::string name = entries.GetEmptyEntryName(i);
            CConstructionProcess step;
            step.LoadEX(partsVersion, common::CEXTreeReader(list->FindChildEntry(name.c_str())));
            steps_.Add(step);
        }
    }
    Build();
    const common::CEXArrayReader area(reader.GetArray("サーフェイスエリア"_sj));
    int32_t values[4];
    for (int32_t i = 0; i < 4; ++i) {
        values[i] = area.GetInt(i, 0);
    }
    // The same all-or-nothing rule as SetSurfaceArea: values of 0, 0, -1, 50 change nothing. These
    // two places are the ones that write area_, so it never holds a negative value.
    if (values[0] >= 0 && values[1] >= 0 && values[2] >= 0 && values[3] >= 0) {
        std::copy(values, values + 4, area_);
        dirty_ = true;
    }
    return true;
}

void CConstructionSprite::CollectSprites(EngineSpriteList& out) const
{
    out.push_back(surface_.GetEngineSprite());
}

bool CConstructionSprite::GetDrawnCorners(float (&corners)[8]) const
{
    // A sprite that has not been placed since the last build has no corners worth reporting, hence
    // the test of drawn_ as well as of the pointer.
    const std::shared_ptr<vosket::CSprite>& sprite = surface_.GetEngineSprite();
    if (!sprite || !drawn_) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        // Corners are flattened to x, y pairs: corner 0 fills elements 0 and 1, corner 3 fills 6
        // and 7.
        corners[2 * i] = sprite->screenCorners[i].x;
        corners[2 * i + 1] = sprite->screenCorners[i].y;
    }
    return true;
}

bool CConstructionSprite::AddCreateSurface(int32_t width, int32_t height)
{
    // A create step begins a new picture, so it drops the steps before it and always becomes step
    // 0. The other two create methods do the same.
    steps_.Clear();
    steps_.Add(CConstructionProcess::CreateSurface(width, height));
    return true;
}

bool CConstructionSprite::AddCreatePixelOnlySurface(int32_t width, int32_t height)
{
    steps_.Clear();
    steps_.Add(CConstructionProcess::CreatePixelOnlySurface(width, height));
    return true;
}

bool CConstructionSprite::AddCreateCGSurface(const std::string& name)
{
    // Cleared before the check, so a missing CG does not leave the steps of the former picture
    // behind.
    steps_.Clear();
    if (!CGExists(name)) {
        return false;
    }
    steps_.Add(CConstructionProcess::CreateCGSurface(name));
    return true;
}

bool CConstructionSprite::AddFill(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b)
{
    // True means that the step was appended. Its values are not checked here, and nothing is drawn
    // until a build.
    steps_.Add(CConstructionProcess::Fill(width, height, r, g, b));
    return true;
}

bool CConstructionSprite::AddBlendFill(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b)
{
    steps_.Add(CConstructionProcess::BlendFill(width, height, r, g, b));
    return true;
}

bool CConstructionSprite::AddFillWithAlpha(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b,
                                           int32_t a)
{
    steps_.Add(CConstructionProcess::FillWithAlpha(width, height, r, g, b, a));
    return true;
}

bool CConstructionSprite::AddGradation(int32_t width, int32_t height, int32_t r1, int32_t g1, int32_t b1,
                                       int32_t r2, int32_t g2, int32_t b2)
{
    steps_.Add(CConstructionProcess::Gradation(width, height, r1, g1, b1, r2, g2, b2));
    return true;
}

bool CConstructionSprite::AddDrawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r,
                                      int32_t g, int32_t b)
{
    steps_.Add(CConstructionProcess::DrawRect(x, y, width, height, r, g, b));
    return true;
}

bool CConstructionSprite::AddCGStep(const std::string& name, int32_t width, int32_t height,
                                    int32_t sourceWidth, int32_t sourceHeight)
{
    // Checked before the append, so a refused step leaves the list as it was. The check holds for
    // this moment only; the build comes later.
    if (!CGExists(name)) {
        return false;
    }
    steps_.Add(CConstructionProcess::CGPartCopy(name, width, height, sourceWidth, sourceHeight));
    return true;
}

bool CConstructionSprite::AddDrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                                      int32_t b)
{
    steps_.Add(CConstructionProcess::DrawLine(x1, y1, x2, y2, r, g, b));
    return true;
}

bool CConstructionSprite::AddAlphaGradationV(int32_t y, int32_t width, int32_t height, int32_t alpha1,
                                             int32_t alpha2)
{
    steps_.Add(CConstructionProcess::AlphaGradationV(y, width, height, alpha1, alpha2));
    return true;
}

bool CConstructionSprite::AddAlphaGradationH(int32_t x, int32_t width, int32_t height, int32_t alpha1,
                                             int32_t alpha2)
{
    steps_.Add(CConstructionProcess::AlphaGradationH(x, width, height, alpha1, alpha2));
    return true;
}

bool CConstructionSprite::AddText(int32_t x, int32_t y, const std::string& text,
                                  const textsurface::CTextSurfaceProperty& property, int32_t characterSpacing,
                                  int32_t lineSpacing)
{
    steps_.Add(CConstructionProcess::Text(x, y, text, property, characterSpacing, lineSpacing));
    return true;
}

CConstructionProcess CConstructionSprite::GetStep(int32_t index) const
{
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    if (index < 0 || static_cast<size_t>(index) >= steps_.Size()) {
        return {};
    }
    return steps_[static_cast<size_t>(index)];
}

void CConstructionSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Zero is allowed: a width and height of 0 together select the whole surface in Width and
    // Height. No rebuild is needed, since the area is applied when the sprite is placed.
    if (x < 0 || y < 0 || width < 0 || height < 0) {
        return;
    }
    area_[0] = x;
    area_[1] = y;
    area_[2] = width;
    area_[3] = height;
    dirty_ = true;
}

void CConstructionSprite::Show(const SurfaceHolder& surface)
{
    // The sprite is made anew before it gets the surface, and drawn_ falls because the new one has
    // not been placed yet.
    surface_.RecreateSprite();
    // Puts the surface on, drops the drawing surface's own area and, for a surface without a size yet,
    // the wait for an asynchronous picture.
    surface_.SetSurface(surface);
    drawn_ = false;
}

bool CConstructionSprite::Build()
{
    if (steps_.Empty()) {
        return true;
    }
    // The old sprite goes and dirty_ rises before anything can fail, so the early exits below also
    // count as a change of what is shown.
    surface_.ReleaseSprite();
    dirty_ = true;
    drawn_ = false;
    if (worker_ == nullptr) {
        return false;
    }
    // Two kinds of failure: no surface at all shows nothing, while a surface with failed set is
    // shown as far as it was drawn and still answers false.
    bool failed = false;
    const SurfaceHolder surface = worker_->Build(steps_, failed);
    if (!surface) {
        return false;
    }
    Show(surface);
    return !failed;
}

bool CConstructionSprite::BuildAsync()
{
    if (steps_.Empty()) {
        return true;
    }
    surface_.ReleaseSprite();
    dirty_ = true;
    drawn_ = false;
    if (worker_ == nullptr) {
        return false;
    }
    // True from here on means that a proxy is shown. A step that fails when the job runs is not
    // reported through this return value.
    const SurfaceHolder proxy = worker_->BuildAsync(steps_);
    if (!proxy) {
        return false;
    }
    Show(proxy);
    return true;
}

void InstallConstructionSprites(CConstructionWorker* worker)
{
    g_worker = worker;
    // The maker and the busy query are set and taken back together with the pointer, so none of
    // them is left referring to a worker that is being destroyed.
    SetSpriteKindMaker(kSpriteKindConstruction, worker != nullptr ? &MakeConstructionSprite : nullptr);
    if (worker != nullptr) {
        AddWorkerBusyQuery(&IsConstructionWorkerBusy);
    } else {
        RemoveWorkerBusyQuery(&IsConstructionWorkerBusy);
    }
}

bool IsConstructionWorkerBusy()
{
    return g_worker != nullptr && g_worker->IsBusy();
}

}  // namespace partsengine
