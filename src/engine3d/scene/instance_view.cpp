/*
 * Keeps a drawable view for each occupied instance slot and rebuilds it when the instance's kind
 * or source data changes. A view's Update starts a build, inline or as a job that fills a member
 * and then lowers an atomic building flag; a later Update creates the graphics objects from the
 * result. Build then passes the instance's current state and the frame's matrices to the object,
 * and the Collect methods gather spheres and draw entries. While a building flag is up the job
 * owns the object pointer and its inputs, so Update and Build leave them alone and Clear waits.
 */
#include "engine3d/scene/instance_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/scene/instance_list.h"
#include "engine3d/scene/scene_jobs.h"

namespace lumboengine {

namespace {

bool IsStaticModelKind(uint32_t kind)
{
    return kind == kKindStaticModel || kind == kKindSeparateStaticModel;
}

bool IsSkinnedModelKind(uint32_t kind)
{
    return kind == kKindSkinnedModel || kind == kKindSeparateSkinnedModel;
}

// The switch list may hold fewer than three entries. A missing third entry counts as off, whereas
// BuildLineList treats a missing first or second entry as on.
SDrawFlags FlagsOf(const CInstance& instance)
{
    const bool third = instance.drawSwitches.size() > 2 && instance.drawSwitches[2] != 0;
    return {instance.drawFlag, instance.boundsFlag, third};
}

// The frame as a picture index: truncated toward zero, held within the int range.
int32_t FrameIndex(float frame)
{
    // NaN is the one value unequal to itself. It would pass through the clamp unchanged, and
    // converting it to an integer is undefined.
    if (!(frame == frame)) {
        return 0;
    }
    // The clamp works in double because the largest int32_t has no exact float form: in float the
    // bound would round up to 2147483648 and the cast would overflow. So 2.9 gives 2, -2.9 gives
    // -2 and 1e10 gives 2147483647.
    const double truncated = std::trunc(static_cast<double>(frame));
    return static_cast<int32_t>(std::clamp(truncated,
                                           static_cast<double>(std::numeric_limits<int32_t>::min()),
                                           static_cast<double>(std::numeric_limits<int32_t>::max())));
}

}  // namespace

CInstanceView::CInstanceView(IDrawObjectFactory& factory, CTextureManager& textures,
                             thread::CWorkerQueueThread* jobs, bool threaded)
    : factory_(factory), textures_(textures), jobs_(jobs), threaded_(threaded)
{
}

CInstanceView::~CInstanceView()
{
    // Jobs hold this view's address and write to its members, so they must have ended before the
    // members are destroyed.
    Clear();
}

// The functions pushed here capture this view by address, as well as the resource manager and
// surface set they were given, so all of these must stay alive and in place until the job has run.
template <class F>
void CInstanceView::PushJob(F function)
{
    PushSceneJob(jobs_, MakeSceneJob(std::move(function)));
}

// Waits on the job queue if a build was started. The flag is lowered here as well because the
// create methods lower it only when they succeed; after a failed build it would otherwise stay up
// and block the next Update.
void CInstanceView::WaitForBuild(std::atomic<bool>& building)
{
    if (building.load()) {
        WaitForSceneJobs(jobs_);
        building.store(false);
    }
}

template <class T>
void CInstanceView::DeleteObject(std::unique_ptr<T>& object)
{
    // The object goes first, so that its hold on textures has ended by the time the texture
    // manager trims. With no object there is nothing new to trim.
    if (object) {
        object.reset();
        textures_.Trim();
    }
}

// Returns the view to its empty state. Each wait comes before the members its job uses are
// touched: the job reads the source or name and writes the object pointer. The static and skinned
// builds share polySource_, so it is released after both waits.
void CInstanceView::Clear()
{
    lineList_.reset();
    WaitForBuild(particleBuilding_);
    DeleteObject(particleView_);
    particleSource_.reset();
    particleInstance_.reset();
    WaitForBuild(billboardBuilding_);
    DeleteObject(billboard_);
    billboardName_.clear();
    billboardFrameCount_.store(0);
    WaitForBuild(motionBuilding_);
    shadowSphere_.reset();
    DeleteObject(motionObject_);
    WaitForBuild(polyBuilding_);
    DeleteObject(polyObject_);
    polySource_.Reset();
    kind_ = kKindNone;
    show_ = false;
}

bool CInstanceView::IsBuilding() const
{
    return polyBuilding_.load() || motionBuilding_.load() || billboardBuilding_.load() ||
           particleBuilding_.load();
}

// Brings the view in line with the instance and returns false when a step fails or the kind is
// unknown. A true result can also mean that a build is still running, so callers that need the
// finished object must ask IsBuilding too.
bool CInstanceView::Update(const std::shared_ptr<CInstance>& instance, const SceneOptions& options,
                           IGraphEngine* graph, CResourceManager& resources, CSurfaceSet* surfaces)
{
    show_ = instance->show;
    const uint32_t kind = instance->kind;
    // A change of kind drops everything the old kind built. Clear also hides the view, so the show
    // flag has to be copied a second time.
    if (kind != kind_) {
        Clear();
        show_ = instance->show;
    }
    bool result = true;
    if (IsStaticModelKind(kind)) {
        result = UpdatePolyObject(*instance, graph, resources, surfaces);
    } else if (IsSkinnedModelKind(kind)) {
        result = UpdateMotionObject(*instance, options, graph, resources, surfaces);
    } else if (kind == kKindBillboard) {
        result = UpdateBillboard(*instance, graph);
    } else if (kind == kKindParticleEffect) {
        // The particle path takes the shared pointer rather than a reference, because the view
        // keeps the instance alive until the effect is finished.
        result = UpdateParticleView(instance, graph, resources, surfaces);
    } else if (kind != kKindNone && kind != kKindLightParams && kind != kKindLineList) {
        // These three kinds need no loading here: line lists are made in Build, and the other two
        // draw nothing through this view.
        result = false;
    }
    if (!result) {
        return false;
    }
    // The kind is recorded only on success. If the first Update after a change of kind fails,
    // kind_ is still kKindNone, so the next call clears and starts again.
    kind_ = kind;
    return true;
}

// Moves a static model through its stages, one part per call when threaded. Flag up means the job
// is running; flag down with polySource_ set means the object is loaded but lacks its graphics
// objects; flag down with polySource_ empty means it is settled and needs comparing with the
// instance's current poly data.
bool CInstanceView::UpdatePolyObject(CInstance& instance, IGraphEngine* graph, CResourceManager& resources,
                                     CSurfaceSet* surfaces)
{
    if (polyBuilding_.load()) {
        return true;
    }
    if (polySource_) {
        // The source is released only after the graphics objects exist, so a failure here leaves
        // the stage as it was and the next Update tries again.
        if (!polyObject_ || !polyObject_->CreateD3DObjects(graph)) {
            return false;
        }
        polySource_.Reset();
    }
    CResourceCacheBase::EntryPtr polyData = instance.GetPolyData();
    if (!polyData) {
        DeleteObject(polyObject_);
        return true;
    }
    if (polyObject_) {
        // Entries are compared by address, so a different cache entry causes a rebuild even if it
        // carries the same name.
        if (polyObject_->GetSource() == polyData.Get()) {
            return true;
        }
        DeleteObject(polyObject_);
    }
    polySource_ = std::move(polyData);
    // The flag must go up before the job is pushed. A quick job could otherwise lower it first,
    // and raising it afterwards would leave the view building for good.
    polyBuilding_.store(true);
    if (threaded_) {
        PushJob([this, &resources, surfaces]() { CreatePolyObject(resources, surfaces); });
        return true;
    }
    if (!CreatePolyObject(resources, surfaces) || !polyObject_->CreateD3DObjects(graph)) {
        return false;
    }
    polySource_.Reset();
    return true;
}

// Loads the model, on the worker when threaded and inside Update when not. It makes no call on the
// graph engine; that part is left to CreateD3DObjects in UpdatePolyObject.
bool CInstanceView::CreatePolyObject(CResourceManager& resources, CSurfaceSet* surfaces)
{
    CResourceCacheBase::EntryPtr source = polySource_;
    if (polyObject_ || !source) {
        return false;
    }
    std::unique_ptr<IPolyObject> object = factory_.MakePolyObject();
    if (!object || !object->Build(*source.Get(), resources, surfaces)) {
        return ReportEngineError(
            common::Format("ポリゴンオブジェクト【 %s 】\nの作成に失敗しました"_sj, source->GetName()));
    }
    // The pointer is stored before the flag is lowered. The other thread reads the flag first, so
    // once it sees false it also sees the complete object; the reverse order would let it read the
    // pointer during the write.
    polyObject_ = std::move(object);
    polyBuilding_.store(false);
    return true;
}

// Follows the same stages as UpdatePolyObject, with options 0 and 6 as further inputs. They are
// fixed when the object is built, so a change to either one rebuilds it even though the poly data
// is the same.
bool CInstanceView::UpdateMotionObject(CInstance& instance, const SceneOptions& options, IGraphEngine* graph,
                                       CResourceManager& resources, CSurfaceSet* surfaces)
{
    if (motionBuilding_.load()) {
        return true;
    }
    if (polySource_) {
        if (!motionObject_ || !motionObject_->CreateD3DObjects(graph)) {
            return false;
        }
        polySource_.Reset();
    }
    CResourceCacheBase::EntryPtr polyData = instance.GetPolyData();
    if (!polyData) {
        DeleteObject(motionObject_);
        return true;
    }
    const bool option0 = options[0] != 0;
    const bool option6 = options[6] != 0;
    if (motionObject_) {
        if (motionObject_->GetSource() == polyData.Get() && motionObject_->GetSwitch0() == option0 &&
            motionObject_->GetSwitch6() == option6) {
            return true;
        }
        DeleteObject(motionObject_);
    }
    polySource_ = std::move(polyData);
    // The job may run after the caller's options have changed, so it gets the values of this
    // moment through atomics. The next Update compares the object with the new options and
    // rebuilds if they differ.
    option6Copy_.store(option6);
    option0Copy_.store(option0);
    motionBuilding_.store(true);
    if (threaded_) {
        PushJob([this, &resources, surfaces]() { CreateMotionObject(resources, surfaces); });
        return true;
    }
    if (!CreateMotionObject(resources, surfaces) || !motionObject_->CreateD3DObjects(graph)) {
        return false;
    }
    polySource_.Reset();
    return true;
}

bool CInstanceView::CreateMotionObject(CResourceManager& resources, CSurfaceSet* surfaces)
{
    CResourceCacheBase::EntryPtr source = polySource_;
    if (motionObject_ || !source) {
        return false;
    }
    std::unique_ptr<IMotionObject> object = factory_.MakeMotionObject();
    // Build takes option 6 before option 0. Both are plain bools, so swapping them would still
    // compile.
    if (!object ||
        !object->Build(*source.Get(), option6Copy_.load(), option0Copy_.load(), resources, surfaces)) {
        return ReportEngineError(
            common::Format("モーションオブジェクト【 %s 】\nの読み込みに失敗しました"_sj, source->GetName()));
    }
    motionObject_ = std::move(object);
    motionBuilding_.store(false);
    return true;
}

// A billboard is identified by the instance's name and frame count, not by a cache entry. Here
// billboardName_ plays the part of polySource_: while it is not empty and the flag is down, a
// loaded billboard still waits for its textures and vertex buffer.
bool CInstanceView::UpdateBillboard(CInstance& instance, IGraphEngine* graph)
{
    if (billboardBuilding_.load()) {
        return true;
    }
    if (!billboardName_.empty()) {
        if (billboard_ && !FinishBillboard(graph)) {
            return false;
        }
        billboardName_.clear();
    }
    if (billboard_) {
        if (billboard_->name == instance.GetName() &&
            billboard_->frameCount == instance.billboardFrameCount) {
            return true;
        }
        DeleteObject(billboard_);
    }
    billboardName_ = instance.GetName();
    billboardFrameCount_.store(instance.billboardFrameCount);
    billboardBuilding_.store(true);
    if (threaded_) {
        PushJob([this]() { CreateBillboard(); });
        return true;
    }
    if (!CreateBillboard() || !FinishBillboard(graph)) {
        return false;
    }
    billboardName_.clear();
    return true;
}

// Needs a loaded billboard. The created mark is set only after both steps succeed, and
// BuildBillboard holds back the billboard's own Update until then.
bool CInstanceView::FinishBillboard(IGraphEngine* graph)
{
    if (!billboard_->CreateTextures(graph) || !billboard_->CreateVertexBuffer(graph)) {
        return false;
    }
    billboard_->created = true;
    return true;
}

bool CInstanceView::CreateBillboard()
{
    if (billboard_) {
        return false;
    }
    std::unique_ptr<IBillboard> billboard = factory_.MakeBillboard();
    // Read once, so that the count used for loading and the count stored for later comparison are
    // the same.
    const uint32_t frames = billboardFrameCount_.load();
    if (billboard) {
        billboard->Reset();
    }
    if (!billboard || !billboard->Load(billboardName_, frames, textures_)) {
        return ReportEngineError(
            common::Format("ビルボード【 %s 】\nの読み込みに失敗しました"_sj, billboardName_));
    }
    // These two values are what UpdateBillboard and IsUpToDate compare with the instance, so they
    // must be those the billboard was loaded with.
    billboard->name = billboardName_;
    billboard->frameCount = frames;
    billboard_ = std::move(billboard);
    billboardBuilding_.store(false);
    return true;
}

// Follows the same stages with particleSource_ as the mark of unfinished work. The view is rebuilt
// when the effect's name differs from the instance's or when the effect's change count has moved
// on since the view was made, which catches edits to an effect that keeps its name.
bool CInstanceView::UpdateParticleView(const std::shared_ptr<CInstance>& instance, IGraphEngine* graph,
                                       CResourceManager& resources, CSurfaceSet* surfaces)
{
    if (particleBuilding_.load()) {
        return true;
    }
    if (particleSource_ && !FinishParticleView(graph)) {
        return false;
    }
    std::shared_ptr<CParticleEffect> effect = instance->GetParticleEffect().Get();
    if (!effect) {
        DeleteObject(particleView_);
        return true;
    }
    if (particleView_) {
        if (particleView_->GetEffectName() == instance->GetName() &&
            particleView_->GetChangeCount() == factory_.GetEffectChangeCount(*effect)) {
            return true;
        }
        DeleteObject(particleView_);
    }
    // Both shared pointers are held until FinishParticleView, so the effect and the instance
    // outlive the job even if the scene drops them meanwhile.
    particleSource_ = std::move(effect);
    particleInstance_ = instance;
    particleBuilding_.store(true);
    if (threaded_) {
        PushJob([this, &resources, surfaces]() { CreateParticleView(resources, surfaces); });
        return true;
    }
    return CreateParticleView(resources, surfaces) && FinishParticleView(graph);
}

bool CInstanceView::CreateParticleView(CResourceManager& resources, CSurfaceSet* surfaces)
{
    if (particleView_ || !particleSource_) {
        return false;
    }
    std::unique_ptr<IParticleView> view = factory_.MakeParticleView();
    if (!view || !view->Create(*particleSource_, textures_, resources, surfaces)) {
        return ReportEngineError(common::Format("パーティクルエフェクト【 %s 】\nの読み込みに失敗しました"_sj,
                                                factory_.GetEffectName(*particleSource_)));
    }
    particleView_ = std::move(view);
    particleBuilding_.store(false);
    return true;
}

// Creates the emitters' graphics objects from a loaded view. If that fails, the source and
// instance stay held and the next Update tries again; on success both are let go before the
// texture manager trims.
bool CInstanceView::FinishParticleView(IGraphEngine* graph)
{
    if (!particleView_ || !particleSource_ || !particleInstance_) {
        return false;
    }
    if (!particleView_->CreateEmitterObjects(graph)) {
        return false;
    }
    particleView_->created = true;
    particleSource_.reset();
    particleInstance_.reset();
    textures_.Trim();
    return true;
}

// Must be true before BuildParticleCamera or AdvanceParticles is called, since both use
// particleView_ without a check of their own. The flag is tested before the pointer because a
// running job may be writing it.
bool CInstanceView::HasIdleParticleView() const
{
    return kind_ == kKindParticleEffect && !particleBuilding_.load() && particleView_ != nullptr;
}

bool CInstanceView::BuildParticleCamera(CInstance& instance, CCamera* camera)
{
    if (!particleView_->BuildCamera(instance, camera)) {
        return ReportEngineError("パーティクルエフェクトビューのカメラビルドに失敗しました"_sj);
    }
    return true;
}

bool CInstanceView::AdvanceParticles(CInstance& instance)
{
    return particleView_->Advance(instance.motionState.frame, instance);
}

// Passes this frame's state to whatever object exists. A hidden view, or one whose object is not
// ready, counts as success, so one slow load does not stop the rest of the scene. Option 2 turns
// the shadow sphere on for models and particle effects.
bool CInstanceView::Build(CInstance& instance, const SViewFrame& frame, const SceneOptions& options)
{
    if (!show_) {
        return true;
    }
    const bool shadows = options[2] != 0;
    if (IsStaticModelKind(kind_)) {
        BuildPolyObject(instance, frame);
        const bool building = polyBuilding_.load();
        // The sphere comes after the object has its new transform, because it is fitted to the
        // object's bounding sphere. During a build null is passed instead, so the pointer the job
        // may be writing is not read.
        return BuildShadowSphere(shadows, building, building ? nullptr : polyObject_.get(), frame.graph);
    }
    if (IsSkinnedModelKind(kind_)) {
        if (!BuildMotionObject(instance, frame)) {
            return false;
        }
        const bool building = motionBuilding_.load();
        return BuildShadowSphere(shadows, building, building ? nullptr : motionObject_.get(), frame.graph);
    }
    switch (kind_) {
        case kKindBillboard:
            return BuildBillboard(instance, frame);
        case kKindParticleEffect: {
            const bool building = particleBuilding_.load();
            if (!building && particleView_ &&
                !particleView_->Update(instance, frame.cameraRecord, frame.axisA, frame.axisB,
                                       frame.viewProjection, frame.elapsedMs, frame.graph)) {
                return ReportEngineError("パーティクルエフェクトビューのビルドに失敗しました"_sj);
            }
            return BuildShadowSphere(shadows, building, building ? nullptr : particleView_.get(),
                                     frame.graph);
        }
        case kKindLineList:
            return BuildLineList(instance, frame.graph);
        default:
            return true;
    }
}

void CInstanceView::BuildPolyObject(CInstance& instance, const SViewFrame& frame)
{
    if (polyBuilding_.load() || !polyObject_) {
        return;
    }
    polyObject_->SetFlags(FlagsOf(instance));
    polyObject_->SetColours(instance.multiplyColour, instance.addColour, instance.alpha, instance.meshValue);
    polyObject_->SetTransform(instance.GetWorldMatrix(), frame.viewProjection, frame.elapsedMs,
                              instance.GetBoundingMargin());
}

bool CInstanceView::BuildMotionObject(CInstance& instance, const SViewFrame& frame)
{
    if (motionBuilding_.load() || !motionObject_) {
        return true;
    }
    const float motionFrame = instance.motionState.frame;
    // A slot that is still loading, or holds no motion, is treated as absent. The object is then
    // animated with a null slot and neutral key colours, which leave the instance's own colours
    // unchanged.
    IMotionSlot* slot = instance.IsMotionLoading() ? nullptr : instance.GetMotionSlot();
    if (slot != nullptr && !slot->HasMotion()) {
        slot = nullptr;
    }
    const SMotionColours animated = slot != nullptr ? slot->GetColours(motionFrame) : SMotionColours{};
    motionObject_->SetFlags(FlagsOf(instance));
    const math3d::SVector4& mul = instance.multiplyColour;
    const math3d::SVector4& add = instance.addColour;
    // Key colours combine with the instance's: multiply values and alpha are multiplied, add
    // values are summed. A red multiply of 0.8 with a key of 0.5 gives 0.4, an add of 0.1 with a
    // key of 0.2 gives 0.3, and alpha 0.5 with a key of 0.5 gives 0.25. Nothing is clamped here.
    const math3d::SVector4 multiply{mul.x * animated.multiply.x, mul.y * animated.multiply.y,
                                    mul.z * animated.multiply.z, mul.w * animated.multiply.w};
    const math3d::SVector4 ambient{add.x + animated.add.x, add.y + animated.add.y, add.z + animated.add.z,
                                   add.w + animated.add.w};
    motionObject_->Animate(slot, motionFrame, multiply, ambient, instance.alpha * animated.alpha,
                           instance.meshValue);
    if (!motionObject_->Update(instance.GetSkeleton().GetBoneMatrices(), instance.GetWorldMatrix(),
                               frame.viewProjection, frame.elapsedMs, instance.GetBoundingMargin(),
                               frame.graph)) {
        return ReportEngineError("モーションオブジェクトのビルドに失敗しました"_sj);
    }
    return true;
}

// Makes the sphere on first use and then refits it on each call. With shadows off it is dropped.
// When no object is ready an existing sphere is kept as it is, ready for the replacement object.
bool CInstanceView::BuildShadowSphere(bool enabled, bool building, const IDrawObject* object,
                                      IGraphEngine* graph)
{
    if (!enabled) {
        shadowSphere_.reset();
        return true;
    }
    if (object == nullptr || building) {
        return true;
    }
    if (!shadowSphere_) {
        shadowSphere_ = factory_.MakeShadowSphere();
        if (!shadowSphere_) {
            return false;
        }
    }
    // The mark is set only on success, so a failed creation is tried again on the next call with
    // the same sphere.
    if (!shadowSphere_->created) {
        if (!shadowSphere_->CreateD3DObjects(graph)) {
            return false;
        }
        shadowSphere_->created = true;
    }
    return shadowSphere_->SetVolume(object->GetBoundingSphere());
}

bool CInstanceView::BuildBillboard(CInstance& instance, const SViewFrame& frame)
{
    if (billboardBuilding_.load() || !billboard_) {
        return true;
    }
    SBillboardQuad& quad = billboard_->quad;
    quad.position = instance.GetPosition();
    // Four corners and four texture coordinates are copied below, so shorter lists fail here
    // instead of being read past their end. Longer lists are accepted and the rest ignored.
    if (instance.cornerOffsets.size() < 4 || instance.cornerTexCoords.size() < 4) {
        return false;
    }
    std::copy_n(instance.cornerOffsets.begin(), 4, quad.corners.begin());
    std::copy_n(instance.cornerTexCoords.begin(), 4, quad.texCoords.begin());
    quad.alpha = instance.alpha;
    quad.meshValue = instance.meshValue;
    // The billboard is loaded but has no textures or vertex buffer yet, so it is not an error to
    // stop here.
    if (!billboard_->created) {
        return true;
    }
    quad.frameIndex = FrameIndex(instance.motionState.frame);
    quad.blendMode = 0;
    const math3d::SMatrix44& m = frame.viewProjection;
    const math3d::SVector3& p = quad.position;
    // The position is a row vector times the matrix, with an implied fourth component of 1: column
    // 2 gives the depth and column 3 gives w.
    const float depth = p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2);
    const float w = p.x * m(0, 3) + p.y * m(1, 3) + p.z * m(2, 3) + m(3, 3);
    // Dividing by w gives the projected depth: 5 with w 10 becomes 0.5. A w of 1 needs no
    // division, and a w of 0 would divide by zero, so both keep the plain value.
    quad.depth = (w == 1.0f || w == 0.0f) ? depth : depth / w;
    return billboard_->Update(frame.axisA, frame.axisB);
}

// Line lists are made here without a job, so no building flag guards them. An empty list drops the
// view, and CollectDrawInstances then adds nothing.
bool CInstanceView::BuildLineList(CInstance& instance, IGraphEngine* graph)
{
    if (instance.lines.empty()) {
        lineList_.reset();
        return true;
    }
    if (!lineList_) {
        lineList_ = factory_.MakeLineListView();
        if (!lineList_) {
            return false;
        }
    }
    const std::vector<int32_t>& switches = instance.drawSwitches;
    // Missing switches count as on: an empty list gives true and true, while a list holding just 0
    // gives false and true.
    const int32_t a = switches.empty() ? 1 : switches[0];
    const int32_t b = switches.size() < 2 ? 1 : switches[1];
    return lineList_->SetLines(instance.lines, instance.multiplyColour, a != 0, b != 0, graph);
}

// Adds at most one sphere to the caller's list. Billboards and line lists add none.
void CInstanceView::CollectBoundingSphere(std::vector<SSphereVolume>& spheres)
{
    if (!show_) {
        return;
    }
    const IDrawObject* object = nullptr;
    if (IsStaticModelKind(kind_)) {
        object = GetPolyObject();
    } else if (IsSkinnedModelKind(kind_)) {
        object = GetMotionObject();
    } else if (kind_ == kKindParticleEffect) {
        object = GetParticleView();
    }
    if (object != nullptr && object->HasBoundingSphere()) {
        spheres.push_back(object->GetBoundingSphere());
    }
}

void CInstanceView::CollectDrawInstances(DrawList& list)
{
    if (!show_) {
        return;
    }
    auto add = [&list](IDrawObject* object) {
        if (object != nullptr) {
            object->CollectDrawInstances(list);
        }
    };
    if (IsStaticModelKind(kind_)) {
        // The shadow sphere is held back together with the model. BuildShadowSphere keeps the old
        // sphere during a rebuild, and it would otherwise be drawn without its model.
        if (!polyBuilding_.load()) {
            add(polyObject_.get());
            add(shadowSphere_.get());
        }
    } else if (IsSkinnedModelKind(kind_)) {
        if (!motionBuilding_.load()) {
            add(motionObject_.get());
            add(shadowSphere_.get());
        }
    } else if (kind_ == kKindBillboard) {
        add(GetBillboard());
    } else if (kind_ == kKindParticleEffect) {
        if (!particleBuilding_.load()) {
            add(particleView_.get());
            add(shadowSphere_.get());
        }
    } else if (kind_ == kKindLineList) {
        add(lineList_.get());
    }
}

// Makes the comparisons of Update without changing anything. An object that is not available does
// not count as a mismatch, so a true result does not mean the view is ready to draw; IsBuilding
// answers that. A model without poly data, or a particle instance without an effect, is reported
// as not up to date.
bool CInstanceView::IsUpToDate(CInstance& instance, const SceneOptions& options)
{
    if (instance.kind != kind_) {
        return false;
    }
    if (IsStaticModelKind(kind_) || IsSkinnedModelKind(kind_)) {
        const CResourceCacheBase::EntryPtr polyData = instance.GetPolyData();
        if (!polyData) {
            return false;
        }
        if (IsStaticModelKind(kind_)) {
            const IPolyObject* object = GetPolyObject();
            return object == nullptr || object->GetSource() == polyData.Get();
        }
        const IMotionObject* object = GetMotionObject();
        return object == nullptr ||
               (object->GetSource() == polyData.Get() && object->GetSwitch0() == (options[0] != 0) &&
                object->GetSwitch6() == (options[6] != 0));
    }
    if (kind_ == kKindBillboard) {
        const IBillboard* billboard = GetBillboard();
        return billboard == nullptr || (billboard->name == instance.GetName() &&
                                        billboard->frameCount == instance.billboardFrameCount);
    }
    if (kind_ == kKindParticleEffect) {
        const std::shared_ptr<CParticleEffect> effect = instance.GetParticleEffect().Get();
        if (!effect) {
            return false;
        }
        const IParticleView* view = GetParticleView();
        return view == nullptr || (view->GetEffectName() == instance.GetName() &&
                                   view->GetChangeCount() == factory_.GetEffectChangeCount(*effect));
    }
    return true;
}

// The list.

CInstanceViewList::CInstanceViewList(IDrawObjectFactory& factory, CTextureManager& textures,
                                     thread::CWorkerQueueThread* jobs)
    : factory_(factory), textures_(textures), jobs_(jobs)
{
}

// Destroying the views waits for their jobs and trims textures, so the job queue and the texture
// manager must outlive the list.
CInstanceViewList::~CInstanceViewList() = default;

bool CInstanceViewList::Create(CInstanceList& instances, const SceneOptions& options,
                               CResourceManager& resources, CSurfaceSet* surfaces, IGraphEngine* graph)
{
    // Views match instances by slot index. Resizing moves the owning pointers and not the views,
    // so addresses held by running jobs stay valid; shrinking destroys the extra views, which wait
    // for their jobs.
    views_.resize(instances.GetSlotCount());
    for (size_t i = 0; i < views_.size(); ++i) {
        const std::shared_ptr<CInstance> instance = instances.Get(static_cast<int32_t>(i));
        if (!instance) {
            views_[i].reset();
            continue;
        }
        if (!views_[i]) {
            views_[i] = std::make_unique<CInstanceView>(factory_, textures_, jobs_, threaded_);
        }
        if (!views_[i]->Update(instance, options, graph, resources, surfaces)) {
            // Slots after the failing one are not updated in this call.
            return false;
        }
    }
    return true;
}

bool CInstanceViewList::BuildCameras(CInstanceList& instances, CCamera* camera)
{
    // Instances may have been added or removed since Create, so only indexes present in both lists
    // are visited.
    const size_t count = std::min(views_.size(), instances.GetSlotCount());
    for (size_t i = 0; i < count; ++i) {
        CInstanceView* view = views_[i].get();
        if (view == nullptr || !view->HasIdleParticleView()) {
            continue;
        }
        const std::shared_ptr<CInstance> instance = instances.Get(static_cast<int32_t>(i));
        // A ready particle view whose slot has lost its instance is an error here, whereas Build
        // skips such a slot.
        if (!instance || !view->BuildParticleCamera(*instance, camera)) {
            return false;
        }
    }
    return true;
}

// Moves ready particle effects to their instance's current motion frame. Hidden views are skipped,
// unlike in BuildCameras, so their particles do not advance through this call.
bool CInstanceViewList::EarlyBuild(CInstanceList& instances)
{
    for (size_t i = 0; i < views_.size(); ++i) {
        CInstanceView* view = views_[i].get();
        if (view == nullptr || !view->IsShown() || !view->HasIdleParticleView()) {
            continue;
        }
        const std::shared_ptr<CInstance> instance = instances.Get(static_cast<int32_t>(i));
        if (!instance || !view->AdvanceParticles(*instance)) {
            return false;
        }
    }
    return true;
}

bool CInstanceViewList::Build(CInstanceList& instances, const SViewFrame& frame, const SceneOptions& options)
{
    for (size_t i = 0; i < views_.size(); ++i) {
        const std::shared_ptr<CInstance> instance = instances.Get(static_cast<int32_t>(i));
        if (views_[i] && instance && !views_[i]->Build(*instance, frame, options)) {
            return false;
        }
    }
    return true;
}

// Appends to the list without emptying it, while CollectDrawInstances starts from an empty list.
void CInstanceViewList::CollectBoundingSpheres(std::vector<SSphereVolume>& spheres)
{
    for (const std::unique_ptr<CInstanceView>& view : views_) {
        if (view) {
            view->CollectBoundingSphere(spheres);
        }
    }
}

void CInstanceViewList::CollectDrawInstances(DrawList& list)
{
    list.clear();
    for (const std::unique_ptr<CInstanceView>& view : views_) {
        if (view) {
            view->CollectDrawInstances(list);
        }
    }
}

bool CInstanceViewList::IsBuilding() const
{
    return std::any_of(views_.begin(), views_.end(),
                       [](const std::unique_ptr<CInstanceView>& view) { return view && view->IsBuilding(); });
}

bool CInstanceViewList::MatchesInstances(CInstanceList& instances, const SceneOptions& options)
{
    for (size_t i = 0; i < instances.GetSlotCount(); ++i) {
        if (i >= views_.size()) {
            return false;
        }
        const std::shared_ptr<CInstance> instance = instances.Get(static_cast<int32_t>(i));
        CInstanceView* view = views_[i].get();
        // An occupied slot needs a view that is up to date, and an empty slot must have no view. A
        // slot cleared since the last Create therefore counts as a mismatch until Create drops its
        // view.
        if (instance ? (view == nullptr || !view->IsUpToDate(*instance, options)) : view != nullptr) {
            return false;
        }
    }
    return true;
}

void CInstanceViewList::SetThreaded(bool threaded)
{
    // The value is stored for views that Create makes later and passed on to those that exist. A
    // job already pushed still runs, and Update respects its building flag in either mode.
    threaded_ = threaded;
    for (const std::unique_ptr<CInstanceView>& view : views_) {
        if (view) {
            view->SetThreaded(threaded);
        }
    }
}

}  // namespace lumboengine
